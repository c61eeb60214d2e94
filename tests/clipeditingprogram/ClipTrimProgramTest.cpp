// Trimming in `vistrel PACKAGE` end to end: a clip's beginning or end dragged by its handle moves
// by the drag's length and is saved so; the desktop is let go (a click reaches another client and
// Ctrl+S still saves), and one Ctrl+Z brings the clip's old frame back.
#include "ClipEditingProgramFixture.h"

namespace {

using vtl::test::ListedObject;
using vtl::testing::processEventsFor;

struct TrimCase {
    const char* name;
    // 1: the text (6–10 s). (The summary lists a recording's whole media, not its in and out
    // points, so a recording's trim does not show there.)
    int clip;
    bool beginning;
    double seconds;
};

class ClipTrimProgramTest : public vtl::test::ClipEditingProgramFixture {};

TEST_F(ClipTrimProgramTest, ADraggedHandleMovesItsEdgeByTheDragAndOneUndoTakesItBack) {
    ASSERT_NO_FATAL_FAILURE(makeTwoClipPackage());
    const std::vector<ListedObject> before = summary();
    ASSERT_EQ(before.size(), 2u);
    // The summary's order, mapped to the clips left to right.
    const std::size_t text = before[0].start > before[1].start ? 0 : 1;
    const std::size_t indexOf[2] = {1 - text, text};

    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_NO_FATAL_FAILURE(openWindowWithTwoClips());

    const TrimCase cases[] = {
        {"the text's end, 1 s in", 1, false, -1},
        {"the text's beginning, 1 s in", 1, true, 1},
        {"the text's beginning, 1 s out", 1, true, -1},
    };
    for (const TrimCase& trim : cases) {
        SCOPED_TRACE(trim.name);
        const QRect bar = bars[trim.clip];
        // The handles are 16 px wide at each end of the body, below the top bar.
        const int y = bar.bottom() + 1 + 28;
        const QPoint from(trim.beginning ? bar.left() + 5 : bar.right() - 5, y);
        const int distance = int(std::lround(trim.seconds * vtl::test::programScale));
        ASSERT_TRUE(vtl::test::dragInWindow(window, from, from + QPoint(distance, 0)));

        EXPECT_TRUE(desktopReleased())
            << "after the drag; the screen is kept in "
            << vtl::test::keptPicture(vtl::test::captureWindow(windowXid()), "cliptrim-released");
        std::optional<std::vector<ListedObject>> saved = save();
        ASSERT_TRUE(saved) << "Ctrl+S did not save after the trim\n" << vtl::test::fileText(log);
        ASSERT_EQ(saved->size(), 2u);
        const ListedObject& was = before[indexOf[trim.clip]];
        const ListedObject& now = (*saved)[indexOf[trim.clip]];
        const double tolerance = 1.5 / vtl::test::programScale;
        EXPECT_NEAR(now.start, was.start + (trim.beginning ? trim.seconds : 0), tolerance)
            << "pressed at " << from.x() << "," << from.y() << "; the window is kept in "
            << kept(vtl::test::captureWindow(windowXid()), "trimmed");
        EXPECT_NEAR(now.end, was.end + (trim.beginning ? 0 : trim.seconds), tolerance);
        const ListedObject& other = (*saved)[indexOf[1 - trim.clip]];
        EXPECT_NEAR(other.start, before[indexOf[1 - trim.clip]].start, 1e-6);
        EXPECT_NEAR(other.end, before[indexOf[1 - trim.clip]].end, 1e-6);

        pressKeys("ctrl+z");
        saved = save();
        ASSERT_TRUE(saved) << "Ctrl+S did not save after the undo\n" << vtl::test::fileText(log);
        ASSERT_EQ(saved->size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR((*saved)[i].start, before[i].start, 1e-6) << "object " << i;
            EXPECT_NEAR((*saved)[i].end, before[i].end, 1e-6) << "object " << i;
        }
    }
    EXPECT_TRUE(desktopReleased());
}

} // namespace

// The text's end dragged past the timeline's right edge, a step at a time as a hand moves: each
// step moves the playhead, which the timeline scrolls after. The scroll is no step of the drag's
// own (it was taken as one, inside the step that caused it, each scrolling further until the stack
// ran out). The inspector shows the text's settings throughout. The clip ends where the drag let
// go, one Ctrl+Z brings it back, and the window closes and the program quits as a user ends.
TEST_F(ClipTrimProgramTest, AnEndDraggedPastTheVisibleTimelineScrollsItAndEndsWhereReleased) {
    ASSERT_NO_FATAL_FAILURE(makeTwoClipPackage());
    const std::vector<ListedObject> before = summary();
    ASSERT_EQ(before.size(), 2u);
    const std::size_t text = before[0].start > before[1].start ? 0 : 1;
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_NO_FATAL_FAILURE(openWindowWithTwoClips());

    const QRect bar = bars[1];
    const int y = bar.bottom() + 1 + 28;
    const QPoint from(bar.right() - 5, y);
    // Over the inspector, beyond the timeline's right edge, in steps of 12 px.
    std::string drag = vtl::test::pointerTo(window, from) + " sleep 0.2 mousedown 1 sleep 0.2";
    for (int x = from.x() + 12; x <= 1390; x += 12)
        drag += " " + vtl::test::pointerTo(window, QPoint(x, y)) + " sleep 0.02";
    ASSERT_TRUE(vtl::test::runXdotool(drag + " sleep 0.5 mouseup 1 sleep 0.3"))
        << "the window went during the drag\n"
        << vtl::test::fileText(log);
    ASSERT_EQ(program().state(), QProcess::Running) << vtl::test::fileText(log);

    EXPECT_TRUE(desktopReleased());
    std::optional<std::vector<ListedObject>> saved = save();
    ASSERT_TRUE(saved) << "Ctrl+S did not save after the trim\n" << vtl::test::fileText(log);
    ASSERT_EQ(saved->size(), 2u);
    // At least as far as the timeline's visible end, where the pointer left it.
    const double visibleEnd = 1100.0 / vtl::test::programScale;
    EXPECT_GT((*saved)[text].end, visibleEnd)
        << "the window is kept in " << kept(vtl::test::captureWindow(windowXid()), "trimmedpast");
    EXPECT_NEAR((*saved)[text].start, before[text].start, 1e-6);

    pressKeys("ctrl+z");
    saved = save();
    ASSERT_TRUE(saved) << "Ctrl+S did not save after the undo\n" << vtl::test::fileText(log);
    EXPECT_NEAR((*saved)[text].end, before[text].end, 1e-6);

    pressKeys("ctrl+w");
    ASSERT_TRUE(waitForWindow("Vistrel 3", 30)) << "the record window did not come back\n"
                                                << vtl::test::fileText(log);
    ASSERT_TRUE(activateWhenShown("Vistrel 3"));
    pressKeys("ctrl+q");
    EXPECT_TRUE(
        vtl::testing::processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60));
    EXPECT_EQ(program().exitCode(), 0) << vtl::test::fileText(log);
}
