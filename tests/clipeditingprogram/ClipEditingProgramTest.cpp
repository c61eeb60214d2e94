// Clip editing in `vistrel PACKAGE` end to end: the second of two clips dragged 1 s to the right
// on the timeline is saved there with Ctrl+S; Ctrl+Z and Ctrl+S bring its old start back.
#include "ClipEditingProgramFixture.h"

namespace {

using vtl::test::runXdotool;
using vtl::testing::processEventsFor;

class ClipEditingProgramTest : public vtl::test::ClipEditingProgramFixture {};

TEST_F(ClipEditingProgramTest, ADraggedClipIsSavedWhereDroppedAndUndoBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(makeTwoClipPackage());
    const std::vector<vtl::test::ListedObject> before = summary();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before[0].track, before[1].track);
    const std::size_t second = before[0].start > before[1].start ? 0 : 1;

    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_NO_FATAL_FAILURE(openWindowWithTwoClips());
    EXPECT_EQ(bars[0].y(), bars[1].y());

    // The later clip's body, pressed in its middle and dragged 1 s right with Shift (no snapping).
    const QPoint from(bars[1].center().x(), bars[1].bottom() + 1 + 28);
    const int distance = int(vtl::test::programScale);
    ASSERT_TRUE(vtl::test::dragInWindow(window, from, from + QPoint(distance, 0), "shift"));

    std::optional<std::vector<vtl::test::ListedObject>> saved = save();
    ASSERT_TRUE(saved) << vtl::test::fileText(log);
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_NEAR((*saved)[second].start, before[second].start + 1, 1.5 / vtl::test::programScale)
        << "bars at " << bars[0].x() << "," << bars[0].y() << " and " << bars[1].x() << "," << bars[1].y()
        << ", pressed at " << from.x() << "," << from.y() << "; the window is kept in "
        << kept(vtl::test::captureWindow(windowXid()), "dragged");
    EXPECT_EQ((*saved)[second].track, before[second].track);
    EXPECT_NEAR((*saved)[1 - second].start, before[1 - second].start, 1e-6);

    ASSERT_TRUE(vtl::test::pressKeys("ctrl+z"));
    processEventsFor(0.3);
    saved = save();
    ASSERT_TRUE(saved) << vtl::test::fileText(log);
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_NEAR((*saved)[second].start, before[second].start, 1e-6);
    EXPECT_TRUE(desktopReleased());
}

} // namespace
