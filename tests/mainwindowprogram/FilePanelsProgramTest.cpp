// The file panels of the real program. They remove and rename nothing: in each (Open, Save As,
// Import Media, the movie export's and the preferences' library folder chooser), Delete on a folder
// row and "y", as a person answers Qt's question, leave the folder and what it holds where it was,
// and nothing goes to the trash either; F2 and a name typed leave the folder's name; Escape then
// closes the panel and the program quits cleanly. The open panel, which Ctrl+O shows in every
// window (the record window's too), opens a composition or recording package as one document: Return
// on its row opens it, a path typed into it shows the folder holding it with it chosen, and a plain
// folder is gone into. A save panel starts beside the saved composition, else in the user's documents
// folder (a composition) or movies folder (a movie), never in the folder the program started in;
// a movie's name in a folder that is not there is told on the panel, which stays for the next name.
// What the panels saved is read back.
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsUntil;

namespace {

struct PanelCase {
    const char* name;
    // Pressed in the composition window: the panel shows, titled `title`.
    std::vector<std::string> opening;
    const char* title;
    // Where the panel starts: the home folder, else the library folder.
    bool inLibrary;
};

class FilePanelsSession : public test::ProgramSession {
protected:
    using ProgramSession::ProgramSession;

    // The window that has the keys.
    static std::string activeWindow() {
        const std::string active = test::commandOutput("xdotool getactivewindow 2>/dev/null");
        return active.substr(0, active.find('\n'));
    }

    // The keys of each step, each but the last showing a window or menu of its own first, then
    // the panel titled `title` shows and has the keys: its id.
    std::string openPanel(const std::vector<std::string>& steps, const std::string& title) {
        std::string before;
        for (std::size_t step = 0; step < steps.size(); ++step) {
            before = activeWindow();
            const std::size_t popups = shownPopups().size();
            pressKeys(steps[step]);
            if (step + 1 == steps.size()) break;
            EXPECT_TRUE(processEventsUntil(
                [&] {
                    const std::string active = activeWindow();
                    return (!active.empty() && active != before) || shownPopups().size() > popups;
                },
                30))
                << steps[step] << " showed nothing\n"
                << test::fileText(log);
        }
        std::string panel;
        EXPECT_TRUE(processEventsUntil(
            [&] {
                panel = activeWindow();
                return !panel.empty() && panel != before &&
                       test::commandOutput("xdotool getwindowname " + panel) == title + "\n";
            },
            30))
            << "no panel '" << title << "'\n"
            << test::fileText(log);
        return panel;
    }

    // The name field, which has the keys as a panel opens, made to hold `name`.
    void typeName(const std::string& name) {
        ASSERT_TRUE(test::runXdotool(test::keyPressWords("ctrl+a") + " type --delay 20 '" + name + "'"));
    }

    // Return on the name typed in `panel`: the refusal told over it, which Return then closes,
    // leaving the panel with the keys.
    void expectRefusalOn(const std::string& panel, const std::string& title) {
        pressKeys("Return");
        std::string refusal;
        ASSERT_TRUE(processEventsUntil(
            [&] {
                refusal = activeWindow();
                return !refusal.empty() && refusal != panel && refusal != window;
            },
            30))
            << "the name was taken\n"
            << test::fileText(log);
        EXPECT_EQ(test::commandOutput("xdotool getwindowname " + refusal), title + "\n");
        pressKeys("Return");
        ASSERT_TRUE(processEventsUntil([&] { return activeWindow() == panel; }, 30)) << "the panel went";
    }

    // Return on the movie's name typed in its panel: the movie is written, and the message that
    // says so closed.
    ::testing::AssertionResult exportedTo(const fs::path& movie) {
        pressKeys("Return");
        const std::string done = "The movie has been exported\\.";
        if (!processEventsUntil([&] { return test::windowShown(done); }, 120))
            return ::testing::AssertionFailure() << movie << " was not exported\n" << test::fileText(log);
        activateWhenShown(done);
        pressKeys("Return");
        const std::string streams = test::commandOutput(
            "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + movie.string() + "' 2>&1");
        if (streams.find("video") == std::string::npos)
            return ::testing::AssertionFailure() << movie << " holds no movie: " << streams;
        return ::testing::AssertionSuccess();
    }

    // Ctrl+Q, with a question about an untitled composition's changes answered Don't Save: the
    // program ends with status 0.
    void quitWithoutSaving() {
        const std::vector<std::string> untitled = test::shownWindowIds("Untitled\\*?");
        pressKeys("ctrl+q");
        processEventsUntil(
            [&] {
                if (program().state() == QProcess::NotRunning) return true;
                for (const std::string& id : test::shownWindowIds("Untitled\\*?"))
                    if (std::find(untitled.begin(), untitled.end(), id) == untitled.end() &&
                        test::runXdotool("windowactivate --sync " + id))
                        test::pressKeys("alt+d");
                return false;
            },
            60);
        ASSERT_EQ(program().state(), QProcess::NotRunning) << test::fileText(log);
        EXPECT_EQ(program().exitCode(), 0) << test::fileText(log);
    }
};

// Suites of their own, which run beside each other.
class FilePanelsProgramTest : public FilePanelsSession {};
class OpenPanelProgramTest : public FilePanelsSession {};
class SavePanelsProgramTest : public FilePanelsSession {
protected:
    SavePanelsProgramTest()
        : FilePanelsSession({"ffprobe"}) {}
};

TEST_F(FilePanelsProgramTest, DeleteAndYesOrARenameOnAFolderRowLeaveTheFolderInEveryPanel) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "alpha.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 2, 5, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, composition));
    // The panels start beside the composition (the home here, which has no documents folder), Import
    // Media where the last one was, and the library's chooser in the library; never in the folder
    // the program started in. Each case puts a folder there whose name no other entry begins with.
    workingFolder = home / "started";
    fs::create_directories(workingFolder);
    fs::create_directories(library);
    launch(composition);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(windowOpened(composition, "alpha"));

    const PanelCase cases[] = {
        {"Open", {"ctrl+o"}, "Open", false},
        {"Save As", {"ctrl+shift+s"}, "Save As…", false},
        {"Import Media", {"ctrl+shift+i"}, "Import Media…", false},
        {"Export", {"ctrl+e", "Return"}, "Export Movie As", false},
        {"Library folder", {"ctrl+comma", "space"}, "Choose", true},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = (c.inLibrary ? library : home) / "Keep";
        fs::create_directories(folder);
        std::ofstream(folder / "inside.txt") << "kept";
        ASSERT_TRUE(bringToFront("alpha"));
        for (const std::string& keys : c.opening) {
            const std::string before = test::commandOutput("xdotool getactivewindow");
            pressKeys(keys);
            // Each key but the last opens a window of its own first (a sheet, the preferences).
            ASSERT_TRUE(processEventsUntil(
                [&] {
                    const std::string active = test::commandOutput("xdotool getactivewindow");
                    return !active.empty() && active != before;
                },
                30))
                << keys << " opened nothing\n"
                << test::fileText(log);
        }
        ASSERT_TRUE(waitForWindow(c.title, 30)) << test::fileText(log);
        ASSERT_TRUE(activateWhenShown(c.title));
        // The list takes the keys from the name field; a typed letter makes its row current.
        pressKeys("shift+Tab");
        ASSERT_TRUE(test::runXdotool("type --delay 80 K"));
        pressKeys("Delete");
        pressKeys("y");
        EXPECT_TRUE(fs::exists(folder / "inside.txt")) << folder;
        EXPECT_FALSE(fs::exists(home / ".local/share/Trash/files/Keep"));
        // F2, a name and Tab, which would end a rename and keep it.
        pressKeys("F2");
        ASSERT_TRUE(test::runXdotool("type --delay 80 Gone"));
        pressKeys("Tab");
        EXPECT_TRUE(fs::exists(folder / "inside.txt")) << folder;
        EXPECT_FALSE(fs::exists(folder.parent_path() / "Gone"));
        pressKeys("Escape");
        EXPECT_TRUE(processEventsUntil([&] { return !test::windowShown(c.title); }, 30)) << "the panel stays";
    }
    // Nothing was chosen: no composition saved, no movie written, nothing where the program started.
    EXPECT_FALSE(fs::exists(home / "Keep.vistrelcomposition"));
    EXPECT_FALSE(fs::exists(home / "alpha.m4v"));
    EXPECT_TRUE(fs::is_empty(workingFolder));

    // Ctrl+Q closes the preferences with the rest.
    ASSERT_TRUE(bringToFront("alpha"));
    EXPECT_TRUE(desktopReleased());
    pressKeys("ctrl+q");
    ASSERT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60))
        << test::fileText(log);
    EXPECT_EQ(program().exitCode(), 0) << test::fileText(log);
}

TEST_F(OpenPanelProgramTest, TheOpenPanelOpensACompositionOrARecordingAsOneDocument) {
    const fs::path work = home / "work";
    const fs::path recording = work / "rec.vistrelRecord";
    const fs::path trial = work / "trial.vistrelcomposition";
    const fs::path alpha = home / "alpha.vistrelcomposition";
    fs::create_directories(work / "Plain");
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 2, 5, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, trial));
    ASSERT_TRUE(test::makeComposition(recording, alpha));
    launch(alpha);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(windowOpened(alpha, "alpha"));

    // A path typed into the package: the panel stays, showing the folder that holds it with the
    // package chosen, which Return then opens.
    std::string panel = openPanel({"ctrl+o"}, "Open");
    ASSERT_FALSE(panel.empty());
    ASSERT_NO_FATAL_FAILURE(typeName((trial / "media").string()));
    pressKeys("Return");
    EXPECT_EQ(activeWindow(), panel) << "the panel went\n" << test::fileText(log);
    pressKeys("Return");
    ASSERT_TRUE(windowOpened(trial, "trial"));

    // The panel starts where that came from: Return on the recording's row opens it, as an untitled
    // composition.
    panel = openPanel({"ctrl+o"}, "Open");
    ASSERT_FALSE(panel.empty());
    pressKeys("shift+Tab");
    ASSERT_TRUE(test::runXdotool("type --delay 80 r"));
    pressKeys("Return");
    EXPECT_TRUE(logSays("Opened " + recording.string() + ".")) << test::fileText(log);
    EXPECT_TRUE(waitForWindow("Untitled\\*?", 30)) << test::fileText(log);

    // A plain folder is gone into.
    ASSERT_TRUE(bringToFront("trial"));
    panel = openPanel({"ctrl+o"}, "Open");
    ASSERT_FALSE(panel.empty());
    pressKeys("shift+Tab");
    ASSERT_TRUE(test::runXdotool("type --delay 80 P"));
    pressKeys("Return");
    EXPECT_EQ(activeWindow(), panel) << "the panel went\n" << test::fileText(log);
    pressKeys("Escape");
    EXPECT_TRUE(processEventsUntil([&] { return !test::windowShown("Open"); }, 30)) << "the panel stays";
    EXPECT_EQ(test::fileText(log).find("Cannot open"), std::string::npos) << test::fileText(log);

    ASSERT_TRUE(bringToFront("trial"));
    EXPECT_TRUE(desktopReleased());
    ASSERT_NO_FATAL_FAILURE(quitWithoutSaving());
}

TEST_F(OpenPanelProgramTest, CtrlOAndFileOpenInTheRecordWindowOpenAComposition) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path alpha = home / "alpha.vistrelcomposition";
    const fs::path beta = home / "beta.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 2, 5, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, alpha));
    ASSERT_TRUE(test::makeComposition(recording, beta));
    ASSERT_NO_FATAL_FAILURE(launchWithRecordWindow());
    window = test::shownWindowId("Vistrel 3");

    ASSERT_TRUE(activateWhenShown("Vistrel 3"));
    ASSERT_FALSE(openPanel({"ctrl+o"}, "Open").empty());
    ASSERT_NO_FATAL_FAILURE(typeName(alpha.string()));
    pressKeys("Return");
    ASSERT_TRUE(windowOpened(alpha, "alpha"));

    // The File menu's second item, after New Composition, once Window > Record Window has brought
    // back the record window, which an open composition hides.
    pressKeys("ctrl+1");
    ASSERT_TRUE(activateWhenShown("Vistrel 3"));
    ASSERT_FALSE(openPanel({"alt+f", "Down Return"}, "Open").empty());
    ASSERT_NO_FATAL_FAILURE(typeName(beta.string()));
    pressKeys("Return");
    ASSERT_TRUE(windowOpened(beta, "beta"));

    EXPECT_TRUE(desktopReleased());
    ASSERT_NO_FATAL_FAILURE(quitWithoutSaving());
}

TEST_F(SavePanelsProgramTest, ASavePanelStartsBesideTheCompositionElseInTheUsersFolderForWhatItSaves) {
    const fs::path work = home / "work";
    const fs::path recording = work / "rec.vistrelRecord";
    const fs::path alpha = work / "alpha.vistrelcomposition";
    const fs::path documents = home / "Documents";
    const fs::path movies = home / "Videos";
    fs::create_directories(work);
    fs::create_directories(documents);
    fs::create_directories(movies);
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 2, 5, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, alpha));
    workingFolder = home / "started";
    fs::create_directories(workingFolder);
    // The composition, and an untitled one made of the recording.
    ASSERT_NO_FATAL_FAILURE(launch(
        QStringList{QString::fromStdString(alpha.string()), QString::fromStdString(recording.string())}));
    ASSERT_TRUE(logSays("Opened " + recording.string() + ".")) << test::fileText(log);
    ASSERT_TRUE(windowOpened(alpha, "alpha"));

    // Beside the composition saved: Save As, then a movie, after a name in a folder that is not
    // there was told on the movie's panel.
    ASSERT_TRUE(bringToFront("alpha"));
    ASSERT_FALSE(openPanel({"ctrl+shift+s"}, "Save As…").empty());
    ASSERT_NO_FATAL_FAILURE(typeName("copy"));
    pressKeys("Return");
    EXPECT_TRUE(logSays("Saved " + (work / "copy.vistrelcomposition").string() + ".")) << test::fileText(log);
    EXPECT_FALSE(test::listedObjectsOf(test::documentSummary(work / "copy.vistrelcomposition")).empty());
    ASSERT_TRUE(bringToFront("copy"));
    const std::string panel = openPanel({"ctrl+e", "Return"}, "Export Movie As");
    ASSERT_FALSE(panel.empty());
    ASSERT_NO_FATAL_FAILURE(typeName((home / "missing" / "copy").string()));
    ASSERT_NO_FATAL_FAILURE(expectRefusalOn(panel, "Export Movie As"));
    ASSERT_NO_FATAL_FAILURE(typeName("copy"));
    EXPECT_TRUE(exportedTo(work / "copy.m4v"));
    EXPECT_FALSE(fs::exists(home / "missing"));

    // The untitled one: its movie in the movies folder, its Save As in the documents folder.
    ASSERT_TRUE(bringToFront("Untitled"));
    ASSERT_FALSE(openPanel({"ctrl+e", "Return"}, "Export Movie As").empty());
    ASSERT_NO_FATAL_FAILURE(typeName("fresh"));
    EXPECT_TRUE(exportedTo(movies / "fresh.m4v"));
    ASSERT_TRUE(bringToFront("Untitled"));
    ASSERT_FALSE(openPanel({"ctrl+shift+s"}, "Save As…").empty());
    ASSERT_NO_FATAL_FAILURE(typeName("fresh"));
    pressKeys("Return");
    EXPECT_TRUE(logSays("Saved " + (documents / "fresh.vistrelcomposition").string() + "."))
        << test::fileText(log);
    EXPECT_FALSE(
        test::listedObjectsOf(test::documentSummary(documents / "fresh.vistrelcomposition")).empty());
    EXPECT_TRUE(fs::is_empty(workingFolder));

    ASSERT_TRUE(bringToFront("fresh"));
    EXPECT_TRUE(desktopReleased());
    ASSERT_NO_FATAL_FAILURE(quitWithoutSaving());
}

} // namespace
