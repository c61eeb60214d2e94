/*
 * Checks the chapter marks on the timeline's ruler, from the layout of their flags to the gestures
 * that move and make them. The layout, click and menu tests pass plain values and need no
 * document. The drag tests work on a fixture document with two marks: a drag takes a press inside
 * the flag, then positions on the ruler, which a function turns into times, and ends on release or
 * destruction. Undo is checked along with the resulting times, since a whole drag must come back
 * in one step.
 */
#include "timeline/ChapterFlags.h"

#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/ChaptermarkDrag.h"
#include "timeline/RulerClick.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using chapterflags::FlagInput;
using chapterflags::flagRects;

// Where time 0 lies on an unscrolled ruler: at 10 points a second, 5 s is at 34 + 50 = 84.
constexpr double rulerLead = 34;

TEST(ChapterFlagRects, LabelsAreCutBeforeTheNextFlagButNeverBelowTheMinimum) {
    struct Case {
        const char* what;
        std::vector<FlagInput> marks;
        double visibleX;
        std::vector<Rect> expected;
    };
    // 10 points a second; labels 40 x 11, so a full flag is 46 x 20.
    const Size label{40, 11};
    // A full flag is its label plus 6 across and 9 down. Marks at 0 and 3 s start at 34 and 64, so
    // the first is cut to 30 - 6 = 24. At 0 and 0.5 s only 5 points lie between them, and the
    // minimum of 6 wins although the flags then overlap by one. Scrolled by 100, the mark at 10 s
    // is at 34 + 100 - 100 = 34.
    const Case cases[] = {
        {"far apart: both full", {{0, label}, {10, label}}, 0, {{34, 0, 46, 20}, {134, 0, 46, 20}}},
        {"close: the first ends 6 before the second",
         {{0, label}, {3, label}},
         0,
         {{34, 0, 24, 20}, {64, 0, 46, 20}}},
        {"too close: at least 6 wide", {{0, label}, {0.5, label}}, 0, {{34, 0, 6, 20}, {39, 0, 46, 20}}},
        {"the last is never cut", {{5, label}}, 0, {{84, 0, 46, 20}}},
        {"scrolled: compared at their scrolled places",
         {{10, label}, {13, label}},
         100,
         {{34, 0, 24, 20}, {64, 0, 46, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Rect> rects = flagRects(c.marks, 10, c.visibleX, rulerLead);
        ASSERT_EQ(rects.size(), c.expected.size());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].origin.x, c.expected[i].origin.x) << i;
            EXPECT_EQ(rects[i].size.width, c.expected[i].size.width) << i;
            EXPECT_EQ(rects[i].size.height, c.expected[i].size.height) << i;
        }
    }
}

// Starts each test with marks at 2 s and 5 s. Making them must not count as an undo step, because
// the tests below expect counts of 0 and 1 for their own work.
class ChapterFlagsTest : public test::ModelFixture {
protected:
    ChapterFlagsTest() {
        first = container()->createChapterMarkAtTime(2);
        second = container()->createChapterMarkAtTime(5);
        settle();
    }
    std::shared_ptr<CompositionObjectsContainer> root() { return document.objectsContainer(); }
    // The ruler at 10 points a second, not scrolled.
    static double timeAtX(double rulerX) { return (rulerX - rulerLead) / 10; }
    // Only x matters to these tests. A drag's first event is measured from the flag's own left
    // edge, the later ones along the ruler.
    static GestureEvent at(double x) { return GestureEvent{Point{x, 5}}; }

    std::shared_ptr<CompositionChapterMark> first;
    std::shared_ptr<CompositionChapterMark> second;
};

TEST_F(ChapterFlagsTest, AFlagDragIsOneUndoStepAndKeepsTheGrabOffset) {
    test::UndoRoundTrip roundTrip(undoManager(), root());
    roundTrip.check("drag 2 s right", [&] {
        // Grabbed 4 points into the flag whose point is at x 54 (2 s).
        ChaptermarkDrag drag(*container(), first, at(4), timeAtX);
        // The last position is 78. Less the 4 points of the grab that is 74, and (74 - 34) / 10 =
        // 4 s; without the offset the mark would end at 4.4 s.
        for (double x = 60; x <= 78; x += 6)
            drag.dragged(at(x));
        drag.released();
        EXPECT_DOUBLE_EQ(first->time(), 4.0);
    });
}

TEST_F(ChapterFlagsTest, APressWithoutADragRecordsNothing) {
    {
        ChaptermarkDrag drag(*container(), first, at(4), timeAtX);
        drag.released();
        // A press alone must not open an undo step, or a mere click on a flag would leave an empty
        // one behind.
        EXPECT_FALSE(drag.hasRecorded());
    }
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
    EXPECT_DOUBLE_EQ(first->time(), 2.0);
}

TEST_F(ChapterFlagsTest, AFlagDraggedLeftOfTheStartStaysAtTheStart) {
    ChaptermarkDrag drag(*container(), second, at(0), timeAtX);
    // First a valid place, (50 - 34) / 10 = 1.6 s, then one that works out at -23.4 s and must be
    // held at 0.
    drag.dragged(at(50));
    drag.dragged(at(-200));
    drag.released();
    EXPECT_DOUBLE_EQ(second->time(), 0.0);
}

TEST_F(ChapterFlagsTest, ALostGrabEndsTheDragAsARelease) {
    {
        // The inner block matters: the drag's destructor has to run before the undo steps are
        // counted. The mark is at 6.6 s by then, and a single undo must take it back to 2 s.
        ChaptermarkDrag drag(*container(), first, at(0), timeAtX);
        drag.dragged(at(100));
        // The view drops the gesture without a release.
    }
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
    undoManager().undo();
    EXPECT_DOUBLE_EQ(first->time(), 2.0);
}

TEST_F(ChapterFlagsTest, DraggingPastALaterMarkResortsAndRecutsTheFlags) {
    ChaptermarkDrag drag(*container(), first, at(0), timeAtX);
    // 104 on the ruler is 7 s, which puts this mark behind the one at 5 s.
    drag.dragged(at(34 + 70));
    drag.released();
    const auto sorted = container()->chronologicallySortedChapterMarks();
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0], second);
    EXPECT_EQ(sorted[1], first);
    // Now the mark at 5 s is cut before the one at 7 s.
    const std::vector<Rect> rects =
        flagRects({{sorted[0]->time(), Size{40, 11}}, {sorted[1]->time(), Size{40, 11}}}, 10, 0, rulerLead);
    // The flags start at 84 and 104, so the earlier one keeps 20 - 6 = 14 points and the last
    // stays at 40 + 6.
    EXPECT_EQ(rects[0].width(), 14);
    EXPECT_EQ(rects[1].width(), 46);
}

TEST_F(ChapterFlagsTest, ARulerDoubleClickMakesOneMarkAndPostsTheNotification) {
    int posted = 0;
    // The observer holds a reference to the local counter, so it has to be removed before the test
    // returns.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        chapterMarksChangedNotification, nullptr, [&](const Notification&) { ++posted; });
    test::UndoRoundTrip roundTrip(undoManager(), root());
    roundTrip.check("double click at 3 s", [&] {
        const auto mark = createChapterMarkFromRuler(*container(), 3);
        // A failure here leaves only the lambda; the checks after the round trip still run.
        ASSERT_TRUE(mark);
        EXPECT_DOUBLE_EQ(mark->time(), 3.0);
    });
    // A lower bound, so that further posts during the round trip are allowed.
    EXPECT_GE(posted, 1);
    NotificationCenter::defaultCenter().removeObserver(token);
    // The fixture's two marks and the new one, which is still there after the round trip.
    EXPECT_EQ(container()->chapterMarks().size(), 3u);
}

TEST(RulerClick, ADoubleClickWhilePlayingMakesAMarkAndStaysStopped) {
    RulerClick click;
    // First click: stops, then resumes.
    EXPECT_TRUE(click.pressed(100, true));
    std::optional<RulerClick::Ending> first = click.released(1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->restartPlayback);
    EXPECT_FALSE(first->makeChapterMark);
    // The second press lands on the handle, which moved under the pointer.
    ASSERT_TRUE(click.handlePressIsRulerDoubleClick(2));
    // Playing again, because the first release asked for playback to restart.
    EXPECT_TRUE(click.pressed(100, true));
    std::optional<RulerClick::Ending> second = click.released(2);
    ASSERT_TRUE(second);
    // The second release makes the mark instead of restarting, so playback stays as the press left
    // it: stopped.
    EXPECT_FALSE(second->restartPlayback);
    EXPECT_TRUE(second->makeChapterMark);
    EXPECT_FALSE(click.released(2)) << "a second release ends nothing";
}

TEST(RulerClick, OnlyASecondPressRightAfterARulerPressIsTheRulersDoubleClick) {
    RulerClick click;
    EXPECT_FALSE(click.handlePressIsRulerDoubleClick(2)) << "no ruler press yet";
    click.pressed(10, false);
    (void)click.released(1);
    // A ruler press came before, but a click count of 1 is not a double click.
    EXPECT_FALSE(click.handlePressIsRulerDoubleClick(1));
    // A press on the handle itself breaks the sequence, so the next double click there is no
    // longer the ruler's.
    click.handlePressed();
    EXPECT_FALSE(click.handlePressIsRulerDoubleClick(2)) << "the handle was pressed in between";
}

TEST(RulerActionMenu, ItemsFollowWhatTheDocumentCanDo) {
    struct Case {
        const char* what;
        RulerActionAbilities abilities;
        std::vector<ClipAction> expected;
    };
    using A = ClipAction;
    // Four abilities give up to five items, as the first one brings both the cut and the still
    // image.
    const Case cases[] = {
        {"nothing possible: no menu", {}, {}},
        {"everything, in order",
         {true, true, true, true},
         {A::Cut, A::AddAnimationMarker, A::InsertStillImage, A::AddMutePhase, A::AddSmartZoom}},
        {"split brings the still image with it", {true, false, false, false}, {A::Cut, A::InsertStillImage}},
        {"mute phase alone", {false, false, true, false}, {A::AddMutePhase}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ClipAction> actions;
        for (const ClipActionMenuItem& item : rulerActionMenuItems(c.abilities))
            actions.push_back(item.action);
        // Comparing the whole lists checks the order of the items as well as which are there.
        EXPECT_EQ(actions, c.expected);
    }
}

} // namespace
} // namespace vtl
