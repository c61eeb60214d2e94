/*
 * Exercises one InspectorNumberField against a plain double, using simulated keys and focus
 * changes. The field reads the number through its first callback and hands typed numbers to the
 * second, which appends to commits and then stores the value, so the list shows how often and in
 * what order commits came. Typing stays pending until Return or loss of focus commits it or Escape
 * drops it, and refresh() must leave pending text alone. The sibling line edit is there to take
 * the focus away.
 */
#include "inspector/views/InspectorNumberField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace vtl {
namespace {

// A field over a model value; commits are counted and may be refused.
class NumberFieldFixture : public ::testing::Test {
protected:
    NumberFieldFixture() {
        window.resize(200, 60);
        other.setParent(&window);
        field.setParent(&window);
        field.move(0, 0);
        other.move(0, 30);
        window.show();
        field.setFocus();
        QApplication::processEvents();
    }
    void type(const QString& text) {
        field.selectAll();
        QTest::keyClicks(&field, text);
    }

    double model = 10;
    std::vector<double> commits;
    // Declared before its two children: members are destroyed in reverse order, so the children
    // detach themselves first and the window does not try to delete them.
    QWidget window;
    QLineEdit other;
    InspectorNumberField field{[this] { return model; },
                               [this](double value) -> Status {
                                   commits.push_back(value);
                                   model = value;
                                   return {};
                               },
                               1};
};

TEST_F(NumberFieldFixture, ReturnAndFocusLossCommitOnceEscapeReverts) {
    type("12.5");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(commits, std::vector<double>{12.5});
    EXPECT_FALSE(field.hasUncommittedText());

    type("7");
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(commits, (std::vector<double>{12.5, 7}));
    EXPECT_EQ(field.text(), "7.0");

    field.setFocus();
    type("99");
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(commits.size(), 2u);
    EXPECT_EQ(field.text(), "7.0");
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(commits.size(), 2u) << "a reverted field has nothing to commit on leaving";
}

TEST_F(NumberFieldFixture, TextThatIsNoNumberChangesNothingAndShowsTheModel) {
    // "12px" shows that a leading number is not enough, and 1e999 is beyond a double's range.
    // Return must restore "10.0" each time, as the next text starts from there.
    for (const char* text : {"abc", "", "nan", "inf", "1e999", "12px"}) {
        SCOPED_TRACE(text);
        type(text);
        if (field.text().isEmpty()) QTest::keyClick(&field, Qt::Key_Space); // something was typed
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_TRUE(commits.empty());
        EXPECT_EQ(field.text(), "10.0");
    }
}

TEST_F(NumberFieldFixture, ARefreshLeavesUncommittedTypingAlone) {
    type("42");
    model = 3; // a time tick while typing
    field.refresh();
    EXPECT_EQ(field.text(), "42");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(commits, std::vector<double>{42});
    model = 5;
    field.refresh();
    EXPECT_EQ(field.text(), "5.0") << "with nothing uncommitted the model shows";
}

TEST_F(NumberFieldFixture, UndoKeysReachTheDocumentOnlyWhenNothingIsUncommitted) {
    // Qt sends ShortcutOverride before it matches shortcuts; a widget that accepts it gets the key
    // as an ordinary press, and the shortcut does not fire.
    const auto overrideAccepted = [&] {
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
        QApplication::sendEvent(&field, &override);
        return override.isAccepted();
    };
    EXPECT_FALSE(overrideAccepted()) << "committed: the window's undo takes the key";
    type("3");
    EXPECT_TRUE(overrideAccepted()) << "typing: the field undoes its own text";
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_FALSE(overrideAccepted());
}

} // namespace
} // namespace vtl
