#include "platform/ui/FieldPaste.h"

#include "WidgetsTestEnvironment.h"
#include "platform/ui/FilePanel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vtl {
namespace {

// A one-line field holding "34", all of it selected, as the window shows it; `field` is the line
// edit inside, `keys` the widget the keys go to.
struct ShownField {
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    QWidget* keys = nullptr;
};

struct FieldKind {
    const char* name;
    std::function<ShownField()> make;
};

struct ClipboardContent {
    const char* name;
    std::function<QMimeData*()> make;
    // What the field holds after Ctrl+V.
    const char* expected;
};

ShownField shown(std::unique_ptr<QWidget> window, QLineEdit* field, QWidget* keys) {
    window->show();
    keys->setFocus();
    field->selectAll();
    return {std::move(window), field, keys};
}

const FieldKind fieldKinds[] = {
    {"LineEdit",
     [] {
         auto field = std::make_unique<QLineEdit>("34");
         QLineEdit* edit = field.get();
         return shown(std::move(field), edit, edit);
     }},
    // The keys go to the box, which hands them to its field past every filter.
    {"SpinBox",
     [] {
         auto box = std::make_unique<QSpinBox>();
         box->setRange(0, 100);
         box->setValue(34);
         QSpinBox* keys = box.get();
         QLineEdit* edit = oneLineFieldOf(keys);
         return shown(std::move(box), edit, keys);
     }},
    {"EditableComboBox",
     [] {
         auto combo = std::make_unique<QComboBox>();
         combo->setEditable(true);
         combo->setEditText("34");
         QComboBox* keys = combo.get();
         QLineEdit* edit = combo->lineEdit();
         return shown(std::move(combo), edit, keys);
     }},
    // The name field of the program's save panels.
    {"SavePanelName",
     [] {
         auto panel = std::make_unique<FilePanel>(nullptr, FilePanel::Kind::Save, QStringLiteral("Save"));
         panel->selectFile("34");
         auto* edit = panel->findChild<QLineEdit*>("fileNameEdit");
         return shown(std::move(panel), edit, edit);
     }},
};

QMimeData* withText(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

const ClipboardContent clipboardContents[] = {
    // What a display's clipboard answers when no program owns it: no format at all.
    {"Nothing", [] { return new QMimeData; }, "34"},
    {"EmptyText", [] { return withText(QString()); }, "34"},
    {"PictureOnly",
     [] {
         auto* data = new QMimeData;
         QImage picture(4, 4, QImage::Format_RGB32);
         picture.fill(Qt::red);
         data->setImageData(picture);
         return data;
     },
     "34"},
    {"Text", [] { return withText("12"); }, "12"},
};

class FieldPasteTest : public ::testing::TestWithParam<std::tuple<FieldKind, ClipboardContent>> {
protected:
    void SetUp() override { pasteOnlyTextIntoFields(); }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

TEST_P(FieldPasteTest, CtrlVReplacesTheSelectionOnlyWithText) {
    const auto& [kind, content] = GetParam();
    ShownField shownField = kind.make();
    ASSERT_NE(shownField.field, nullptr);
    ASSERT_EQ(shownField.field->selectedText().toStdString(), "34");
    QGuiApplication::clipboard()->setMimeData(content.make());
    QTest::keyClick(shownField.keys, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(shownField.field->text().toStdString(), content.expected);
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldPasteTest,
                         ::testing::Combine(::testing::ValuesIn(fieldKinds),
                                            ::testing::ValuesIn(clipboardContents)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "With" +
                                    std::get<1>(info.param).name;
                         });

// A paste is an undo step of its own, apart from the typing before and after it: one Ctrl+Z takes
// back the typing after it, the next the paste, the next the typing before it.
TEST(FieldPaste, APasteIsAnUndoStepOfItsOwn) {
    pasteOnlyTextIntoFields();
    struct Case {
        const char* what;
        // Typed, then the selection's start and length (0: none) before the paste.
        const char* typed;
        int selectionStart, selectionLength;
        std::vector<std::string> afterEachUndo;
    };
    const Case cases[] = {
        {"at the end of the typing", "ab", 0, 0, {"abcd", "ab", ""}},
        {"over a selection", "ab", 1, 1, {"acd", "ab", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit field;
        field.show();
        field.setFocus();
        QTest::keyClicks(&field, c.typed);
        if (c.selectionLength > 0) field.setSelection(c.selectionStart, c.selectionLength);
        QGuiApplication::clipboard()->setText("cd");
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClicks(&field, "e");
        for (const std::string& expected : c.afterEachUndo) {
            QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(field.text().toStdString(), expected);
        }
    }
    QGuiApplication::clipboard()->clear();
}

} // namespace
} // namespace vtl
