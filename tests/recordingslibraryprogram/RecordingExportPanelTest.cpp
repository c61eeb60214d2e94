// The record window's Export of a recording in the real program: the panel starts in the user's
// movies folder, not in the folder the program started in; Return on the name the panel proposes
// exports the movie under that name with the panel's type; a name no movie can have, or one in a
// folder that is not there, is told on the panel, which stays open with what was typed, and the
// next name exports. Delete and "y" on a folder row of the panel leave the folder, and F2 with a
// name typed leaves its name.
#include "RecordingsLibrarySession.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::test::commandOutput;
using vtl::test::fileText;
using vtl::test::runXdotool;
using vtl::testing::processEventsUntil;

constexpr const char* panelTitle = "Export Movie As";

class RecordingExportPanelTest : public test::RecordingsLibrarySession {
protected:
    RecordingExportPanelTest()
        : RecordingsLibrarySession({"ffprobe"}) {}

    // The streams of the movie as ffprobe reads them ("h264,video" a line).
    static std::string streamsOf(const fs::path& movie) {
        return commandOutput("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" +
                             movie.string() + "' 2>&1");
    }

    // The window that has the keys.
    static std::string activeWindow() {
        const std::string active = commandOutput("xdotool getactivewindow 2>/dev/null");
        return active.substr(0, active.find('\n'));
    }

    // The tile's Export, then the panel, which takes the keys from the record window: `panel`.
    void openExportPanel(int tile) {
        clickTile(tile, "click 3");
        ASSERT_TRUE(waitForPopup()) << "no menu\n" << fileText(log);
        ASSERT_TRUE(vtl::test::pressKeys("Down Down Return"));
        ASSERT_TRUE(processEventsUntil(
            [&] {
                panel = activeWindow();
                return !panel.empty() && panel != window;
            },
            30))
            << "no save panel\n"
            << fileText(log);
    }

    // Exported once the file is there and no progress sheet shows.
    bool exported(const fs::path& movie) {
        return processEventsUntil([&] { return fs::exists(movie) && !test::windowShown("Exporting"); }, 120);
    }

    // The program started in `folder`, with its record window's tiles shown.
    void launchIn(const fs::path& folder) {
        workingFolder = folder;
        const int height = openExpandedRecordWindow();
        ASSERT_GT(height, 0);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(tilesShown({0})) << fileText(log);
    }

    void quit() {
        ASSERT_TRUE(activateWhenShown("Vistrel 3"));
        EXPECT_TRUE(desktopReleased());
        ASSERT_TRUE(vtl::test::pressKeys("ctrl+q"));
        ASSERT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60));
        EXPECT_EQ(program().exitCode(), 0) << fileText(log);
    }

    std::string panel;
};

// Two launches, one export each: a tile's menu after an export is another matter.
TEST_F(RecordingExportPanelTest, TheProposedNameExportsWithTheTypesExtensionAndARefusedNameKeepsThePanel) {
    test::writeSmallLibraryPackage(library / "rec30.vistrelRecord");
    // The panel starts in the movies folder (the library's, here), which holds a folder with a
    // file; the program starts elsewhere.
    const fs::path movies = home / "Videos";
    const fs::path started = home / "started";
    fs::create_directories(movies / "Keep");
    fs::create_directories(started);
    std::ofstream(movies / "Keep" / "inside.txt") << "kept";

    // Return on what the panel proposes.
    ASSERT_NO_FATAL_FAILURE(launchIn(started));
    ASSERT_NO_FATAL_FAILURE(openExportPanel(0));
    ASSERT_TRUE(vtl::test::pressKeys("Return"));
    const fs::path movie = movies / "rec30.m4v";
    ASSERT_TRUE(exported(movie)) << fileText(log);
    EXPECT_NE(streamsOf(movie).find("h264,video"), std::string::npos) << streamsOf(movie);
    ASSERT_NO_FATAL_FAILURE(quit());

    // Delete and "y" on the folder row, where the list has the keys, then F2, a name and Tab; then
    // a name in a folder that is not there and a name too long for a file once its extension is
    // added: each told on the panel, which stays for the next name.
    ASSERT_NO_FATAL_FAILURE(launchIn(started));
    ASSERT_NO_FATAL_FAILURE(openExportPanel(0));
    ASSERT_TRUE(vtl::test::pressKeys("shift+Tab"));
    ASSERT_TRUE(runXdotool("type --delay 80 K"));
    ASSERT_TRUE(vtl::test::pressKeys("Delete"));
    ASSERT_TRUE(vtl::test::pressKeys("y"));
    EXPECT_TRUE(fs::exists(movies / "Keep" / "inside.txt"));
    EXPECT_FALSE(fs::exists(home / ".local/share/Trash/files/Keep"));
    ASSERT_EQ(activeWindow(), panel) << "the panel asked something";
    // Tab would end a rename and keep it; here it takes the keys to the name field.
    ASSERT_TRUE(vtl::test::pressKeys("F2"));
    ASSERT_TRUE(runXdotool("type --delay 80 Gone"));
    ASSERT_TRUE(vtl::test::pressKeys("Tab"));
    EXPECT_TRUE(fs::exists(movies / "Keep" / "inside.txt"));
    EXPECT_FALSE(fs::exists(movies / "Gone"));
    const std::string longName(252, 'n');
    for (const std::string& refused : {(home / "missing" / "movie").string(), longName}) {
        SCOPED_TRACE(refused.substr(0, 40));
        ASSERT_TRUE(runXdotool(vtl::test::keyPressWords("ctrl+a") + " type --delay 5 '" + refused + "'"));
        ASSERT_TRUE(vtl::test::pressKeys("Return"));
        std::string refusal;
        ASSERT_TRUE(processEventsUntil(
            [&] {
                refusal = activeWindow();
                return !refusal.empty() && refusal != panel && refusal != window;
            },
            30))
            << "no refusal on the panel\n"
            << fileText(log);
        EXPECT_EQ(commandOutput("xdotool getwindowname " + refusal), std::string(panelTitle) + "\n");
        ASSERT_TRUE(vtl::test::pressKeys("Return"));
        ASSERT_TRUE(processEventsUntil([&] { return activeWindow() == panel; }, 30)) << "the panel went";
    }
    EXPECT_FALSE(fs::exists(home / "missing"));
    ASSERT_TRUE(runXdotool(vtl::test::keyPressWords("ctrl+a") + " type --delay 20 second"));
    ASSERT_TRUE(vtl::test::pressKeys("Return"));
    ASSERT_TRUE(exported(movies / "second.m4v")) << fileText(log);
    EXPECT_NE(streamsOf(movies / "second.m4v").find("h264,video"), std::string::npos);
    // Nothing else was written, under the refused name or without an extension.
    std::set<std::string> written;
    for (const fs::directory_entry& entry : fs::directory_iterator(movies))
        written.insert(entry.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"Keep", "Vistrel", "rec30.m4v", "second.m4v"}));
    EXPECT_TRUE(fs::is_empty(started));
    ASSERT_NO_FATAL_FAILURE(quit());
}

} // namespace
} // namespace vtl
