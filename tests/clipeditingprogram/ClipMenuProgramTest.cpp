// The clip menu in `vistrel PACKAGE` end to end: a right click on the second of two clips opens its
// menu, Up and Return choose the last item (extend to the previous clip), Ctrl+S saves the clip
// touching its neighbour; Ctrl+Z and Ctrl+S bring its old start back.
#include "ClipEditingProgramFixture.h"

namespace {

using vtl::test::runXdotool;
using vtl::testing::processEventsUntil;

// The program's windows on screen; a menu is one of its own.
int shownProgramWindows() {
    const std::string listed = vtl::test::commandOutput("xdotool search --onlyvisible --class vistrel");
    return int(std::count(listed.begin(), listed.end(), '\n'));
}

class ClipMenuProgramTest : public vtl::test::ClipEditingProgramFixture {};

TEST_F(ClipMenuProgramTest, ExtendToPreviousFromTheMenuIsSavedAndUndone) {
    ASSERT_NO_FATAL_FAILURE(makeTwoClipPackage());
    const std::vector<vtl::test::ListedObject> before = summary();
    ASSERT_EQ(before.size(), 2u);
    const std::size_t second = before[0].start > before[1].start ? 0 : 1;
    const vtl::test::ListedObject previous = before[1 - second];

    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_NO_FATAL_FAILURE(openWindowWithTwoClips());
    const int windows = shownProgramWindows();
    const QPoint at(bars[1].center().x(), bars[1].bottom() + 1 + 28);
    ASSERT_TRUE(runXdotool(vtl::test::pointerTo(window, at) + " click 3"));
    ASSERT_TRUE(processEventsUntil([&] { return shownProgramWindows() > windows; }, 30))
        << "no menu; the window is kept in " << kept(vtl::test::captureWindow(windowXid()), "menu");
    ASSERT_TRUE(runXdotool("key Up Return"));
    ASSERT_TRUE(processEventsUntil([&] { return shownProgramWindows() == windows; }, 30));

    std::optional<std::vector<vtl::test::ListedObject>> saved = save();
    ASSERT_TRUE(saved) << vtl::test::fileText(log);
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_NEAR((*saved)[second].start, previous.end, 1e-6) << "it touches its neighbour";
    EXPECT_NEAR((*saved)[second].end, before[second].end, 1e-6);
    EXPECT_NEAR((*saved)[1 - second].start, previous.start, 1e-6);

    ASSERT_TRUE(runXdotool("key ctrl+z"));
    vtl::testing::processEventsFor(0.3);
    saved = save();
    ASSERT_TRUE(saved) << vtl::test::fileText(log);
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_NEAR((*saved)[second].start, before[second].start, 1e-6);
    EXPECT_TRUE(desktopReleased());
}

} // namespace
