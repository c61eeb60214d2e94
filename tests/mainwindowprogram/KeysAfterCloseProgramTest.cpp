// The window that comes forward after a composition closes takes the keys, with nothing activated
// by the test: another composition when one is shown, else the record window, also when the
// compositions left are minimized (before, no window came forward and none had the keys). Each
// road (the window manager's close, Ctrl+W) is taken to each, and a key pressed then acts in the
// window that came forward (Ctrl+N opens a composition, Ctrl+W closes one, Ctrl+Q quits). A window
// activated while a popup of another is open takes the shortcuts once the popup has closed.
#include "ClosingProgramSession.h"

#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

using namespace vtl;
using vtl::test::closeThroughWindowManager;
using vtl::test::ClosingProgramSession;
using vtl::testing::processEventsUntil;

namespace {

class KeysAfterCloseProgramTest : public ClosingProgramSession {
protected:
    // Waits, activating nothing, until the window manager says the window titled `title` (edited
    // or not) is the active one.
    ::testing::AssertionResult hasTheKeys(const std::string& title) {
        const std::regex active("^" + title + "\\*?\n?$");
        std::string front;
        if (processEventsUntil(
                [&] {
                    front = test::commandOutput("xdotool getactivewindow getwindowname 2>/dev/null");
                    return std::regex_match(front, active);
                },
                30))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the active window is \"" << front << "\", not " << title << "\n"
               << test::fileText(log);
    }

    // Closes the window titled `title` through the window manager, once.
    bool closeByWindowManager(const std::string& title) {
        const std::string window = waitForWindowId(title, 30);
        if (window.empty()) return false;
        return closeThroughWindowManager(window) &&
               processEventsUntil([&] { return !test::windowShown(title); }, 60);
    }

    // Ctrl+W in the window that has the keys, which must be the one titled `title`.
    bool closeByCtrlW(const std::string& title) {
        return test::pressKeys("ctrl+w") && processEventsUntil([&] { return !test::windowShown(title); }, 30);
    }
};

TEST_F(KeysAfterCloseProgramTest, TheWindowThatComesForwardAfterACloseTakesTheKeys) {
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());

    // beta minimized, as a recording leaves it: alpha's Ctrl+W leaves no composition in front,
    // and the record window comes forward with the keys (no window was left with them).
    const std::string betaWindow = waitForWindowId("beta", 30);
    ASSERT_TRUE(test::runXdotool("windowminimize --sync " + betaWindow));
    ASSERT_TRUE(processEventsUntil([] { return !test::windowShown("beta"); }, 30));
    ASSERT_TRUE(bringToFront("alpha"));
    ASSERT_TRUE(closeByCtrlW("alpha")) << test::fileText(log);
    ASSERT_TRUE(hasTheKeys("Vistrel 3"));
    ASSERT_TRUE(test::pressKeys("ctrl+n"));
    ASSERT_TRUE(waitForWindow("Untitled", 30)) << "Ctrl+N after the close went nowhere\n"
                                               << test::fileText(log);
    // The same for the window manager's close.
    ASSERT_TRUE(hasTheKeys("Untitled"));
    ASSERT_TRUE(closeByWindowManager("Untitled")) << test::fileText(log);
    ASSERT_TRUE(hasTheKeys("Vistrel 3"));

    // beta back from the record window's Window menu; a composition opened from it and closed by
    // the window manager gives the keys to beta, whose Ctrl+W then closes it, the last: the
    // record window again, whose Ctrl+Q quits.
    ASSERT_TRUE(test::pressKeys("alt+w"));
    ASSERT_TRUE(waitForPopup()) << "Alt+W opened no Window menu";
    ASSERT_TRUE(test::pressKeys("1"));
    ASSERT_TRUE(hasTheKeys("beta"));
    ASSERT_TRUE(test::pressKeys("ctrl+n"));
    ASSERT_TRUE(waitForWindow("Untitled", 30)) << test::fileText(log);
    ASSERT_TRUE(hasTheKeys("Untitled"));
    // (The check of the desktop clicks a window of its own: the composition is brought back to
    // the front after it.)
    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(bringToFront("Untitled"));
    ASSERT_TRUE(closeByWindowManager("Untitled")) << test::fileText(log);
    ASSERT_TRUE(hasTheKeys("beta"));
    ASSERT_TRUE(closeByCtrlW("beta")) << "Ctrl+W after the close went nowhere\n" << test::fileText(log);
    ASSERT_TRUE(hasTheKeys("Vistrel 3"));
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    EXPECT_TRUE(exitedCleanly()) << "Ctrl+Q after the close went nowhere";
}

// A composition the window manager activates while a popup of the record window is open (a program
// of ours bringing a window forward does the same) takes the shortcuts once the popup has closed.
// The popup had the keys meanwhile, and the window it opened from stayed the active one to the
// shortcuts: Ctrl+W went nowhere until the user switched windows. Each kind of popup: a popover
// (the audio settings) and a menu (the File menu from the keyboard).
TEST_F(KeysAfterCloseProgramTest, AWindowActivatedUnderAPopupTakesTheShortcutsOnceItCloses) {
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());
    struct Case {
        const char* popup;
        std::function<bool()> open;
        const char* composition;
    };
    const std::vector<Case> cases = {
        {"the audio popover",
         [] {
             // The audio button, third of the settings buttons.
             return test::runXdotool(
                 "search --onlyvisible --name '^Vistrel 3$' mousemove --window %1 295 250 "
                 "sleep 0.1 click 1");
         },
         "beta"},
        {"the File menu", [] { return test::pressKeys("alt+f"); }, "alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popup);
        // Ctrl+1 in the composition shows the record window (a close may have put it away).
        ASSERT_TRUE(bringToFront(c.composition));
        ASSERT_TRUE(test::pressKeys("ctrl+1"));
        ASSERT_TRUE(hasTheKeys("Vistrel 3"));
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(waitForPopup()) << "no popup opened";
        ASSERT_TRUE(test::runXdotool("windowactivate " + waitForWindowId(c.composition, 30)));
        ASSERT_TRUE(hasTheKeys(c.composition));
        // The popup still has the keys: Escape closes it.
        ASSERT_TRUE(test::pressKeys("Escape"));
        ASSERT_TRUE(processEventsUntil([&] { return shownPopups().empty(); }, 30)) << "Escape left the popup";
        ASSERT_TRUE(closeByCtrlW(c.composition)) << "Ctrl+W after the popup went nowhere\n"
                                                 << test::fileText(log);
    }
    ASSERT_TRUE(hasTheKeys("Vistrel 3"));
    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(bringToFront("Vistrel 3"));
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    EXPECT_TRUE(exitedCleanly()) << "Ctrl+Q after the popups went nowhere";
}

} // namespace
