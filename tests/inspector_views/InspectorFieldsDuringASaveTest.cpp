// The inspector's fields in their window while it saves: a save commits what is being typed, as one
// undo step, as Return would, and leaves the field's text, cursor, selection and own undo as the
// user left them. A key typed during the save (held, then handed on once it has ended), right
// after it, or with no save at all acts alike; leaving the field afterwards shows the same.

#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "inspector/views/InspectorNumberField.h"
#include "inspector/views/InspectorPaneView.h"
#include "inspector/views/InspectorTextEdit.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/InspectorPaneRegistry.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "support/HeldSaveWrites.h"
#include "support/NoPowerAssertion.h"
#include "support/ProcessEventsUntil.h"
#include "support/TimeMoveKeyForTests.h"

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Where the user types: the X of a shape (a number field showing "100.0", "1005" typed over it),
// or a text's words (a multi-line entry holding "Before", " typed" typed at its end). The
// composition's last undo step added another object.
enum class SavedField { Number, MultiLine };

std::string savedFieldName(SavedField field) {
    return field == SavedField::Number ? "NumberField" : "MultiLineEntry";
}

struct FieldKeyCase {
    const char* name;
    // Typed after the typing above and before the save.
    std::vector<QKeySequence> before;
    QKeySequence key;
    // Given the keys, the field has the typing above; else nothing typed.
    bool typed = true;
};

std::vector<FieldKeyCase> fieldKeyCases() {
    const QKeySequence selectAll(Qt::CTRL | Qt::Key_A);
    const QKeySequence home(Qt::Key_Home);
    return {
        {"SelectAll", {}, selectAll},
        {"Copy", {selectAll}, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Digit", {}, QKeySequence(Qt::Key_7)},
        {"DeleteAtTheStart", {home}, QKeySequence(Qt::Key_Delete)},
        {"Undo", {}, QKeySequence(Qt::CTRL | Qt::Key_Z)},
        // A field with nothing typed leaves Ctrl+Z to the composition's undo.
        {"UndoWithNothingTyped", {}, QKeySequence(Qt::CTRL | Qt::Key_Z), false},
        {"Left", {}, QKeySequence(Qt::Key_Left)},
        {"Right", {home}, QKeySequence(Qt::Key_Right)},
    };
}

void PrintTo(SavedField field, std::ostream* out) {
    *out << savedFieldName(field);
}

void PrintTo(const FieldKeyCase& c, std::ostream* out) {
    *out << c.name;
}

enum class When { NoSave, DuringTheSave, AfterTheSave };

// What the test sees of the field and the composition after the key, and of the field once the
// user has left it.
struct FieldOutcome {
    QString text;
    QString selected;
    int cursor = -1;
    QString clipboard;
    std::size_t objects = 0;
    QString left;
    bool operator==(const FieldOutcome&) const = default;
};

std::string describe(const FieldOutcome& o) {
    return "text \"" + o.text.toStdString() + "\", selected \"" + o.selected.toStdString() + "\", cursor " +
           std::to_string(o.cursor) + ", clipboard \"" + o.clipboard.toStdString() + "\", " +
           std::to_string(o.objects) + " objects, once left \"" + o.left.toStdString() + "\"";
}

void PrintTo(const FieldOutcome& o, std::ostream* out) {
    *out << describe(o);
}

void typeKey(QWidget* into, const QKeySequence& key) {
    const QKeyCombination chord = key[0];
    QTest::keyClick(into, chord.key(), chord.keyboardModifiers());
}

// A composition of one object, selected, in a window with the inspector, whose saves wait for the
// test to open the way for their write.
class SavingWindow {
public:
    SavingWindow(const fs::path& package, SavedField kind, bool typed) {
        CompositionObjectsContainer& container = *document_->objectsContainer();
        if (kind == SavedField::Number) {
            auto shape =
                makeModelObject<CompositionShapeObject>(&container, std::int32_t(ShapeKind::Rectangle));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            shape->setRect(Rect(100, 100, 160, 90), 0);
            shape->setPropertyNames({"TranslationPropertiesView.nib"});
            object_ = shape;
        } else {
            auto text = makeModelObject<CompositionTextObject>(&container);
            text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            text->setText("Before");
            text->setPropertyNames({"TextPropertiesView.nib"});
            object_ = text;
        }
        container.addObject(object_);
        document_->setFileURL(package.string());
        document_->setPackageFiles(files_);
        window_ = std::make_unique<CompositionMainWindow>(*document_, CompositionMainWindow::Actions{},
                                                          std::make_unique<test::NoPowerAssertion>());
        document_->makeWindowControllers(&window_->controller());
        window_->resize(1100, 760);
        window_->show();
        window_->activateWindow();
        EXPECT_TRUE(test::processEventsUntil([&] { return window_->isActiveWindow(); }));
        window_->controller().editingState().setSelectedObjects({object_});
        MainLoop::endPass();
        document_->undoManager()->removeAllActions();
        auto other = makeModelObject<CompositionRectangularObject>(&container);
        other->setStartTimeEndTime(vtl::test::timeMoveKey(), 20, 30);
        container.addObject(other);
        MainLoop::endPass();
        // The first field of the object's group (X, or the words): the document's groups are
        // hidden at once and go a moment later.
        const auto shown = [&]() -> QWidget* {
            QList<QWidget*> fields;
            if (kind == SavedField::Number) {
                for (InspectorNumberField* field : window_->findChildren<InspectorNumberField*>())
                    fields.append(field);
            } else {
                for (InspectorTextEdit* field : window_->findChildren<InspectorTextEdit*>("textField"))
                    fields.append(field);
            }
            for (QWidget* field : fields)
                if (field->isVisible()) return field;
            return nullptr;
        };
        EXPECT_TRUE(test::processEventsUntil([&] { return (field_ = shown()) != nullptr; }))
            << "the inspector shows no field";
        if (!field_) return;
        field_->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(test::processEventsUntil([&] { return field_->hasFocus(); }));
        if (!typed) return;
        if (kind == SavedField::Number) {
            typeKey(field_, QKeySequence(Qt::CTRL | Qt::Key_A));
            QTest::keyClicks(field_, "1005");
        } else {
            typeKey(field_, QKeySequence(Qt::CTRL | Qt::Key_End));
            QTest::keyClicks(field_, " typed");
        }
    }
    ~SavingWindow() {
        files_->open();
        window_.reset();
        document_->setWindow(nullptr);
        document_->tearDown();
    }
    SavingWindow(const SavingWindow&) = delete;
    SavingWindow& operator=(const SavingWindow&) = delete;

    QWidget* field() const { return field_; }
    CompositionDocument& document() { return *document_; }
    CompositionMainWindow& window() { return *window_; }
    test::HeldSaveWrites& files() { return *files_; }

    // The object's value that the field edits, as the field writes it.
    QString modelValue() const {
        if (auto* text = dynamic_cast<CompositionTextObject*>(object_.get()))
            return QString::fromStdString(text->text());
        if (auto* shape = dynamic_cast<CompositionRectangularObject*>(object_.get()))
            return QString::number(shape->xPositionForTime(0), 'f', 1);
        return {};
    }

    FieldOutcome seen() const {
        FieldOutcome o;
        if (auto* line = qobject_cast<QLineEdit*>(field_.data())) {
            o.text = line->text();
            o.selected = line->selectedText();
            o.cursor = line->cursorPosition();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field_.data())) {
            o.text = plain->toPlainText();
            o.selected = plain->textCursor().selectedText();
            o.cursor = plain->textCursor().position();
        }
        o.clipboard = QGuiApplication::clipboard()->text();
        o.objects = document_->objectsContainer()->allObjects().size();
        return o;
    }

    // What the field shows once the user has left it.
    QString leave() {
        if (!field_) return {};
        field_->clearFocus();
        QApplication::processEvents();
        MainLoop::endPass();
        if (auto* line = qobject_cast<QLineEdit*>(field_.data())) return line->text();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(field_.data())) return plain->toPlainText();
        return {};
    }

private:
    std::unique_ptr<CompositionDocument> document_ = CompositionDocument::makeNewDocument();
    std::shared_ptr<test::HeldSaveWrites> files_ = std::make_shared<test::HeldSaveWrites>();
    std::shared_ptr<CompositionBaseObject> object_;
    std::unique_ptr<CompositionMainWindow> window_;
    QPointer<QWidget> field_;
};

class InspectorFieldsDuringASave : public ::testing::TestWithParam<std::tuple<SavedField, FieldKeyCase>> {
protected:
    InspectorFieldsDuringASave()
        : folder_(fs::temp_directory_path() / ("vistrel-inspector-save-" + std::to_string(::getpid()))) {
        registerVisualObjectClasses();
        setInspectorPaneFactory(InspectorPaneView::factory());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~InspectorFieldsDuringASave() override {
        setInspectorPaneFactory(nullptr);
        fs::remove_all(folder_);
    }

    // The case's key typed at `when` in a fresh window: what it did. A key typed during the save, or
    // before the window has handed on what it kept, acts once that is done, from the loop: the
    // field is given until then to show `expected`.
    FieldOutcome typedAt(When when, const FieldOutcome& expected = {}) {
        const auto& [kind, c] = GetParam();
        const std::string name = savedFieldName(kind) + std::to_string(int(when));
        SavingWindow saving(folder_ / (name + ".vistrelcomposition"), kind, c.typed);
        QWidget* field = saving.field();
        if (!field) return {};
        QGuiApplication::clipboard()->setText("none");
        for (const QKeySequence& key : c.before)
            typeKey(field, key);
        MainLoop::endPass();
        const std::size_t steps = saving.document().undoManager()->undoStepCount();
        if (when != When::NoSave) {
            typeKey(field, QKeySequence(Qt::CTRL | Qt::Key_S));
            EXPECT_TRUE(test::processEventsUntil([&] {
                return saving.files().held() && saving.window().isRunningWork();
            })) << "the save did not wait for its write";
            if (when == When::DuringTheSave) typeKey(field, c.key);
            saving.files().open();
            EXPECT_TRUE(test::processEventsUntil([&] { return !saving.window().isRunningWork(); }))
                << "the save did not end";
            MainLoop::endPass();
            if (when == When::AfterTheSave) {
                if (c.typed) {
                    EXPECT_EQ(saving.modelValue(), kind == SavedField::Number ? "1005.0" : "Before typed")
                        << "the save did not commit the typing";
                }
                EXPECT_EQ(saving.document().undoManager()->undoStepCount(), steps + (c.typed ? 1 : 0))
                    << "the save's commit is not one undo step";
                typeKey(field, c.key);
            }
        } else {
            typeKey(field, c.key);
        }
        if (when != When::NoSave) {
            FieldOutcome shown = expected;
            shown.left.clear();
            test::processEventsUntil([&] { return saving.seen() == shown; });
        }
        MainLoop::endPass();
        FieldOutcome outcome = saving.seen();
        outcome.left = saving.leave();
        return outcome;
    }

    fs::path folder_;
};

TEST_P(InspectorFieldsDuringASave, AKeyActsAsWithNoSave) {
    const FieldOutcome once = typedAt(When::NoSave);
    EXPECT_EQ(typedAt(When::AfterTheSave, once), once) << "typed right after the save";
    EXPECT_EQ(typedAt(When::DuringTheSave, once), once) << "typed during the save";
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfField, InspectorFieldsDuringASave,
                         ::testing::Combine(::testing::Values(SavedField::Number, SavedField::MultiLine),
                                            ::testing::ValuesIn(fieldKeyCases())),
                         [](const ::testing::TestParamInfo<InspectorFieldsDuringASave::ParamType>& info) {
                             return savedFieldName(std::get<SavedField>(info.param)) + "_" +
                                    std::get<FieldKeyCase>(info.param).name;
                         });

} // namespace
} // namespace vtl
