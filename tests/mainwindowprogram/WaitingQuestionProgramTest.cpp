// A question the user must answer before a composition closes is always in front with the keys: a
// quit from the record window while the question waits in a minimized composition brings the
// window back with its question active, and the question a close brings, by any road, takes the
// keys as it shows. Checked by the keys pressed next, with nothing of the program's activated by
// the test.
#include "ClosingProgramSession.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

using namespace vtl;
using vtl::test::ClosingProgramSession;
using vtl::test::otherWindowTitled;
using vtl::testing::processEventsUntil;

namespace {

class WaitingQuestionProgramTest : public ClosingProgramSession {
protected:
    // The question over alpha's window takes the keys; Cancel, typed straight away, gives them back
    // to the window.
    void expectAlphasQuestionTakesTheKeysAndCancels() {
        const std::string question = questionWithTheKeys("alpha", window, 10);
        ASSERT_FALSE(question.empty()) << "the question did not take the keys\n" << shownWindows();
        ASSERT_TRUE(test::pressKeys("Escape"));
        ASSERT_TRUE(processEventsUntil([&] { return activeWindow() == window; }, 10)) << shownWindows();
    }

    // Ctrl+Q, and Don't Save for the edited `title`: the program ends by itself.
    void quitWithoutSaving(const std::string& title) {
        ASSERT_TRUE(test::pressKeys("ctrl+q"));
        ASSERT_TRUE(answerQuestion(title, window, "alt+d"));
        EXPECT_TRUE(exitedCleanly());
    }
};

// The edited composition minimized with its question already asked (a Ctrl+W before), or with none
// yet: Ctrl+Q from the record window.
class MinimizedQuestionProgramTest : public WaitingQuestionProgramTest,
                                     public ::testing::WithParamInterface<bool> {};

TEST_P(MinimizedQuestionProgramTest, AQuitBringsTheQuestionOfAMinimizedWindowForwardWithTheKeys) {
    const bool askedBefore = GetParam();
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());
    ASSERT_NO_FATAL_FAILURE(deleteEverythingIn("alpha"));
    const std::string alphaWindow = test::shownWindowId("alpha\\*");
    ASSERT_FALSE(alphaWindow.empty());
    if (askedBefore) {
        ASSERT_TRUE(test::pressKeys("ctrl+w"));
        ASSERT_FALSE(questionWithTheKeys("alpha", alphaWindow).empty()) << "Ctrl+W asked nothing\n"
                                                                        << shownWindows();
    }

    // alpha minimized; beta closed, which leaves the record window in front.
    ASSERT_TRUE(test::runXdotool("windowminimize --sync " + alphaWindow));
    ASSERT_TRUE(processEventsUntil([] { return !test::windowShown("alpha\\*?"); }, 30)) << shownWindows();
    ASSERT_TRUE(bringToFront("beta"));
    ASSERT_TRUE(test::pressKeys("ctrl+w"));
    ASSERT_TRUE(processEventsUntil([] { return !test::windowShown("beta"); }, 30)) << shownWindows();
    ASSERT_TRUE(bringToFront("Vistrel 3"));

    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    const std::string question = questionWithTheKeys("alpha", alphaWindow);
    ASSERT_FALSE(question.empty()) << "the quit's question did not come forward with the keys\n"
                                   << shownWindows();
    EXPECT_TRUE(test::windowShown("alpha\\*")) << "the question's window stayed minimized\n"
                                               << shownWindows();
    // Don't Save, typed straight away: the quit goes on.
    ASSERT_TRUE(test::pressKeys("alt+d"));
    EXPECT_TRUE(exitedCleanly());
    EXPECT_NE(test::documentSummary(alpha).find("objects 1"), std::string::npos) << "alpha was written";
}

INSTANTIATE_TEST_SUITE_P(Asked, MinimizedQuestionProgramTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "BeforeMinimized" : "ByTheQuit";
                         });

// A composition made from the record window, which stays on the screen behind it: a text added,
// then Ctrl+W, again and again.
TEST_F(WaitingQuestionProgramTest, TheQuestionOfACompositionMadeFromTheRecordWindowHasTheKeys) {
    ASSERT_NO_FATAL_FAILURE(launchWithRecordWindow());
    ASSERT_TRUE(activateWhenShown("Vistrel 3"));
    ASSERT_TRUE(test::pressKeys("ctrl+n"));
    window = waitForWindowId("Untitled", 30);
    ASSERT_FALSE(window.empty()) << shownWindows();
    ASSERT_TRUE(processEventsUntil([&] { return activeWindow() == window; }, 30)) << shownWindows();
    // The Composition menu opens on Add Text.
    ASSERT_TRUE(test::pressKeys("alt+c"));
    ASSERT_TRUE(waitForPopup()) << "Alt+C opened no menu";
    ASSERT_TRUE(test::pressKeys("Return"));
    ASSERT_TRUE(waitForWindow("Untitled\\*", 30)) << "no text was added\n" << shownWindows();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(bringToFront("Untitled"));
        ASSERT_TRUE(test::pressKeys("ctrl+w"));
        const std::string question = questionWithTheKeys("Untitled", window, 10);
        ASSERT_FALSE(question.empty()) << "the question did not take the keys\n" << shownWindows();
        ASSERT_TRUE(test::pressKeys("Escape"));
        ASSERT_TRUE(processEventsUntil([&] { return otherWindowTitled("Untitled", window).empty(); }, 30))
            << shownWindows();
    }
    quitWithoutSaving("Untitled");
}

// The File menu's Close (its fifth item), by its keys or typed ahead of the menu, brings the question
// with the keys, every time: the menu that closes as the question opens hands the keys back to the
// window the question blocks.
enum class CloseRoad { FileMenuByKeys, FileMenuTypedAhead };

class CloseRoadQuestionProgramTest : public WaitingQuestionProgramTest,
                                     public ::testing::WithParamInterface<CloseRoad> {
protected:
    ::testing::AssertionResult close(CloseRoad road) {
        switch (road) {
        case CloseRoad::FileMenuByKeys:
            if (!test::runXdotool(test::keyPressWords("alt+f") + " sleep 0.05 " +
                                  test::keyPressWords("Down Down Down Down") + " sleep 0.05 " +
                                  test::keyPressWords("Return")))
                return ::testing::AssertionFailure() << "xdotool failed";
            break;
        case CloseRoad::FileMenuTypedAhead:
            // Typed ahead of the menu, as on a busy machine: the item is chosen before the menu's
            // own share of the keys has reached the program.
            if (!test::runXdotool("key --delay 1 alt+f Down Down Down Down Return"))
                return ::testing::AssertionFailure() << "xdotool failed";
            break;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(CloseRoadQuestionProgramTest, TheQuestionACloseBringsHasTheKeysEveryTime) {
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());
    ASSERT_NO_FATAL_FAILURE(deleteEverythingIn("alpha"));
    window = test::shownWindowId("alpha\\*");
    ASSERT_FALSE(window.empty());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(close(GetParam()));
        ASSERT_NO_FATAL_FAILURE(expectAlphasQuestionTakesTheKeysAndCancels());
    }
    quitWithoutSaving("alpha");
}

INSTANTIATE_TEST_SUITE_P(Roads, CloseRoadQuestionProgramTest,
                         ::testing::Values(CloseRoad::FileMenuByKeys, CloseRoad::FileMenuTypedAhead),
                         [](const ::testing::TestParamInfo<CloseRoad>& info) {
                             switch (info.param) {
                             case CloseRoad::FileMenuByKeys:
                                 return "FileMenuByKeys";
                             case CloseRoad::FileMenuTypedAhead:
                                 return "FileMenuTypedAhead";
                             }
                             return "Unknown";
                         });

} // namespace
