// The recordings list in the real program: a library of two packages opens the record window
// expanded with two tiles; a package moved in gets a tile and one moved out loses it; a double
// click makes a composition; Rename and Delete from a tile's menu rename on disk and move to the
// trash. After each end of a tile's export its preview and menu still open.
#include "RecordingsLibrarySession.h"
#include "recorder/synthetic/SyntheticRecording.h"

#include <QImage>
#include <QPoint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::test::commandOutput;
using vtl::test::fileText;
using vtl::test::runXdotool;
using vtl::testing::processEventsUntil;

namespace rwl = record_window_layout;

class RecordingsLibraryRoadTest : public test::RecordingsLibrarySession {
protected:
    // The window that has the keys.
    static std::string activeWindow() {
        const std::string active = commandOutput("xdotool getactivewindow 2>/dev/null");
        return active.substr(0, active.find('\n'));
    }

    // The tile's menu > Export… (its second item), then the save panel, which takes the keys from
    // the record window; answers the panel's window.
    std::string openExportPanel(int index) {
        clickTile(index, "click 3");
        EXPECT_TRUE(waitForPopup()) << "no menu";
        EXPECT_TRUE(vtl::test::pressKeys("Down Down Return"));
        std::string panel;
        EXPECT_TRUE(processEventsUntil(
            [&] {
                panel = activeWindow();
                return !panel.empty() && panel != window;
            },
            30))
            << "no save panel";
        return panel;
    }

    // The movie's path typed into the tile's save panel, and Return.
    void exportTile(int index, const fs::path& movie) {
        ASSERT_FALSE(openExportPanel(index).empty());
        ASSERT_TRUE(
            runXdotool(vtl::test::keyPressWords("ctrl+a") + " type --delay 20 '" + movie.string() + "'"));
        ASSERT_TRUE(vtl::test::pressKeys("Return"));
    }
};

TEST_F(RecordingsLibraryRoadTest, TilesFollowTheFolderAndTheirActionsReachTheDisk) {
    test::writeSmallLibraryPackage(library / "Alpha.vistrelRecord");
    test::writeSmallLibraryPackage(library / "Beta.vistrelRecord");
    test::writeSmallLibraryPackage(home / "outside" / "Gamma.vistrelRecord");
    const int height = openExpandedRecordWindow();
    ASSERT_FALSE(HasFatalFailure());
    const RecordWindowFrames frames = rwl::framesForBounds(Size{rwl::contentWidth, 600}, false);
    EXPECT_GE(height, frames.expandedHeight - rwl::titleBarHeight) << fileText(log);
    ASSERT_TRUE(tilesShown({0, 1})) << fileText(log);
    EXPECT_FALSE(tileShownAt(2));

    fs::rename(home / "outside" / "Gamma.vistrelRecord", library / "Gamma.vistrelRecord");
    EXPECT_TRUE(processEventsUntil([&] { return tileShownAt(2); }, 20)) << "a package moved in";
    fs::rename(library / "Gamma.vistrelRecord", home / "outside" / "Gamma.vistrelRecord");
    EXPECT_TRUE(processEventsUntil([&] { return !tileShownAt(2); }, 20)) << "a package moved out";

    // Rename from the menu: the last item; the rename popover takes the menu's place.
    clickTile(1, "click 3");
    std::optional<test::ShownTransientWindow> menu = waitForPopup();
    ASSERT_TRUE(menu) << "no menu";
    ASSERT_TRUE(vtl::test::pressKeys("Up Return"));
    ASSERT_TRUE(waitForPopup(menu->id)) << "no rename popover";
    ASSERT_TRUE(runXdotool(vtl::test::keyPressWords("ctrl+a") + " type --delay 20 Renamed"));
    ASSERT_TRUE(vtl::test::pressKeys("Return"));
    EXPECT_TRUE(processEventsUntil([&] { return fs::exists(library / "Renamed.vistrelRecord"); }, 10))
        << fileText(log);
    EXPECT_FALSE(fs::exists(library / "Beta.vistrelRecord"));
    ASSERT_TRUE(processEventsUntil([&] { return shownPopups().empty(); }, 30)) << "the popover stays";

    // Delete from the menu: the item before Rename, then the question's Delete button. The question
    // is a window of its own that takes the focus from the record window.
    const auto questionShown = [&] {
        const std::string active = commandOutput("xdotool getactivewindow");
        return !active.empty() && active.substr(0, active.find('\n')) != window;
    };
    const auto askToDelete = [&] {
        clickTile(0, "click 3");
        menu = waitForPopup();
        ASSERT_TRUE(menu) << "no menu";
        ASSERT_TRUE(vtl::test::pressKeys("Up Up Return"));
        ASSERT_TRUE(processEventsUntil(questionShown, 30)) << "no question";
    };
    const fs::path trashed = home / ".local/share/Trash/files/Alpha.vistrelRecord";
    // The default button keeps the recording; the other one moves it to the trash, which of the
    // two Tab reaches depends on the style's button order: kept, it is asked again. The Delete
    // button deletes before the question goes, so what the disk holds then is the answer.
    for (const char* keys : {"Tab space", "shift+Tab space"}) {
        ASSERT_NO_FATAL_FAILURE(askToDelete());
        ASSERT_TRUE(vtl::test::pressKeys(keys));
        ASSERT_TRUE(processEventsUntil([&] { return !questionShown(); }, 30)) << "the question stays";
        if (fs::exists(trashed)) break;
    }
    EXPECT_TRUE(fs::exists(trashed)) << fileText(log);
    EXPECT_FALSE(fs::exists(library / "Alpha.vistrelRecord"));
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/info/Alpha.vistrelRecord.trashinfo"));

    // A double click on what is left makes a composition (the record window then steps aside).
    clickTile(0, "click --repeat 2 --delay 80 1");
    EXPECT_TRUE(processEventsUntil([] { return runXdotool("search --onlyvisible --name 'Untitled'"); }, 30))
        << fileText(log);
}

// Each end of a tile's export (finished, stopped at its progress sheet, refused by its save panel)
// lets the exporter's composition go, or makes none. The tile's click (its preview popover) and
// its right click (its menu) then ask whether an unsaved composition uses the recording: both
// still open, and the program quits cleanly at the end.
TEST_F(RecordingsLibraryRoadTest, ATilesPreviewAndMenuOpenAfterEachEndOfItsExport) {
    test::writeSmallLibraryPackage(library / "Alpha.vistrelRecord");
    SyntheticRecordingSettings longer;
    longer.screen.width = 1280;
    longer.screen.height = 720;
    longer.framesPerSecond = 30;
    longer.seconds = 30;
    longer.encodeThreads = 2;
    fs::create_directories(library / "Long.vistrelRecord");
    ASSERT_TRUE(writeSyntheticRecording((library / "Long.vistrelRecord").string(), longer).ok());
    EXPECT_GT(openExpandedRecordWindow(), 0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(tilesShown({0, 1})) << fileText(log);

    // The export's alerts carry the record window's title.
    const auto alertShown = [] { return test::shownWindowIds("Vistrel 3").size() > 1; };
    const auto answerAlert = [&] {
        ASSERT_TRUE(processEventsUntil(alertShown, 60)) << "no alert\n" << fileText(log);
        ASSERT_TRUE(vtl::test::pressKeys("Return"));
        ASSERT_TRUE(processEventsUntil([&] { return !alertShown(); }, 30)) << "the alert stays";
    };
    const auto openAndClose = [&](int index, const char* press, const char* what) {
        clickTile(index, press);
        ASSERT_TRUE(waitForPopup()) << "no " << what << "\n" << fileText(log);
        ASSERT_TRUE(vtl::test::pressKeys("Escape"));
        ASSERT_TRUE(processEventsUntil([&] { return shownPopups().empty(); }, 30))
            << "the " << what << " stays";
    };
    const auto tileRoads = [&](int index) {
        ASSERT_TRUE(activateWhenShown("Vistrel 3"));
        ASSERT_NO_FATAL_FAILURE(openAndClose(index, "click 1", "preview popover"));
        ASSERT_NO_FATAL_FAILURE(openAndClose(index, "click 3", "menu"));
    };

    const fs::path finished = home / "alpha.m4v";
    ASSERT_NO_FATAL_FAILURE(exportTile(0, finished));
    ASSERT_TRUE(
        processEventsUntil([&] { return fs::exists(finished) && !test::windowShown("Exporting"); }, 120))
        << fileText(log);
    ASSERT_NO_FATAL_FAILURE(tileRoads(0));

    // Escape on the progress sheet asks; the question's Stop Export stops.
    const fs::path stopped = home / "long.m4v";
    ASSERT_NO_FATAL_FAILURE(exportTile(1, stopped));
    ASSERT_TRUE(activateWhenShown("Exporting")) << fileText(log);
    ASSERT_TRUE(vtl::test::pressKeys("Escape"));
    ASSERT_TRUE(processEventsUntil([] { return test::shownWindowIds("Exporting").size() == 2; }, 30))
        << "no question";
    ASSERT_TRUE(vtl::test::pressKeys("alt+s"));
    ASSERT_NO_FATAL_FAILURE(answerAlert());
    EXPECT_TRUE(processEventsUntil([] { return !test::windowShown("Exporting"); }, 30));
    EXPECT_FALSE(fs::exists(stopped));
    ASSERT_NO_FATAL_FAILURE(tileRoads(1));

    // A name too long for a file is refused on the panel, which then is cancelled.
    const std::string panel = openExportPanel(0);
    ASSERT_FALSE(panel.empty());
    ASSERT_TRUE(runXdotool(vtl::test::keyPressWords("ctrl+a") + " type --delay 5 " + std::string(252, 'n')));
    ASSERT_TRUE(vtl::test::pressKeys("Return"));
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const std::string active = activeWindow();
            return !active.empty() && active != panel && active != window;
        },
        30))
        << "no refusal on the panel\n"
        << fileText(log);
    ASSERT_TRUE(vtl::test::pressKeys("Return"));
    ASSERT_TRUE(processEventsUntil([&] { return activeWindow() == panel; }, 30)) << "the panel went";
    ASSERT_TRUE(vtl::test::pressKeys("Escape"));
    ASSERT_TRUE(processEventsUntil([&] { return activeWindow() == window; }, 30)) << "the panel stays";
    ASSERT_NO_FATAL_FAILURE(tileRoads(0));

    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+q"));
    ASSERT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60))
        << fileText(log);
    EXPECT_EQ(program().exitStatus(), QProcess::NormalExit) << fileText(log);
    EXPECT_EQ(program().exitCode(), 0) << fileText(log);
    EXPECT_EQ(fileText(log).find("Sanitizer"), std::string::npos) << fileText(log);
}

// A tile's Export: the save panel, then the movie written with its progress sheet. The program
// quits cleanly afterwards (the export's job kept itself alive through its own completion handler,
// which the leak check at the end reported), and a quit by SIGTERM during an export stops it and
// waits for it: no movie and no half-written file are left, and nothing of it leaks.
TEST_F(RecordingsLibraryRoadTest, ATileExportsItsRecordingAndAQuitDuringAnExportStopsIt) {
    test::writeSmallLibraryPackage(library / "Alpha.vistrelRecord");
    SyntheticRecordingSettings longer;
    longer.screen.width = 1280;
    longer.screen.height = 720;
    longer.framesPerSecond = 30;
    longer.seconds = 40;
    longer.encodeThreads = 2;
    fs::create_directories(library / "Long.vistrelRecord");
    ASSERT_TRUE(writeSyntheticRecording((library / "Long.vistrelRecord").string(), longer).ok());
    const auto openRecordWindow = [&] {
        EXPECT_GT(openExpandedRecordWindow(), 0);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(tilesShown({0, 1})) << fileText(log);
    };
    // The tiles are sorted by name: Alpha, then Long.
    const auto leftovers = [&] {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(home))
            if (entry.path().filename().string().starts_with(".vistrel-exporting"))
                found.push_back(entry.path().string());
        return found;
    };

    ASSERT_NO_FATAL_FAILURE(openRecordWindow());
    const fs::path movie = home / "alpha.m4v";
    ASSERT_NO_FATAL_FAILURE(exportTile(0, movie));
    EXPECT_TRUE(processEventsUntil([&] { return fs::exists(movie) && !test::windowShown("Exporting"); }, 120))
        << fileText(log);
    ASSERT_TRUE(activateWhenShown("Vistrel 3"));
    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+q"));
    ASSERT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60));
    EXPECT_EQ(program().exitCode(), 0) << fileText(log);
    EXPECT_EQ(fileText(log).find("LeakSanitizer"), std::string::npos) << fileText(log);

    ASSERT_NO_FATAL_FAILURE(openRecordWindow());
    const fs::path stopped = home / "long.m4v";
    ASSERT_NO_FATAL_FAILURE(exportTile(1, stopped));
    ASSERT_TRUE(waitForWindow("Exporting", 60)) << fileText(log);
    program().terminate();
    ASSERT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60));
    EXPECT_EQ(fileText(log).find("LeakSanitizer"), std::string::npos) << fileText(log);
    EXPECT_FALSE(fs::exists(stopped));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

} // namespace
} // namespace vtl
