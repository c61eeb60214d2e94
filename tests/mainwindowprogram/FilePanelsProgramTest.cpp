// The file panels of the real program remove nothing: in each (Open, Save As, Import Media, the
// movie export's and the preferences' library folder chooser), Delete on a folder row and "y", as
// a person answers Qt's question, leave the folder and what it holds where it was, and nothing goes
// to the trash either; Escape then closes the panel and the program quits cleanly.
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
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
    // Where the panel starts: the program's working folder, else its library folder.
    bool inLibrary;
};

class FilePanelsProgramTest : public test::ProgramSession {};

TEST_F(FilePanelsProgramTest, DeleteAndYesOnAFolderRowLeaveTheFolderInEveryPanel) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "alpha.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 2, 5, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, composition));
    // Panels without a folder of their own start in the working folder; the library's chooser in
    // the library. Each case puts a folder there whose name no other entry begins with.
    const fs::path working = home / "panels";
    fs::create_directories(working);
    fs::create_directories(library);
    const fs::path testFolder = fs::current_path();
    fs::current_path(working);
    launch(composition);
    fs::current_path(testFolder);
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
        const fs::path folder = (c.inLibrary ? library : working) / "Keep";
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
        pressKeys("Escape");
        EXPECT_TRUE(processEventsUntil([&] { return !test::windowShown(c.title); }, 30)) << "the panel stays";
    }
    // Nothing was chosen: no composition saved, no movie written.
    EXPECT_FALSE(fs::exists(working / "Keep.vistrelcomposition"));
    EXPECT_FALSE(fs::exists(working / "alpha.m4v"));

    // Ctrl+Q closes the preferences with the rest.
    ASSERT_TRUE(bringToFront("alpha"));
    EXPECT_TRUE(desktopReleased());
    pressKeys("ctrl+q");
    ASSERT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60))
        << test::fileText(log);
    EXPECT_EQ(program().exitCode(), 0) << test::fileText(log);
}

} // namespace
