/*
 * Checks the recording symbol by its timer, its flags and the pixels it paints. The one test walks
 * through recording, paused and finishing in that order, and each step relies on the blink phase
 * left by the step before. It calls toggleDrawingVisibility by hand in place of the timer, so no
 * real time has to pass.
 */
#include "recordui/views/VTLRecordPauseStatusView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <gtest/gtest.h>

using namespace vtl;
using vtl::test::renderWidget;

namespace {

// Counts pixels with alpha above 100, so faint smoothed edges do not count. A denser display has
// more of them, hence the lower bounds in the test.
int inkOf(QWidget& widget) {
    const QImage image = renderWidget(widget);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 100) ++ink;
    return ink;
}

TEST(VTLRecordPauseStatusView, BlinksOnceASecondAndTheArcTurnsThirtyTimesASecond) {
    QWidget window;
    window.resize(40, 40);
    auto* status = new VTLRecordPauseStatusView(Rect(0, 0, 20, 20));
    status->setParent(&window);
    EXPECT_FALSE(status->timerIsRunning()) << "no timer before it is shown";
    window.show();
    EXPECT_TRUE(status->timerIsRunning());

    status->setRecordingState(RecordPauseState::Recording);
    EXPECT_EQ(status->timerIntervalMs(), 1000);
    EXPECT_GT(inkOf(*status), 100) << "a red dot";
    status->toggleDrawingVisibility();
    EXPECT_FALSE(status->indicatorCurrentlyVisible());
    EXPECT_EQ(inkOf(*status), 0);

    // The same state again neither restarts the blink nor shows the symbol.
    status->setRecordingState(RecordPauseState::Recording);
    EXPECT_FALSE(status->indicatorCurrentlyVisible());

    // Pausing keeps the blink's off phase, so a single toggle brings the symbol back.
    status->setRecordingState(RecordPauseState::Paused);
    status->toggleDrawingVisibility();
    EXPECT_TRUE(status->indicatorCurrentlyVisible());
    const QImage bars = renderWidget(*status);
    EXPECT_GT(qAlpha(bars.pixel(3, 10)), 200);
    EXPECT_EQ(qAlpha(bars.pixel(10, 10)), 0) << "the gap between the bars";
    status->toggleDrawingVisibility(); // off again

    // Finishing shows the arc at once, even in the blink's off phase, and turns it.
    status->setRecordingState(RecordPauseState::Finishing);
    EXPECT_TRUE(status->indicatorCurrentlyVisible());
    // Integer division: 33 ms.
    EXPECT_EQ(status->timerIntervalMs(), 1000 / 30);
    EXPECT_GT(inkOf(*status), 20);
    status->toggleDrawingVisibility();
    // One step turns the arc by -5 and leaves it visible.
    EXPECT_EQ(status->finishStateProgress(), -5);
    EXPECT_TRUE(status->indicatorCurrentlyVisible());

    window.hide();
    EXPECT_FALSE(status->timerIsRunning());
}

} // namespace
