// A question lives and shows with its window: while alpha waits on its close question, the window
// goes out of sight and comes back by each road a user or the program takes (a recording from the
// full screen, an area or one window, with alpha brought forward during the countdown; the window
// manager's minimize and restore; a second start handing alpha over; the Window menu; Ctrl+1 and
// the record window's Window menu). Each time the question is back with the window and the keys, a
// close asks again, and the program still quits once the questions are answered.
#include "ClosingProgramSession.h"

#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::ClosingProgramSession;
using vtl::testing::processEventsUntil;

namespace {

enum class WindowRoad {
    RecordingTheFullScreen,
    RecordingAnArea,
    RecordingAWindow,
    MinimizedAndRestoredByTheManager,
    HandedOverWhileMinimized,
    WindowMenuWhileMinimized,
    RecordWindowKeyThenItsWindowMenu,
};

struct WindowRoadCase {
    WindowRoad road;
    const char* name;
};

const WindowRoadCase windowRoadCases[] = {
    {WindowRoad::RecordingTheFullScreen, "RecordingTheFullScreen"},
    {WindowRoad::RecordingAnArea, "RecordingAnArea"},
    {WindowRoad::RecordingAWindow, "RecordingAWindow"},
    {WindowRoad::MinimizedAndRestoredByTheManager, "MinimizedAndRestoredByTheManager"},
    {WindowRoad::HandedOverWhileMinimized, "HandedOverWhileMinimized"},
    {WindowRoad::WindowMenuWhileMinimized, "WindowMenuWhileMinimized"},
    {WindowRoad::RecordWindowKeyThenItsWindowMenu, "RecordWindowKeyThenItsWindowMenu"},
};

class QuestionWithItsWindowProgramTest : public ClosingProgramSession,
                                         public ::testing::WithParamInterface<WindowRoadCase> {
protected:
    QuestionWithItsWindowProgramTest()
        : ClosingProgramSession({"xlogo"}) {}

    void TearDown() override {
        if (xlogo.state() != QProcess::NotRunning) {
            xlogo.kill();
            xlogo.waitForFinished(10000);
        }
        ClosingProgramSession::TearDown();
    }

    bool isRecording(WindowRoad road) const {
        return road == WindowRoad::RecordingTheFullScreen || road == WindowRoad::RecordingAnArea ||
               road == WindowRoad::RecordingAWindow;
    }

    // A recording started by its hot key while alpha waits on its question (alpha goes out of sight),
    // alpha brought forward by the window manager while the countdown shows, the recording stopped
    // once it has frames; it opens as a new composition.
    void record(WindowRoad road) {
        if (road == WindowRoad::RecordingTheFullScreen) {
            ASSERT_TRUE(test::pressKeys("ctrl+alt+f"));
        } else if (road == WindowRoad::RecordingAnArea) {
            ASSERT_TRUE(test::pressKeys("ctrl+alt+r"));
            ASSERT_TRUE(waitForWindow("Recording Area", 30)) << shownWindows();
            ASSERT_TRUE(activateWhenShown("Recording Area"));
            ASSERT_TRUE(test::pressKeys("Return"));
        } else {
            ASSERT_TRUE(test::pressKeys("ctrl+alt+s"));
            ASSERT_TRUE(waitForWindow("Window Selection", 30)) << shownWindows();
            vtl::testing::processEventsFor(1.0);
            // xlogo is the one window listed: its cell is the first.
            ASSERT_TRUE(
                test::runXdotool("search --onlyvisible --name '^Window Selection$' mousemove --window %1 80 "
                                 "120 sleep 0.3 click --repeat 2 --delay 80 1"));
        }
        ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(recorderServiceName); }, 60))
            << shownWindows();
        const fs::path current = library / ".currentRecordings";
        ASSERT_TRUE(processEventsUntil(
            [&] { return test::windowShown("Countdown") || test::recordingHasFrames(current); }, 60))
            << shownWindows();
        // Brought forward while the countdown shows: the recording's start puts it away again.
        if (test::windowShown("Countdown")) test::runXdotool("windowactivate " + window);
        ASSERT_TRUE(processEventsUntil([&] { return test::recordingHasFrames(current); }, 60))
            << "the recording did not start\n"
            << shownWindows();
        ASSERT_TRUE(stopRecordingWithTheKey());
        ASSERT_TRUE(logSays("as a new composition")) << shownWindows();
    }

    void minimizeAlpha() {
        ASSERT_TRUE(test::runXdotool("windowminimize --sync " + window));
        ASSERT_TRUE(processEventsUntil([] { return !test::windowShown("alpha\\*?"); }, 30)) << shownWindows();
    }

    // Alpha goes out of sight and comes back by the road.
    void takeTheRoad(WindowRoad road) {
        switch (road) {
        case WindowRoad::RecordingTheFullScreen:
        case WindowRoad::RecordingAnArea:
        case WindowRoad::RecordingAWindow:
            ASSERT_NO_FATAL_FAILURE(record(road));
            ASSERT_TRUE(test::runXdotool("windowactivate " + window));
            break;
        case WindowRoad::MinimizedAndRestoredByTheManager:
            ASSERT_NO_FATAL_FAILURE(minimizeAlpha());
            ASSERT_TRUE(test::runXdotool("windowactivate " + window));
            break;
        case WindowRoad::HandedOverWhileMinimized: {
            ASSERT_NO_FATAL_FAILURE(minimizeAlpha());
            QProcess second;
            second.setProcessEnvironment(programEnvironment());
            second.start(VISTREL_APP_PATH, {QString::fromStdString(alpha.string())});
            ASSERT_TRUE(second.waitForFinished(60000));
            break;
        }
        case WindowRoad::WindowMenuWhileMinimized:
            ASSERT_NO_FATAL_FAILURE(minimizeAlpha());
            // The compositions are listed in the order they opened, numbered.
            ASSERT_TRUE(bringToFront("beta"));
            ASSERT_TRUE(test::pressKeys("alt+w"));
            ASSERT_TRUE(waitForPopup()) << "Alt+W opened no Window menu";
            ASSERT_TRUE(test::pressKeys("1"));
            break;
        case WindowRoad::RecordWindowKeyThenItsWindowMenu:
            ASSERT_NO_FATAL_FAILURE(minimizeAlpha());
            ASSERT_TRUE(bringToFront("beta"));
            ASSERT_TRUE(test::pressKeys("ctrl+1"));
            ASSERT_TRUE(processEventsUntil([] { return test::windowShown("Vistrel 3"); }, 30))
                << shownWindows();
            ASSERT_TRUE(bringToFront("Vistrel 3"));
            ASSERT_TRUE(test::pressKeys("alt+w"));
            ASSERT_TRUE(waitForPopup()) << "Alt+W opened no Window menu";
            ASSERT_TRUE(test::pressKeys("1"));
            break;
        }
    }

    // Ctrl+Q; every composition's question answered with Don't Save until the program has ended.
    void quitWithoutSaving() {
        ASSERT_TRUE(test::pressKeys("ctrl+q"));
        for (int asked = 0; asked < 4 && program().state() != QProcess::NotRunning; ++asked) {
            std::string question;
            processEventsUntil(
                [&] {
                    for (const char* title : {"alpha", "Untitled"})
                        for (const std::string& id : test::shownWindowIds(title))
                            if (id != window && activeWindow() == id) question = id;
                    return !question.empty() || program().state() == QProcess::NotRunning;
                },
                30);
            if (question.empty()) break;
            ASSERT_TRUE(test::pressKeys("alt+d"));
            processEventsUntil([&] { return activeWindow() != question; }, 30);
        }
        EXPECT_TRUE(exitedCleanly());
    }

    QProcess xlogo;
};

TEST_P(QuestionWithItsWindowProgramTest, TheQuestionComesBackWithItsWindowByEveryRoad) {
    const WindowRoad road = GetParam().road;
    if (road == WindowRoad::RecordingAWindow) {
        xlogo.start("xlogo", {"-geometry", "400x300+1200+600"});
        ASSERT_TRUE(xlogo.waitForStarted(10000));
        ASSERT_TRUE(waitForWindow("xlogo", 20));
    }
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());
    ASSERT_NO_FATAL_FAILURE(deleteEverythingIn("alpha"));
    window = test::shownWindowId("alpha\\*");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(test::pressKeys("ctrl+w"));
    ASSERT_FALSE(questionWithTheKeys("alpha", window).empty()) << "Ctrl+W asked nothing\n" << shownWindows();

    ASSERT_NO_FATAL_FAILURE(takeTheRoad(road));

    // Back with its window, with the keys: a user answers it as before.
    ASSERT_TRUE(processEventsUntil([&] { return test::windowShown("alpha\\*"); }, 30)) << shownWindows();
    ASSERT_FALSE(questionWithTheKeys("alpha", window).empty()) << "the question did not come back\n"
                                                               << shownWindows();
    ASSERT_TRUE(test::pressKeys("Escape"));
    ASSERT_TRUE(processEventsUntil([&] { return activeWindow() == window; }, 30)) << shownWindows();
    // A close asks again.
    ASSERT_TRUE(test::pressKeys("ctrl+w"));
    ASSERT_FALSE(questionWithTheKeys("alpha", window).empty()) << "Ctrl+W asked nothing\n" << shownWindows();
    ASSERT_TRUE(test::pressKeys("Escape"));
    ASSERT_TRUE(processEventsUntil([&] { return activeWindow() == window; }, 30)) << shownWindows();
    if (isRecording(road)) {
        EXPECT_TRUE(test::windowShown("Untitled\\*?")) << "the recording's composition";
    }
    ASSERT_NO_FATAL_FAILURE(quitWithoutSaving());
    EXPECT_NE(test::documentSummary(alpha).find("objects 1"), std::string::npos) << "alpha was written";
}

INSTANTIATE_TEST_SUITE_P(Roads, QuestionWithItsWindowProgramTest, ::testing::ValuesIn(windowRoadCases),
                         [](const ::testing::TestParamInfo<WindowRoadCase>& info) {
                             return info.param.name;
                         });

} // namespace
