#include "WidgetsTestEnvironment.h"
#include "platform/ui/TextEntryKeys.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace vtl {
namespace {

// The focus-out events that reach a widget past the application's filters.
class FocusOutsSeen final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) reasons.push_back(static_cast<QFocusEvent*>(event)->reason());
        return false;
    }
    std::vector<Qt::FocusReason> reasons;
};

// An entry as the user left it in a window with a menu bar: what it shows now, to be compared
// after the menu has had the keys.
struct EntryKind {
    const char* name;
    // Makes the entry in `parent`, gives it the keys and leaves something in it.
    std::function<QWidget*(QWidget& parent)> make;
    std::function<std::string(QWidget&)> left;
};

void PrintTo(const EntryKind& kind, std::ostream* out) {
    *out << kind.name;
}

const EntryKind entryKinds[] = {
    // Its whole number selected, about to be copied or cut.
    {"LineEdit",
     [](QWidget& parent) {
         auto* field = new QLineEdit("34", &parent);
         field->setFocus();
         field->selectAll();
         return field;
     },
     [](QWidget& entry) {
         const auto& field = static_cast<QLineEdit&>(entry);
         return field.text().toStdString() + "|" + field.selectedText().toStdString();
     }},
    // Emptied, about to take a paste: a spin box puts its value back as it loses the keys.
    {"SpinBox",
     [](QWidget& parent) {
         auto* box = new QSpinBox(&parent);
         box->setRange(0, 100);
         box->setValue(34);
         box->setFocus();
         QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(box, Qt::Key_Backspace);
         return box;
     },
     [](QWidget& entry) { return static_cast<QSpinBox&>(entry).text().toStdString(); }},
    {"PlainTextEdit",
     [](QWidget& parent) {
         auto* text = new QPlainTextEdit("two words", &parent);
         text->setFocus();
         text->selectAll();
         return text;
     },
     [](QWidget& entry) {
         const auto& text = static_cast<QPlainTextEdit&>(entry);
         return text.toPlainText().toStdString() + "|" + text.textCursor().selectedText().toStdString();
     }},
};

class EntriesWhileMenusBorrowKeysTest : public ::testing::TestWithParam<EntryKind> {
protected:
    void SetUp() override {
        keepEntriesWhileMenusBorrowKeys();
        menu_ = window_.menuBar()->addMenu("&Edit");
        menu_->addAction("Paste");
        auto* content = new QWidget(&window_);
        new QVBoxLayout(content);
        window_.setCentralWidget(content);
        other_ = new QPushButton("other", content);
        other_->setFocusPolicy(Qt::StrongFocus);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        entry_ = GetParam().make(*content);
        content->layout()->addWidget(entry_);
        ASSERT_TRUE(test::processEventsUntil([&] { return entry_->hasFocus(); }, 5000));
        before_ = GetParam().left(*entry_);
        // Past the application's filters, as the entry's own handlers see them.
        QWidget* keys = entry_->focusProxy() ? entry_->focusProxy() : entry_;
        keys->installEventFilter(&seen_);
    }

    QMainWindow window_;
    QMenu* menu_ = nullptr;
    QPushButton* other_ = nullptr;
    QWidget* entry_ = nullptr;
    std::string before_;
    FocusOutsSeen seen_;
};

// The keys a menu grabs, and the window system's focus that goes with them, come back as the menu
// closes on an X server; the offscreen platform gives them to the menu for good.
TEST_P(EntriesWhileMenusBorrowKeysTest, AMenuThatPopsUpAndClosesLeavesTheEntryAsTheUserLeftIt) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X server";
    menu_->popup(window_.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return QGuiApplication::focusWindow() == menu_->windowHandle(); }, 10000));
    menu_->hide();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return QGuiApplication::focusWindow() == window_.windowHandle(); }, 10000));
    EXPECT_TRUE(seen_.reasons.empty()) << "the entry was told it lost the keys";
    EXPECT_TRUE(entry_->hasFocus());
    EXPECT_EQ(GetParam().left(*entry_), before_);
}

TEST_P(EntriesWhileMenusBorrowKeysTest, TheMenuBarGivingTheKeysBackLeavesTheEntryAsTheUserLeftIt) {
    // As the menu bar does when its keys open it, and when it closes again.
    window_.menuBar()->setFocus(Qt::MenuBarFocusReason);
    ASSERT_TRUE(window_.menuBar()->hasFocus());
    entry_->setFocus(Qt::MenuBarFocusReason);
    EXPECT_TRUE(seen_.reasons.empty()) << "the entry was told it lost the keys";
    EXPECT_TRUE(entry_->hasFocus());
    EXPECT_EQ(GetParam().left(*entry_), before_);
}

TEST_P(EntriesWhileMenusBorrowKeysTest, TheMenuBarHandingTheKeysElsewhereTellsTheEntryOnce) {
    window_.menuBar()->setFocus(Qt::MenuBarFocusReason);
    other_->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(seen_.reasons, std::vector<Qt::FocusReason>{Qt::MouseFocusReason});
    // The keys back by a click: nothing is held for the entry any more.
    entry_->setFocus(Qt::MouseFocusReason);
    other_->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(seen_.reasons, (std::vector<Qt::FocusReason>{Qt::MouseFocusReason, Qt::TabFocusReason}));
}

INSTANTIATE_TEST_SUITE_P(Entries, EntriesWhileMenusBorrowKeysTest, ::testing::ValuesIn(entryKinds),
                         [](const ::testing::TestParamInfo<EntryKind>& info) { return info.param.name; });

} // namespace
} // namespace vtl
