#pragma once
// The record window of the real program opened expanded on a library of small packages, and its
// tiles found and clicked where the window's layout puts them: what the recordings list's program
// tests share. Header-only.

#include "recorder/synthetic/SyntheticRecording.h"
#include "recordui/RecordWindowLayout.h"
#include "support/ProgramSession.h"

#include <QImage>
#include <QPoint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <utility>

namespace vtl::test {

// A package of a 320 x 180 screen, 2 s at 5 frames a second.
inline void writeSmallLibraryPackage(const std::filesystem::path& path) {
    SyntheticRecordingSettings settings;
    settings.screen.width = 320;
    settings.screen.height = 180;
    settings.screen.movingRectSize = 24;
    settings.framesPerSecond = 5;
    settings.seconds = 2;
    settings.encodeThreads = 1;
    std::filesystem::create_directories(path);
    ASSERT_TRUE(writeSyntheticRecording(path.string(), settings).ok()) << path;
}

class RecordingsLibrarySession : public ProgramSession {
protected:
    using ProgramSession::ProgramSession;

    void SetUp() override {
        ProgramSession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::filesystem::create_directories(library);
        std::filesystem::create_directories(home / "outside");
    }

    int windowHeight() const {
        const std::string out = commandOutput("xdotool getwindowgeometry --shell " + window);
        const std::size_t at = out.find("HEIGHT=");
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 7);
    }

    // The middle of the list's tile at that index (rows of three at the window's width), in window
    // coordinates; the menu bar's height is measured as the window's extra height over the layout.
    QPoint tileCentre(int index) const {
        const RecordWindowFrames frames =
            record_window_layout::framesForBounds(Size{record_window_layout::contentWidth, 600}, false);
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

    // Waits until each of those tiles shows. A window opened already expanded (as the last run
    // left it) has no animation to wait through, so its tiles may still be loading on a busy
    // machine: the wait is generous. When they do not show, the window's picture is kept beside
    // the test program for whoever reads the failure.
    bool tilesShown(std::initializer_list<int> indexes) {
        const bool shown = vtl::testing::processEventsUntil(
            [&] {
                return std::all_of(indexes.begin(), indexes.end(), [&](int i) { return tileShownAt(i); });
            },
            60);
        if (!shown) {
            const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
            captureWindow(windowXid())
                .save(QString::fromStdString(std::string(test->test_suite_name()) + "-tiles.png"));
        }
        return shown;
    }

    void clickTile(int index, const std::string& what) {
        ASSERT_TRUE(clickInWindow(window, tileCentre(index), what));
    }

    // The record window launched and opened expanded, measured once the list has room for its
    // tiles: the window grows there in an animation after it shows, which a busy machine draws
    // out. Answers the window's height.
    int openExpandedRecordWindow() {
        launchWithRecordWindow();
        if (::testing::Test::HasFatalFailure()) return 0;
        window = shownWindowId("Vistrel 3");
        EXPECT_FALSE(window.empty());
        if (window.empty()) return 0;
        const RecordWindowFrames frames =
            record_window_layout::framesForBounds(Size{record_window_layout::contentWidth, 600}, false);
        int height = 0;
        vtl::testing::processEventsUntil(
            [&] {
                const int before = std::exchange(height, windowHeight());
                if (height < frames.expandedHeight - record_window_layout::titleBarHeight ||
                    height != before) {
                    vtl::testing::processEventsFor(0.3);
                    return false;
                }
                return true;
            },
            30);
        menuBarHeight = std::max(
            0, height - static_cast<int>(frames.expandedHeight - record_window_layout::titleBarHeight));
        return height;
    }

    int menuBarHeight = 0;
};

} // namespace vtl::test
