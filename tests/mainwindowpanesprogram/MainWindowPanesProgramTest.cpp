// `vistrel PACKAGE` end to end: Ctrl+Alt+K resizes the canvas about its centre (a side under 100
// keeps the sheet), Ctrl+S saves it, one Ctrl+Z takes back canvas and objects together, and the
// dividers stop at the panes' limits when dragged past them.
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

// A divider's grey, with the window active or not.
bool isDividerGrey(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return r == g && g == b && (r == 172 || r == 202);
}

// The split views as drawn: the inspector divider's column and the rows it spans, and the
// preview/timeline divider's row.
struct Dividers {
    int inspectorX = -1;
    int top = -1, bottom = -1; // the split area's first and last row
    int timelineY = -1;
};

std::optional<Dividers> findDividers(const QImage& shown) {
    Dividers found;
    // The inspector divider: the longest vertical run of divider grey.
    int longest = 0;
    for (int x = 0; x < shown.width(); ++x) {
        int run = 0;
        for (int y = 0; y < shown.height(); ++y) {
            run = isDividerGrey(shown.pixel(x, y)) ? run + 1 : 0;
            if (run > longest) {
                longest = run;
                found.inspectorX = x;
                found.bottom = y;
                found.top = y - run + 1;
            }
        }
    }
    if (longest < 400) return std::nullopt;
    // The timeline divider: a row of divider grey across the left column.
    for (int y = found.top; y <= found.bottom && found.timelineY < 0; ++y) {
        int run = 0;
        for (int x = 0; x < found.inspectorX; ++x)
            run = isDividerGrey(shown.pixel(x, y)) ? run + 1 : 0;
        if (run >= found.inspectorX - 2) found.timelineY = y;
    }
    if (found.timelineY < 0) return std::nullopt;
    return found;
}

class MainWindowPanesProgramTest : public test::ProgramSession {
protected:
    // Whether the sheet is on screen after a moment.
    bool sheetShown() {
        processEventsFor(0.5);
        return test::windowShown("Resize Canvas");
    }
};

TEST_F(MainWindowPanesProgramTest, ResizesTheCanvasAboutItsCentreUndoesItInOneStepAndHoldsThePaneLimits) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 3, 30, "640x360"));
    ASSERT_TRUE(test::makeComposition(recording, composition));
    const auto summary = [&] { return test::documentSummary(composition); };
    ASSERT_NE(summary().find("canvas 640 x 360"), std::string::npos) << summary();
    const QImage before = test::renderedPicture(composition, 1, home / "before.png");
    ASSERT_EQ(before.size(), QSize(640, 360));

    ASSERT_NO_FATAL_FAILURE(launch(composition, home / "program.log"));
    ASSERT_TRUE(windowOpened(composition, "movie"));
    processEventsFor(0.5);

    // A width under 100 beeps and keeps the sheet.
    ASSERT_TRUE(test::pressKeys("ctrl+alt+k"));
    ASSERT_TRUE(test::runQuietly("timeout 20 xdotool search --sync --onlyvisible --name '^Resize Canvas$'"));
    // Typed only once the sheet has the keys: before that they would go to the composition window.
    ASSERT_TRUE(processEventsUntil(
        [] { return test::commandOutput("xdotool getactivewindow getwindowname") == "Resize Canvas\n"; }, 30))
        << "the sheet does not have the keys";
    ASSERT_TRUE(test::runXdotool("type --delay 60 99"));
    ASSERT_TRUE(test::pressKeys("Return"));
    EXPECT_TRUE(sheetShown());

    // 960 wide keeps the ratio: 960 × 540, about the centre.
    ASSERT_TRUE(test::pressKeys("ctrl+a"));
    ASSERT_TRUE(test::runXdotool("type --delay 60 960"));
    ASSERT_TRUE(test::pressKeys("Return"));
    EXPECT_TRUE(processEventsUntil([&] { return !sheetShown(); }, 10));
    ASSERT_TRUE(test::runXdotool("search --onlyvisible --name '^movie' windowactivate --sync"));
    ASSERT_TRUE(test::pressKeys("ctrl+s"));
    EXPECT_TRUE(
        processEventsUntil([&] { return summary().find("canvas 960 x 540") != std::string::npos; }, 20))
        << summary();
    const QImage resized = test::renderedPicture(composition, 1, home / "resized.png");
    ASSERT_EQ(resized.size(), QSize(960, 540));
    EXPECT_LT(test::differenceOf(resized.copy(160, 90, 640, 360), before).mean, 6);

    // One undo takes back the canvas and the move of the objects.
    ASSERT_TRUE(test::pressKeys("ctrl+z"));
    processEventsFor(0.5);
    ASSERT_TRUE(test::pressKeys("ctrl+s"));
    EXPECT_TRUE(
        processEventsUntil([&] { return summary().find("canvas 640 x 360") != std::string::npos; }, 20))
        << summary();
    const QImage undone = test::renderedPicture(composition, 1, home / "undone.png");
    ASSERT_EQ(undone.size(), QSize(640, 360));
    EXPECT_LT(test::differenceOf(undone, before).mean, 2);

    // The dividers, dragged past their limits, stop there.
    // The dividers as the window shows them in two captures running; with `before`, once they
    // show somewhere else (on a loaded machine a drag is drawn a while after its release, and
    // through the places it passed).
    const auto same = [](const std::optional<Dividers>& a, const std::optional<Dividers>& b) {
        return a && b && a->inspectorX == b->inspectorX && a->timelineY == b->timelineY;
    };
    const auto dividers = [&](std::optional<Dividers> before = std::nullopt) {
        std::optional<Dividers> found, last;
        processEventsUntil(
            [&] {
                last = std::exchange(found, findDividers(test::captureWindow(windowXid())));
                return same(found, last) && !same(found, before);
            },
            10);
        return found;
    };
    std::optional<Dividers> shown = dividers();
    // Dragged from one point of the window to another with the first button.
    const auto drag = [&](int fromX, int fromY, int toX, int toY) {
        const std::optional<Dividers> before = shown;
        ASSERT_TRUE(test::dragInWindow(window, QPoint(fromX, fromY), QPoint(toX, toY)));
        shown = dividers(before);
    };
    ASSERT_TRUE(shown) << "no dividers in the window";
    const int width = test::captureWindow(windowXid()).width();
    const int x = shown->inspectorX / 2;
    ASSERT_NO_FATAL_FAILURE(drag(x, shown->timelineY, x, shown->top + 10));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->timelineY - shown->top, 300);
    ASSERT_NO_FATAL_FAILURE(drag(x, shown->timelineY, x, shown->bottom));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->bottom - shown->timelineY, 200);
    const int y = (shown->top + shown->bottom) / 2;
    ASSERT_NO_FATAL_FAILURE(drag(shown->inspectorX, y, 10, y));
    ASSERT_TRUE(shown);
    EXPECT_EQ(width - 1 - shown->inspectorX, 550);
    ASSERT_NO_FATAL_FAILURE(drag(shown->inspectorX, y, width - 5, y));
    ASSERT_TRUE(shown);
    EXPECT_EQ(width - 1 - shown->inspectorX, 250);
}

} // namespace
