// The recordings list in the real program: a library of two packages opens the record window
// expanded with two tiles; a package moved in gets a tile and one moved out loses it; a double
// click makes a composition; Rename and Delete from a tile's menu rename on disk and move to the
// trash. After each end of a tile's export its preview and menu still open.
#include "recorder/synthetic/SyntheticRecording.h"
#include "recordui/RecordWindowLayout.h"
#include "support/ProgramSession.h"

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
using vtl::test::captureWindow;
using vtl::test::commandOutput;
using vtl::test::fileText;
using vtl::test::runXdotool;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace rwl = record_window_layout;

void writePackage(const fs::path& path) {
    SyntheticRecordingSettings settings;
    settings.screen.width = 320;
    settings.screen.height = 180;
    settings.screen.movingRectSize = 24;
    settings.framesPerSecond = 5;
    settings.seconds = 2;
    settings.encodeThreads = 1;
    fs::create_directories(path);
    ASSERT_TRUE(writeSyntheticRecording(path.string(), settings).ok()) << path;
}

class RecordingsLibraryRoadTest : public test::ProgramSession {
protected:
    void SetUp() override {
        ProgramSession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(library);
        fs::create_directories(home / "outside");
    }

    int windowHeight() const {
        const std::string out = commandOutput("xdotool getwindowgeometry --shell " + window);
        const std::size_t at = out.find("HEIGHT=");
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 7);
    }

    // The middle of the list's tile at that index (rows of three at the window's width), in window
    // coordinates; the menu bar's height is measured as the window's extra height over the layout.
    QPoint tileCentre(int index) const {
        const RecordWindowFrames frames = rwl::framesForBounds(Size{rwl::contentWidth, 600}, false);
        const double listTop = 286 + frames.recordingsList.minY();
        const int column = index % 3;
        const int row = index / 3;
        const int x = 10 + column * (203 + 10) + 101;
        const int y = static_cast<int>(listTop) + 1 + 10 + row * (105 + 10) + 52;
        return QPoint(x, y + menuBarHeight);
    }

    // The tile's face differs from the empty list there.
    bool tileShownAt(int index) {
        const QImage shown = captureWindow(windowXid());
        if (shown.isNull()) return false;
        const QPoint centre = tileCentre(index);
        // The name line under the strip is drawn dark on the light tile.
        int dark = 0;
        for (int y = centre.y() + 10; y < centre.y() + 50 && y < shown.height(); ++y)
            for (int x = centre.x() - 60; x < centre.x() + 60; ++x)
                if (qGray(shown.pixel(x, y)) < 110) ++dark;
        return dark > 30;
    }

    void clickTile(int index, const std::string& what) {
        ASSERT_TRUE(test::clickInWindow(window, tileCentre(index), what));
    }

    // The record window launched and opened expanded, measured once the list has room for its
    // tiles: the window grows there in an animation after it shows, which a busy machine draws
    // out. Answers the window's height.
    int openExpandedRecordWindow() {
        launchWithRecordWindow();
        if (::testing::Test::HasFatalFailure()) return 0;
        window = test::shownWindowId("Vistrel 3");
        EXPECT_FALSE(window.empty());
        if (window.empty()) return 0;
        const RecordWindowFrames frames = rwl::framesForBounds(Size{rwl::contentWidth, 600}, false);
        int height = 0;
        processEventsUntil(
            [&] {
                const int before = std::exchange(height, windowHeight());
                if (height < frames.expandedHeight - rwl::titleBarHeight || height != before) {
                    processEventsFor(0.3);
                    return false;
                }
                return true;
            },
            30);
        menuBarHeight = std::max(0, height - static_cast<int>(frames.expandedHeight - rwl::titleBarHeight));
        return height;
    }

    // The tile's menu > Export… (its second item), then the movie's path typed into the save panel
    // and Return.
    void exportTile(int index, const fs::path& movie) {
        clickTile(index, "click 3");
        ASSERT_TRUE(waitForPopup()) << "no menu";
        ASSERT_TRUE(vtl::test::pressKeys("Down Down Return"));
        ASSERT_TRUE(processEventsUntil(
            [&] {
                const std::string active = commandOutput("xdotool getactivewindow");
                return !active.empty() && active.substr(0, active.find('\n')) != window;
            },
            30))
            << "no save panel";
        ASSERT_TRUE(
            runXdotool(vtl::test::keyPressWords("ctrl+a") + " type --delay 20 '" + movie.string() + "'"));
        ASSERT_TRUE(vtl::test::pressKeys("Return"));
    }

    int menuBarHeight = 0;
};

TEST_F(RecordingsLibraryRoadTest, TilesFollowTheFolderAndTheirActionsReachTheDisk) {
    writePackage(library / "Alpha.vistrelRecord");
    writePackage(library / "Beta.vistrelRecord");
    writePackage(home / "outside" / "Gamma.vistrelRecord");
    const int height = openExpandedRecordWindow();
    ASSERT_FALSE(HasFatalFailure());
    const RecordWindowFrames frames = rwl::framesForBounds(Size{rwl::contentWidth, 600}, false);
    EXPECT_GE(height, frames.expandedHeight - rwl::titleBarHeight) << fileText(log);
    ASSERT_TRUE(processEventsUntil([&] { return tileShownAt(0) && tileShownAt(1); }, 20)) << fileText(log);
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

// Each end of a tile's export (finished, stopped at its progress sheet, refused for its file type)
// lets the exporter's composition go. The tile's click (its preview popover) and its right click
// (its menu) then ask whether an unsaved composition uses the recording: both still open, and the
// program quits cleanly at the end.
TEST_F(RecordingsLibraryRoadTest, ATilesPreviewAndMenuOpenAfterEachEndOfItsExport) {
    writePackage(library / "Alpha.vistrelRecord");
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
    ASSERT_TRUE(processEventsUntil([&] { return tileShownAt(0) && tileShownAt(1); }, 20)) << fileText(log);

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

    // A movie is written as .mov, .m4v or .mp4 only.
    ASSERT_NO_FATAL_FAILURE(exportTile(0, home / "alpha.avi"));
    ASSERT_NO_FATAL_FAILURE(answerAlert());
    EXPECT_FALSE(fs::exists(home / "alpha.avi"));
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
    writePackage(library / "Alpha.vistrelRecord");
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
        ASSERT_TRUE(processEventsUntil([&] { return tileShownAt(0) && tileShownAt(1); }, 20))
            << fileText(log);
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
