// The clip menu in `vistrel PACKAGE` end to end: a right click on the second of two clips opens its
// menu, a click on its last item extends it to the previous clip, Ctrl+S saves the clip
// touching its neighbour; Ctrl+Z and Ctrl+S bring its old start back.
#include "ClipEditingProgramFixture.h"

namespace {

using vtl::test::runXdotool;
using vtl::testing::processEventsUntil;

class ClipMenuProgramTest : public vtl::test::ClipEditingProgramFixture {};

TEST_F(ClipMenuProgramTest, ExtendToPreviousFromTheMenuIsSavedAndUndone) {
    ASSERT_NO_FATAL_FAILURE(makeTwoClipPackage());
    const std::vector<vtl::test::ListedObject> before = summary();
    ASSERT_EQ(before.size(), 2u);
    const std::size_t second = before[0].start > before[1].start ? 0 : 1;
    const vtl::test::ListedObject previous = before[1 - second];

    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_NO_FATAL_FAILURE(openWindowWithTwoClips());
    const QPoint at(bars[1].center().x(), bars[1].bottom() + 1 + 28);
    ASSERT_TRUE(runXdotool(vtl::test::pointerTo(window, at) + " click 3"));
    // The menu itself, not a clip's tooltip that may show first on a loaded machine.
    const std::optional<vtl::test::ShownTransientWindow> shown = waitForPopup();
    ASSERT_TRUE(shown) << "no menu; the window is kept in "
                       << kept(vtl::test::captureWindow(windowXid()), "menu");
    // Its last item, by the pointer: the menu may open over the pointer and make another item the
    // current one, and keys may go out before the menu takes them.
    const QRect menu = shown->geometry;
    ASSERT_TRUE(runXdotool("mousemove " + std::to_string(menu.center().x()) + " " +
                           std::to_string(menu.bottom() - 8) + " click 1"));
    ASSERT_TRUE(processEventsUntil([&] { return shownPopups().empty(); }, 30));

    std::optional<std::vector<vtl::test::ListedObject>> saved = save();
    ASSERT_TRUE(saved) << vtl::test::fileText(log);
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_NEAR((*saved)[second].start, previous.end, 1e-6) << "it touches its neighbour";
    EXPECT_NEAR((*saved)[second].end, before[second].end, 1e-6);
    EXPECT_NEAR((*saved)[1 - second].start, previous.start, 1e-6);

    ASSERT_TRUE(vtl::test::pressKeys("ctrl+z"));
    saved = save();
    ASSERT_TRUE(saved) << vtl::test::fileText(log);
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_NEAR((*saved)[second].start, before[second].start, 1e-6);
    EXPECT_TRUE(desktopReleased());
}

} // namespace
