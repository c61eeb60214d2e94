// The keys another program takes stay with it: while each kind of modal window of ours shows (a
// close or quit question, the Save As panel, the export's sheet, panel and progress, an alert),
// another program takes the keys in every way programs do, and what the user types next reaches
// that program and answers nothing of ours. Once the user is back, the modal window has the keys
// again and answers as before. A question that comes while the user works elsewhere waits with
// its window, asking for attention. Checked by what the other program received and what ours
// saved, exported and still shows.
#include "ClosingProgramSession.h"
#include "support/OtherProgram.h"
#include "support/WindowPing.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::ClosingProgramSession;
using vtl::test::KeysTaken;
using vtl::test::OtherProgram;
using vtl::testing::processEventsUntil;

namespace {

enum class ModalKind {
    CloseQuestion,
    QuitQuestion,
    SaveAsPanel,
    ExportSheet,
    ExportPanel,
    Alert,
    ProgressSheet
};

struct ModalCase {
    ModalKind kind;
    const char* name;
    // The title of the modal window.
    const char* title;
    // What the user types into the other program: what would answer ours, had it the keys.
    const char* typed;
    int typedKeys;
};

const ModalCase modalCases[] = {
    {ModalKind::CloseQuestion, "CloseQuestion", "alpha", "d Return", 2},
    {ModalKind::QuitQuestion, "QuitQuestion", "alpha", "d Return", 2},
    {ModalKind::SaveAsPanel, "SaveAsPanel", "Save As…", "l s Return", 3},
    {ModalKind::ExportSheet, "ExportSheet", "Export Movie", "Return", 1},
    {ModalKind::ExportPanel, "ExportPanel", "Export Movie As", "x Return", 2},
    {ModalKind::Alert, "Alert", "\"missing.vistrelcomposition\" cannot be opened\\.", "Return", 1},
    {ModalKind::ProgressSheet, "ProgressSheet", "Exporting", "Escape Return", 2},
};

class OtherProgramsKeysSession : public ClosingProgramSession {
protected:
    // alpha, edited and unsaved, open alone; its export (when the case exports) runs for hours.
    void openEditedAlpha(bool longExport) {
        const fs::path recording = home / "clip.vistrelRecord";
        alpha = home / "alpha.vistrelcomposition";
        ASSERT_TRUE(test::makeSyntheticRecording(recording, 2, 10, "320x240"));
        ASSERT_TRUE(
            test::makeComposition(recording, alpha, longExport ? "--add-snippet text_0 --time 36000" : ""));
        ASSERT_NO_FATAL_FAILURE(launch(alpha));
        ASSERT_TRUE(windowOpened(alpha, "alpha"));
        // Everything pasted over itself: an edit that leaves something to export.
        pressKeys("ctrl+a ctrl+c ctrl+v");
        ASSERT_TRUE(waitForWindow("alpha\\*", 30)) << "the edit did not mark the window";
        saved = test::fileText(alpha / "composition");
    }

    // Brings up the case's modal window with the keys, as the user does; its id.
    std::string showModal(const ModalCase& c) {
        switch (c.kind) {
        case ModalKind::CloseQuestion:
            pressKeys("ctrl+w");
            break;
        case ModalKind::QuitQuestion:
            pressKeys("ctrl+q");
            break;
        case ModalKind::SaveAsPanel:
            pressKeys("ctrl+shift+s");
            break;
        case ModalKind::ExportSheet:
            pressKeys("ctrl+e");
            break;
        case ModalKind::ExportPanel:
            pressKeys("ctrl+e");
            if (questionWithTheKeys("Export Movie", window).empty()) return {};
            pressKeys("Return");
            break;
        case ModalKind::Alert: {
            // A second start hands over a composition that is not there: the program says so.
            QProcess second;
            second.setProcessEnvironment(programEnvironment());
            second.start(VISTREL_APP_PATH,
                         {QString::fromStdString((home / "missing.vistrelcomposition").string())});
            second.waitForFinished(60000);
            break;
        }
        case ModalKind::ProgressSheet:
            // Each window is typed into once it has the keys, as the user sees its caret: on a busy
            // machine the program gives them to a window a while after it shows.
            pressKeys("ctrl+e");
            if (questionWithTheKeys("Export Movie", window).empty()) return {};
            pressKeys("Return");
            if (questionWithTheKeys("Export Movie As", window).empty()) return {};
            pressKeys("ctrl+a");
            test::runXdotool("type --delay 30 '" + movie().string() + "'");
            pressKeys("Return");
            break;
        }
        std::string modal;
        processEventsUntil(
            [&] {
                modal = test::otherWindowTitled(c.title, window);
                return !modal.empty() && activeWindow() == modal;
            },
            60);
        return !modal.empty() && activeWindow() == modal ? modal : std::string();
    }

    fs::path movie() const { return home / "film.m4v"; }

    // The program has dealt with everything the X server told it so far (twice: what it posted to
    // itself while dealing with it has run too).
    bool programSettled() {
        return test::windowAnswersPing(windowXid(), 30) && test::windowAnswersPing(windowXid(), 30);
    }

    // Nothing of ours acted on the keys: the modal window still shows, nothing was written, no
    // window came or went.
    void expectNothingActed(const ModalCase& c, const std::string& modal) {
        EXPECT_EQ(test::otherWindowTitled(c.title, window), modal) << "the modal window went\n"
                                                                   << test::fileText(log);
        // An export puts its progress in front of the title.
        EXPECT_TRUE(test::windowShown(".*alpha\\*")) << "the composition closed\n" << test::fileText(log);
        EXPECT_EQ(test::fileText(alpha / "composition"), saved) << "the composition was written";
        EXPECT_FALSE(fs::exists(home / "ls.vistrelcomposition")) << "the Save As panel saved";
        EXPECT_FALSE(fs::exists(home / "x.m4v")) << "the export panel exported";
        if (c.kind == ModalKind::ExportSheet) {
            EXPECT_FALSE(test::windowShown("Export Movie As"));
        }
        if (c.kind == ModalKind::ProgressSheet) {
            EXPECT_TRUE(test::otherWindowTitled("Exporting", modal).empty()) << "the export asked to stop";
        }
    }

    std::string saved;
};

class OtherProgramsKeysProgramTest : public OtherProgramsKeysSession,
                                     public ::testing::WithParamInterface<ModalCase> {};

TEST_P(OtherProgramsKeysProgramTest, KeysTypedIntoAnotherProgramReachItAndAnswerNothingOfOurs) {
    const ModalCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openEditedAlpha(c.kind == ModalKind::ProgressSheet));
    const std::string modal = showModal(c);
    ASSERT_FALSE(modal.empty()) << "the modal window did not show with the keys (" << shownWindows() << ")\n"
                                << test::fileText(log);

    for (const KeysTaken way : test::everyWayKeysAreTaken) {
        SCOPED_TRACE(test::nameOf(way));
        OtherProgram other(way);
        ASSERT_TRUE(other.takeTheKeys());
        ASSERT_TRUE(programSettled()) << "the program did not answer";
        EXPECT_TRUE(other.hasTheKeys())
            << "the program took the keys back: " << other.keysHolder() << " has them";
        ASSERT_TRUE(test::pressKeys(c.typed));
        EXPECT_TRUE(other.receivedKeys(c.typedKeys)) << "the keys did not reach the other program";
        ASSERT_TRUE(programSettled()) << "the program did not answer";
        expectNothingActed(c, modal);
        other.letGo();
        // The user comes back by the task bar: the modal window has the keys again. One request,
        // waited for: a second one still on its way would take the keys from the next way's program.
        ASSERT_TRUE(test::runXdotool("windowactivate --sync " + modal))
            << "the modal window did not take the keys back";
        EXPECT_EQ(activeWindow(), modal);
    }

    // The user answers, as before: Escape lets each modal window go (the progress sheet asks whether
    // to stop, which Stop Export answers), and the program quits without saving.
    ASSERT_TRUE(test::pressKeys("Escape"));
    if (c.kind == ModalKind::ProgressSheet) {
        ASSERT_TRUE(answerQuestion("Exporting", modal, "alt+s"));
    }
    ASSERT_TRUE(processEventsUntil([&] { return test::otherWindowTitled(c.title, window).empty(); }, 60))
        << test::fileText(log);
    // The export's panel goes back to its settings sheet, or to nothing.
    if (test::windowShown("Export Movie")) {
        ASSERT_TRUE(answerQuestion("Export Movie", window, "Escape"));
    }
    EXPECT_EQ(test::fileText(alpha / "composition"), saved);
    ASSERT_EQ(program().state(), QProcess::Running) << test::fileText(log);
    ASSERT_TRUE(bringToFront("alpha"));
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    ASSERT_TRUE(answerQuestion("alpha", window, "alt+d"));
    EXPECT_TRUE(exitedCleanly());
}

INSTANTIATE_TEST_SUITE_P(Modals, OtherProgramsKeysProgramTest, ::testing::ValuesIn(modalCases),
                         [](const ::testing::TestParamInfo<ModalCase>& info) { return info.param.name; });

// A close asked while the user works in another program (its task bar's menu, say), framed or not:
// the question shows with its window and asks for attention; the keys stay where the user is.
class ElsewhereProgramTest : public OtherProgramsKeysSession,
                             public ::testing::WithParamInterface<KeysTaken> {};

TEST_P(ElsewhereProgramTest, AQuestionAskedWhileTheUserIsElsewhereAsksForAttention) {
    ASSERT_NO_FATAL_FAILURE(openEditedAlpha(false));
    OtherProgram other(GetParam());
    ASSERT_TRUE(other.takeTheKeys());
    // The user works there a while before the close.
    ASSERT_TRUE(programSettled());
    ASSERT_TRUE(test::closeThroughWindowManager(window));
    std::string question;
    ASSERT_TRUE(processEventsUntil(
        [&] { return !(question = test::otherWindowTitled("alpha", window)).empty(); }, 60))
        << test::fileText(log);
    ASSERT_TRUE(programSettled());
    EXPECT_TRUE(other.hasTheKeys()) << "the question took the keys";
    EXPECT_TRUE(processEventsUntil([&] { return test::windowDemandsAttention(windowXid()); }, 30))
        << "the window did not ask for attention";
    ASSERT_TRUE(test::pressKeys("d"));
    EXPECT_TRUE(other.receivedKeys(1));
    ASSERT_TRUE(programSettled());
    EXPECT_TRUE(test::windowShown("alpha\\*")) << "a key typed elsewhere answered the question";

    // Back by the task bar: the question has the keys and answers.
    other.letGo();
    ASSERT_TRUE(answerQuestion("alpha", window, "Escape"));
    ASSERT_TRUE(bringToFront("alpha"));
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    ASSERT_TRUE(answerQuestion("alpha", window, "alt+d"));
    EXPECT_TRUE(exitedCleanly());
}

INSTANTIATE_TEST_SUITE_P(Ways, ElsewhereProgramTest,
                         ::testing::Values(KeysTaken::ActivatedByTheManager,
                                           KeysTaken::UnframedFocusingItself),
                         [](const ::testing::TestParamInfo<KeysTaken>& info) {
                             return test::nameOf(info.param);
                         });

} // namespace
