// Closing compositions in the real program, driven with xdotool: every road (Ctrl+W, File → Close
// from the keyboard, the window manager's close, Ctrl+Q), with the composition untouched, edited
// or playing and a second composition holding an unsaved edit, leaves the program running (or quits
// it with status 0 after the questions), and no edit goes unasked. Closing the export's progress
// sheet, its Escape, or quitting from another window during an export, asks before the export
// stops, Return on the sheet stops nothing, and a stop asked for by the sheet's close closes the
// window after it. Closing the record window beside compositions only hides it; closed last, it
// quits. The menus open by Alt and a letter, Left and Right go from menu to menu, and the Window
// menu brings back a minimized composition.
#include "ClosingProgramSession.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::closeThroughWindowManager;
using vtl::test::ClosingProgramSession;
using vtl::test::otherWindowTitled;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

enum class Road { CtrlW, FileClose, WindowManager, CtrlQ };
enum class Before { Untouched, Edited, Playing };

struct RoadCase {
    Road road;
    Before before;
};

std::string caseName(const ::testing::TestParamInfo<RoadCase>& info) {
    switch (info.param.before) {
    case Before::Untouched:
        return "Untouched";
    case Before::Edited:
        return "Edited";
    case Before::Playing:
        return "Playing";
    }
    return "Unknown";
}

class CloseRoadsProgramTest : public ClosingProgramSession, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(CloseRoadsProgramTest, TheProgramLivesOnAndNoUnsavedEditGoesUnasked) {
    const RoadCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());
    const std::string alphaSaved = test::fileText(alpha / "composition");
    const std::string betaBefore = test::documentSummary(beta);
    ASSERT_NE(betaBefore.find("objects 1"), std::string::npos) << betaBefore;
    // beta holds an edit nobody saved.
    ASSERT_NO_FATAL_FAILURE(deleteEverythingIn("beta"));
    if (c.before == Before::Edited) {
        ASSERT_NO_FATAL_FAILURE(deleteEverythingIn("alpha"));
    }
    ASSERT_TRUE(bringToFront("alpha"));
    const std::string alphaWindow = test::shownWindowId("alpha\\*?");
    ASSERT_FALSE(alphaWindow.empty());
    if (c.before == Before::Playing) {
        ASSERT_TRUE(test::pressKeys("space"));
        ASSERT_TRUE(logSays("Playing from", 30)) << test::fileText(log);
    }

    switch (c.road) {
    case Road::CtrlW:
        ASSERT_TRUE(test::pressKeys("ctrl+w"));
        break;
    case Road::FileClose:
        // File opens on its first item; Close is the last but one.
        ASSERT_TRUE(test::pressKeys("alt+f"));
        ASSERT_TRUE(waitForPopup()) << "Alt+F opened no File menu";
        ASSERT_TRUE(test::pressKeys("Up Up Return"));
        break;
    case Road::WindowManager: {
        // One close: the window goes, or asks first.
        const auto closing = [&] {
            return !test::windowShown("alpha\\*?") || !otherWindowTitled("alpha", alphaWindow).empty();
        };
        ASSERT_TRUE(closeThroughWindowManager(alphaWindow));
        ASSERT_TRUE(processEventsUntil(closing, 60)) << "the window's close was dropped\n"
                                                     << test::fileText(log);
        break;
    }
    case Road::CtrlQ:
        ASSERT_TRUE(test::pressKeys("ctrl+q"));
        break;
    }
    if (c.road == Road::CtrlQ) {
        // The last opened is asked first: beta's edit is saved, alpha's is let go.
        ASSERT_TRUE(answerQuestion("beta", test::shownWindowId("beta\\*"), "Return"));
        if (c.before == Before::Edited) {
            ASSERT_TRUE(answerQuestion("alpha", alphaWindow, "alt+d"));
        }
        ASSERT_TRUE(exitedCleanly());
    } else {
        if (c.before == Before::Edited) {
            ASSERT_TRUE(answerQuestion("alpha", alphaWindow, "alt+d"));
        }
        ASSERT_TRUE(processEventsUntil([] { return !test::windowShown("alpha\\*?"); }, 30))
            << "alpha did not close\n"
            << test::fileText(log);
        // The program still answers: beta is there, and quitting asks about its edit.
        ASSERT_TRUE(bringToFront("beta")) << test::fileText(log);
        ASSERT_EQ(program().state(), QProcess::Running) << test::fileText(log);
        ASSERT_TRUE(test::pressKeys("ctrl+q"));
        ASSERT_TRUE(answerQuestion("beta", test::shownWindowId("beta\\*"), "Return"));
        ASSERT_TRUE(exitedCleanly());
    }
    if (c.before == Before::Playing) {
        EXPECT_TRUE(logSays("Stopped playing at", 5)) << test::fileText(log);
    }
    // What was saved opens again: beta without its clip, alpha as it was.
    const std::string betaAfter = test::documentSummary(beta);
    EXPECT_NE(betaAfter.find("objects 0"), std::string::npos) << betaAfter;
    EXPECT_EQ(test::fileText(alpha / "composition"), alphaSaved) << "alpha was written";
}

INSTANTIATE_TEST_SUITE_P(CtrlW, CloseRoadsProgramTest,
                         ::testing::Values(RoadCase{Road::CtrlW, Before::Untouched},
                                           RoadCase{Road::CtrlW, Before::Edited},
                                           RoadCase{Road::CtrlW, Before::Playing}),
                         caseName);
INSTANTIATE_TEST_SUITE_P(FileClose, CloseRoadsProgramTest,
                         ::testing::Values(RoadCase{Road::FileClose, Before::Untouched},
                                           RoadCase{Road::FileClose, Before::Edited},
                                           RoadCase{Road::FileClose, Before::Playing}),
                         caseName);
INSTANTIATE_TEST_SUITE_P(WindowManager, CloseRoadsProgramTest,
                         ::testing::Values(RoadCase{Road::WindowManager, Before::Untouched},
                                           RoadCase{Road::WindowManager, Before::Edited},
                                           RoadCase{Road::WindowManager, Before::Playing}),
                         caseName);
INSTANTIATE_TEST_SUITE_P(CtrlQ, CloseRoadsProgramTest,
                         ::testing::Values(RoadCase{Road::CtrlQ, Before::Untouched},
                                           RoadCase{Road::CtrlQ, Before::Edited},
                                           RoadCase{Road::CtrlQ, Before::Playing}),
                         caseName);

class MenusProgramTest : public ClosingProgramSession {};

TEST_F(MenusProgramTest, AltOpensTheMenusTheArrowsMoveAlongAndTheWindowMenuBringsACompositionBack) {
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());
    ASSERT_TRUE(bringToFront("beta"));
    // Alt+F opens File; Right goes on to Edit, Left back to File.
    ASSERT_TRUE(test::pressKeys("alt+f"));
    const std::optional<test::ShownTransientWindow> file = waitForPopup();
    ASSERT_TRUE(file) << "Alt+F opened no menu";
    ASSERT_TRUE(test::pressKeys("Right"));
    const std::optional<test::ShownTransientWindow> edit = waitForPopup(file->id);
    ASSERT_TRUE(edit) << "Right left the File menu open";
    EXPECT_GT(edit->geometry.x(), file->geometry.x()) << "Right did not go to the next menu";
    ASSERT_TRUE(test::pressKeys("Left"));
    const std::optional<test::ShownTransientWindow> back = waitForPopup(edit->id);
    ASSERT_TRUE(back) << "Left left the Edit menu open";
    EXPECT_EQ(back->geometry.x(), file->geometry.x()) << "Left did not go back to File";
    ASSERT_TRUE(test::pressKeys("Escape Escape"));
    EXPECT_TRUE(desktopReleased());

    // As a recording leaves it: alpha minimized, with no task bar to bring it back from.
    const std::string alphaWindow = test::shownWindowId("alpha");
    ASSERT_TRUE(test::runXdotool("windowminimize --sync " + alphaWindow));
    ASSERT_TRUE(processEventsUntil([] { return !test::windowShown("alpha"); }, 30));
    ASSERT_TRUE(bringToFront("beta"));
    ASSERT_TRUE(test::pressKeys("alt+w"));
    ASSERT_TRUE(waitForPopup()) << "Alt+W opened no Window menu";
    // The compositions are listed in the order they opened, numbered.
    ASSERT_TRUE(test::pressKeys("1"));
    EXPECT_TRUE(processEventsUntil([] { return test::windowShown("alpha"); }, 30))
        << "alpha did not come back";
    EXPECT_TRUE(bringToFront("alpha"));
    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    EXPECT_TRUE(exitedCleanly());
}

class ExportStopProgramTest : public ClosingProgramSession {
protected:
    // Ctrl+E, Return, the movie's path and Return in the front window: the export starts.
    void startExport(const fs::path& movie) {
        pressKeys("ctrl+e");
        EXPECT_TRUE(waitForWindow("Export Movie", 30));
        pressKeys("Return");
        EXPECT_TRUE(waitForWindow("Export Movie As", 30));
        EXPECT_TRUE(test::pressKeys("ctrl+a"));
        EXPECT_TRUE(test::runXdotool("type --delay 30 '" + movie.string() + "'"));
        EXPECT_TRUE(test::pressKeys("Return"));
    }

    // One close of the progress sheet by the window manager; whether a question shows over it.
    bool closeSheetAsks(const std::string& sheet) {
        const auto asked = [&] { return !otherWindowTitled("Exporting", sheet).empty(); };
        return closeThroughWindowManager(sheet) && processEventsUntil(asked, 60);
    }
};

TEST_F(ExportStopProgramTest, AnExportStopsOnlyWhenTheUserSaysSo) {
    // The export that is asked about must still run through every question however slowly the
    // machine answers: a text at ten hours, far past what the test takes (blank frames export at
    // some thirty seconds of movie a second). A short one is written to its end first.
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path plain = home / "plain.vistrelcomposition";
    const fs::path film = home / "film.vistrelcomposition";
    const fs::path other = home / "other.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 2, 10, "1280x720"));
    ASSERT_TRUE(test::makeComposition(recording, plain));
    ASSERT_TRUE(test::makeComposition(plain, film, "--add-snippet text_0 --time 36000"));
    ASSERT_TRUE(test::makeComposition(recording, other));
    ASSERT_NO_FATAL_FAILURE(
        launch(QStringList{QString::fromStdString(film.string()), QString::fromStdString(other.string())}));
    ASSERT_TRUE(logSays("Opened " + film.string())) << test::fileText(log);
    ASSERT_TRUE(logSays("Opened " + other.string())) << test::fileText(log);
    ASSERT_TRUE(windowsSettled({"other", "film"}));
    const std::string filmWindow = waitForWindowId("film", 60);
    ASSERT_FALSE(filmWindow.empty());

    // A movie nobody stops is written to its end (it may be done before its sheet is seen).
    const fs::path kept = home / "kept.m4v";
    ASSERT_TRUE(bringToFront("other"));
    startExport(kept);
    ASSERT_TRUE(processEventsUntil([&] { return test::windowShown("The movie has been exported\\."); }, 240))
        << test::fileText(log);
    EXPECT_TRUE(fs::exists(kept));
    ASSERT_TRUE(answerQuestion("The movie has been exported\\.", "", "Return"));
    ASSERT_TRUE(processEventsUntil([] { return !test::windowShown("Exporting"); }, 60))
        << test::fileText(log);

    // film gets an edit nobody saves (its pasted copies keep the export ten hours long).
    ASSERT_TRUE(bringToFront("film"));
    pressKeys("ctrl+a ctrl+c ctrl+v");
    ASSERT_TRUE(waitForWindow("film\\*", 30)) << "the paste did not mark the window";
    const std::string filmSaved = test::fileText(film / "composition");

    // Return on the progress sheet stops nothing: the window manager's close still finds the export
    // running, and asks (Alt+F4 on the composition lands there: the sheet has the keys). Escape
    // keeps exporting; so does Escape on the sheet, which asks as well, and Return on its question.
    const fs::path stopped = home / "stopped.m4v";
    startExport(stopped);
    const std::string sheet = waitForWindowId("Exporting", 60);
    ASSERT_FALSE(sheet.empty()) << test::fileText(log);
    ASSERT_TRUE(processEventsUntil([&] { return test::runXdotool("windowactivate --sync " + sheet); }, 30));
    pressKeys("Return");
    ASSERT_TRUE(closeSheetAsks(sheet)) << "the export stopped without a word\n" << test::fileText(log);
    ASSERT_TRUE(answerQuestion("Exporting", sheet, "Escape"));
    ASSERT_TRUE(processEventsUntil([&] { return test::runXdotool("windowactivate --sync " + sheet); }, 30));
    pressKeys("Escape");
    ASSERT_TRUE(answerQuestion("Exporting", sheet, "Return")) << "Escape stopped the export without a word";
    EXPECT_TRUE(test::windowShown("Exporting")) << test::fileText(log);

    // Quitting from the other window asks about the export first; Escape keeps the export, the
    // program and the other window, which had nothing to ask about.
    ASSERT_TRUE(bringToFront("other"));
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    ASSERT_TRUE(answerQuestion("film", filmWindow, "Escape"));
    ASSERT_EQ(program().state(), QProcess::Running) << test::fileText(log);
    EXPECT_TRUE(test::windowShown("Exporting")) << test::fileText(log);
    EXPECT_TRUE(test::windowShown("other")) << "a cancelled quit closed the other composition";

    // Stop Export, asked by the close, stops it (no movie) and the close goes on: film's unsaved
    // edit is asked about, and let go.
    ASSERT_TRUE(closeSheetAsks(sheet)) << test::fileText(log);
    ASSERT_TRUE(answerQuestion("Exporting", sheet, "alt+s"));
    EXPECT_TRUE(processEventsUntil([] { return !test::windowShown("Exporting"); }, 60))
        << test::fileText(log);
    EXPECT_TRUE(logSays("The movie " + stopped.string() + " was not exported", 30)) << test::fileText(log);
    ASSERT_TRUE(answerQuestion("film", filmWindow, "alt+d")) << "the close did not go on";
    EXPECT_TRUE(processEventsUntil([] { return !test::windowShown("film\\*?"); }, 30)) << "film stayed open\n"
                                                                                       << test::fileText(log);
    EXPECT_FALSE(fs::exists(stopped));
    for (const fs::directory_entry& entry : fs::directory_iterator(home))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".vistrel-exporting"))
            << "the stopped export left " << entry.path();
    EXPECT_EQ(test::fileText(film / "composition"), filmSaved) << "film was written";

    ASSERT_TRUE(bringToFront("other"));
    ASSERT_EQ(program().state(), QProcess::Running) << test::fileText(log);
    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    EXPECT_TRUE(exitedCleanly());
}

// The composition window's own close while its export runs (its progress sheet over it, which
// keeps the window from input): the window manager's close asks whether to stop the export, as
// the sheet's close does; a second one while the question shows waits for its answer. Keep
// Exporting keeps it; Stop Export and Close stops it (no movie) and the window goes.
TEST_F(ExportStopProgramTest, TheCompositionWindowsOwnCloseAsksAboutTheExport) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path plain = home / "plain.vistrelcomposition";
    const fs::path film = home / "film.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 2, 10, "640x360"));
    ASSERT_TRUE(test::makeComposition(recording, plain));
    ASSERT_TRUE(test::makeComposition(plain, film, "--add-snippet text_0 --time 36000"));
    ASSERT_NO_FATAL_FAILURE(launch(film));
    ASSERT_TRUE(logSays("Opened " + film.string())) << test::fileText(log);
    const std::string filmWindow = waitForWindowId("film", 60);
    ASSERT_FALSE(filmWindow.empty());
    ASSERT_TRUE(bringToFront("film"));

    const fs::path movie = home / "stopped.m4v";
    startExport(movie);
    const std::string sheet = waitForWindowId("Exporting", 60);
    ASSERT_FALSE(sheet.empty()) << test::fileText(log);
    // A question over the composition carries its title, maybe behind the export's percentage.
    // One close must bring it.
    const auto asked = [&] { return !otherWindowTitled(".*film", filmWindow).empty(); };
    const auto closeAsks = [&] {
        return closeThroughWindowManager(filmWindow) && processEventsUntil(asked, 60);
    };
    ASSERT_TRUE(closeAsks()) << "the window's close was dropped\n" << test::fileText(log);
    const std::string question = otherWindowTitled(".*film", filmWindow);

    // A second close while the question shows waits for its answer: the same question, no other.
    ASSERT_TRUE(closeThroughWindowManager(filmWindow));
    ASSERT_TRUE(logSays("The close of film waits for the answer to its question.", 60))
        << "the second close was not heard\n"
        << test::fileText(log);
    std::vector<std::string> questions = test::shownWindowIds(".*film");
    std::erase(questions, filmWindow);
    EXPECT_EQ(questions, std::vector<std::string>{question}) << "the second close asked again";
    ASSERT_TRUE(answerQuestion(".*film", filmWindow, "Escape"));
    EXPECT_TRUE(test::windowShown("Exporting")) << "Keep Exporting stopped the export";
    ASSERT_EQ(program().state(), QProcess::Running) << test::fileText(log);

    ASSERT_TRUE(closeAsks()) << "the window's close was dropped\n" << test::fileText(log);
    ASSERT_TRUE(answerQuestion(".*film", filmWindow, "alt+s"));
    EXPECT_TRUE(logSays("The movie " + movie.string() + " was not exported", 60)) << test::fileText(log);
    EXPECT_TRUE(processEventsUntil([] { return !test::windowShown(".*film\\*?"); }, 60))
        << "film stayed open\n"
        << test::fileText(log);
    EXPECT_FALSE(fs::exists(movie));
    ASSERT_TRUE(activateWhenShown("Vistrel 3")) << test::fileText(log);
    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    EXPECT_TRUE(exitedCleanly());
}

class QuestionInFrontProgramTest : public ClosingProgramSession {};

// A composition handed over (a second `vistrel FILE`) while a close asks about unsaved changes
// opens behind the question: the question keeps the keys, so an Escape meant for it answers it
// (it went to the new window, which covered the question).
TEST_F(QuestionInFrontProgramTest, ACompositionThatOpensMeanwhileLeavesTheQuestionTheKeys) {
    const fs::path recording = home / "clip.vistrelRecord";
    alpha = home / "alpha.vistrelcomposition";
    beta = home / "beta.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 4, 10, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, alpha));
    ASSERT_TRUE(test::makeComposition(recording, beta));
    ASSERT_NO_FATAL_FAILURE(launch(alpha));
    QProcess& running = program();
    const fs::path runningLog = log;
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(alpha, "alpha"));
    ASSERT_NO_FATAL_FAILURE(deleteEverythingIn("alpha"));
    const std::string alphaWindow = test::shownWindowId("alpha\\*");
    ASSERT_FALSE(alphaWindow.empty());
    ASSERT_TRUE(test::pressKeys("ctrl+w"));
    ASSERT_TRUE(processEventsUntil([&] { return !otherWindowTitled("alpha\\*?", alphaWindow).empty(); }, 60))
        << "Ctrl+W did not ask\n"
        << test::fileText(log);

    // The second launch hands beta over and ends.
    ASSERT_NO_FATAL_FAILURE(launch(beta, home / "second.log"));
    EXPECT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60));
    log = runningLog;
    ASSERT_TRUE(logSays("Opened " + beta.string())) << test::fileText(log);
    ASSERT_TRUE(waitForWindow("beta", 60)) << test::fileText(log);
    // The question answers Escape with Cancel: alpha stays, with its edit.
    ASSERT_TRUE(test::pressKeys("Escape"));
    EXPECT_TRUE(processEventsUntil([&] { return otherWindowTitled("alpha\\*?", alphaWindow).empty(); }, 30))
        << "the Escape did not reach the question";
    EXPECT_TRUE(test::windowShown("alpha\\*"));
    EXPECT_TRUE(test::windowShown("beta"));
    ASSERT_EQ(running.state(), QProcess::Running) << test::fileText(log);

    // As a user ends: both close, alpha's edit let go, and the program quits from its record window.
    ASSERT_TRUE(bringToFront("alpha"));
    ASSERT_TRUE(test::pressKeys("ctrl+w"));
    ASSERT_TRUE(answerQuestion("alpha\\*?", alphaWindow, "alt+d"));
    ASSERT_TRUE(bringToFront("beta"));
    ASSERT_TRUE(test::pressKeys("ctrl+w"));
    ASSERT_TRUE(activateWhenShown("Vistrel 3")) << test::fileText(log);
    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    EXPECT_TRUE(processEventsUntil([&] { return running.state() == QProcess::NotRunning; }, 60));
    EXPECT_EQ(running.exitCode(), 0) << test::fileText(log);
}

class RecordWindowCloseProgramTest : public ClosingProgramSession {
protected:
    // One close of the record window by the window manager; whether it went.
    bool closeRecordWindow() {
        const std::string record = waitForWindowId("Vistrel 3", 30);
        if (record.empty()) return false;
        return closeThroughWindowManager(record) &&
               processEventsUntil([] { return !test::windowShown("Vistrel 3"); }, 60);
    }
};

// With compositions open the record window is one way back among others (Ctrl+1, the Window
// menu): closing it only hides it, asking nothing and closing no composition. The program quits
// by itself only when its last window, the record window, closes.
TEST_F(RecordWindowCloseProgramTest, ClosedBesideCompositionsItOnlyHidesAndClosedLastItQuits) {
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());
    ASSERT_NO_FATAL_FAILURE(deleteEverythingIn("beta"));
    const std::string betaWindow = test::shownWindowId("beta\\*");
    ASSERT_FALSE(betaWindow.empty());
    ASSERT_TRUE(bringToFront("alpha"));
    pressKeys("ctrl+1");
    ASSERT_TRUE(closeRecordWindow()) << "the record window did not close\n" << test::fileText(log);
    // Back again: by now a quit would have asked about beta and closed alpha.
    ASSERT_TRUE(bringToFront("alpha")) << "alpha was closed\n" << test::fileText(log);
    pressKeys("ctrl+1");
    ASSERT_TRUE(waitForWindow("Vistrel 3", 30)) << test::fileText(log);
    ASSERT_EQ(program().state(), QProcess::Running) << test::fileText(log);
    EXPECT_TRUE(otherWindowTitled("beta", betaWindow).empty()) << "closing the record window asked";
    EXPECT_TRUE(test::windowShown("beta\\*"));
    ASSERT_TRUE(closeRecordWindow());

    // The compositions closed, the record window comes back; closed, it was the last window.
    ASSERT_TRUE(bringToFront("alpha"));
    pressKeys("ctrl+w");
    ASSERT_TRUE(processEventsUntil([] { return !test::windowShown("alpha"); }, 30)) << test::fileText(log);
    ASSERT_TRUE(bringToFront("beta"));
    pressKeys("ctrl+w");
    ASSERT_TRUE(answerQuestion("beta", betaWindow, "alt+d"));
    ASSERT_TRUE(waitForWindow("Vistrel 3", 30)) << "no window was left\n" << test::fileText(log);
    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(closeRecordWindow());
    EXPECT_TRUE(exitedCleanly());
    EXPECT_NE(test::documentSummary(beta).find("objects 1"), std::string::npos) << "beta was written";
}

} // namespace
