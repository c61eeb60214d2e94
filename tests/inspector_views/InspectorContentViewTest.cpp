// A row whose change the model refuses shows the model's value again, whatever the control is.

#include "inspector/views/InspectorContentView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

namespace vtl {
namespace {

TEST(InspectorContentView, ARefusedChangeShowsWhatTheModelKept) {
    // These locals play the model. The rows read and write them through the lambdas, and `refuses`
    // decides whether a setter stores the value or returns a failure.
    bool checked = false;
    int chosen = 0;
    bool refuses = true;
    int commits = 0;
    InspectorContentView view;
    view.addCheckBox(
        "Shadow", [&] { return checked; },
        [&](bool value) -> Status {
            ++commits;
            if (refuses) return fail("The composition cannot be changed while it is being exported.");
            checked = value;
            return {};
        },
        nullptr);
    view.addChoice(
        "Kind", {"One", "Two", "Three"}, [&] { return chosen; },
        [&](int value) -> Status {
            ++commits;
            if (refuses) return fail("The composition cannot be changed while it is being exported.");
            chosen = value;
            return {};
        },
        nullptr);
    view.refresh();
    view.resize(300, 120);
    view.show();
    QApplication::processEvents();
    auto* box = view.findChild<QCheckBox*>();
    auto* choice = view.findChild<QComboBox*>();
    ASSERT_TRUE(box);
    ASSERT_TRUE(choice);

    box->click();
    choice->setCurrentIndex(2);
    // Setting the index from code moves only the box; `activated` is the signal Qt sends for a
    // user's choice. The count of 2 is thus one commit from the click and one from this signal.
    emit choice->activated(2);
    EXPECT_EQ(commits, 2);
    EXPECT_FALSE(box->isChecked()) << "refused: the box shows the model's value";
    EXPECT_EQ(choice->currentIndex(), 0);

    refuses = false;
    // The refusal left the box unchecked, so this click asks for true. Had it stayed checked, the
    // click would ask for false and `checked` would not change.
    box->click();
    emit choice->activated(1);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(chosen, 1);
}

} // namespace
} // namespace vtl
