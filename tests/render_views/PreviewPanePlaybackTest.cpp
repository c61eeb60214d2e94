// The pane as the window drives it: the clock plays through the host, stops once at the end,
// drops ticks of a stopped playback, reports the frame rate of the frames shown, keeps the editing
// mode while playing, and goes away cleanly with a tick, a frame or a report pending.

#include "PreviewPaneTestSupport.h"
#include "model/CompositionModelNotifications.h"
#include "render/views/CompositionPreviewPane.h"
#include "render/views/PreviewView.h"

#include <QElapsedTimer>
#include <QTest>
#include <memory>

namespace vtl::test {
namespace {

// The fake clock counts nanoseconds: 100 ms adds 100,000,000, which the pane turns into 0.1 s of
// playback.
constexpr std::uint64_t playbackMs = 1'000'000;

class PreviewPanePlayback : public PreviewDocumentFixture {
protected:
    // Playback ends at 1 second although the solid lasts until 10. Tests that must not run into
    // the end raise the maximum to 100.
    PreviewPanePlayback() {
        addSolid(Rect(0, 0, 64, 32), {1, 0, 0, 1});
        host.state.setMaxTime(1.0);
        pane->setDocument(&document);
        pane->installObservers();
        pane->widget()->resize(200, 120);
        pane->widget()->show();
        pane->contentViewDidAddToSuperView();
    }

    // This only moves the clock's value; the playhead follows at the next tick.
    void advanceMs(std::uint64_t ms) { *now += ms * playbackMs; }
    // One tick of the running playback, as its timer would deliver it.
    void tick() { pane->frameTimerFired(pane->clock().generation()); }
    // A tick whose frame is drawn off the main thread and has reached it, shown, before the next;
    // the pane's real timer is given no chance to tick meanwhile.
    void tickAndShow() {
        tick();
        pane->previewView()->waitForPlaybackFrames();
        QCoreApplication::sendPostedEvents();
    }

    // Declared before the pane, whose clock function captures it. Sharing the value lets a test
    // move time on while the pane reads it.
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(1);
    std::unique_ptr<CompositionPreviewPane> pane =
        std::make_unique<CompositionPreviewPane>(host, [source = now] { return *source; });
};

// The playhead goes from 0.5 to 0.6 after 100 ms and to 0.85 after another 250 ms. The last 150 ms
// bring it to 1.0, the end, where the tick stops playback instead of showing a frame.
TEST_F(PreviewPanePlayback, PlaysThroughTheHostAndStopsOnceAtTheEnd) {
    host.state.setCurrentTime(0.5);
    host.state.setIsPlaying(true);
    EXPECT_TRUE(pane->frameTimerIsActive());
    EXPECT_TRUE(pane->previewView()->isPlaying());
    const std::uint64_t drawnBefore = pane->previewView()->framesDrawn();

    advanceMs(100);
    tickAndShow();
    advanceMs(250);
    tickAndShow();
    ASSERT_EQ(host.playbackTimes.size(), 2u);
    EXPECT_DOUBLE_EQ(host.playbackTimes[0], 0.6);
    EXPECT_DOUBLE_EQ(host.playbackTimes[1], 0.85);
    EXPECT_EQ(pane->previewView()->framesDrawn(), drawnBefore + 2) << "one frame per tick";

    // Kept from before the stop, so the last call below can deliver a tick that belongs to the
    // finished playback; tick() would read the generation anew.
    const std::uint64_t generation = pane->clock().generation();
    advanceMs(150);
    pane->frameTimerFired(generation);
    EXPECT_EQ(host.stopPlayCalls, 1);
    EXPECT_EQ(host.playbackTimes.size(), 2u) << "no frame at or past the end";
    EXPECT_FALSE(pane->frameTimerIsActive());
    EXPECT_FALSE(pane->previewView()->isPlaying());
    pane->frameTimerFired(generation);
    EXPECT_EQ(host.stopPlayCalls, 1);
}

TEST_F(PreviewPanePlayback, TickQueuedBeforeAStopDoesNotMoveThePlayhead) {
    host.state.setIsPlaying(true);
    const std::uint64_t generation = pane->clock().generation();
    advanceMs(100);
    host.stopPlay();
    // Read after the stop, because the host's stopPlay also clamps the current time to the
    // maximum.
    const double stoppedAt = host.state.currentTime();
    pane->frameTimerFired(generation);
    EXPECT_TRUE(host.playbackTimes.empty());
    EXPECT_EQ(host.state.currentTime(), stoppedAt);
    EXPECT_EQ(host.stopPlayCalls, 1) << "only the host's own";
}

TEST_F(PreviewPanePlayback, ReportsTheFrameRateEveryTenthFrame) {
    host.state.setMaxTime(100);
    host.state.setIsPlaying(true);
    // 25 frames give reports at the 10th and the 20th, and the last five give none. At 20 ms a
    // frame the rate is 1000 / 20 = 50.
    for (int i = 0; i < 25; ++i) {
        advanceMs(20);
        tickAndShow();
    }
    // Reports reach the host through the event loop, so the last ones are delivered before they
    // are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(host.fpsReports.size(), 2u);
    EXPECT_NEAR(host.fpsReports[0], 50.0, 1e-6);
}

TEST_F(PreviewPanePlayback, EditingChangesWhilePlayingKeepTheEffectModeUntilTheStop) {
    PreviewView* view = pane->previewView();
    pane->setCurrentlyEditingEffectName("blur");
    pane->setDisplayAndDragMode(1);
    host.state.setMaxTime(100);
    host.state.setIsPlaying(true);
    advanceMs(40);
    tick();
    // A change of selection ends the effect mode when nothing plays, so it serves to show that
    // playback holds the mode.
    host.state.setSelectedObjects({});
    EXPECT_EQ(view->displayAndDragMode(), 1) << "ignored while playing";
    EXPECT_EQ(view->currentlyEditingEffectName(), "blur");

    host.stopPlay();
    host.state.setCurrentTime(3);
    EXPECT_EQ(view->displayAndDragMode(), 0) << "the first change after the stop";
    EXPECT_EQ(view->currentlyEditingEffectName(), "");
}

// The clock is not advanced here: the playhead already stands at the maximum of 1.0, so the very
// first tick must stop.
TEST_F(PreviewPanePlayback, PlayFromTheEndStopsAtTheFirstTickWithoutAFrame) {
    host.state.setCurrentTime(1.0);
    host.state.setIsPlaying(true);
    const std::uint64_t drawnBefore = pane->previewView()->framesDrawn();
    tick();
    EXPECT_EQ(host.stopPlayCalls, 1);
    EXPECT_TRUE(host.playbackTimes.empty());
    EXPECT_EQ(pane->previewView()->framesDrawn(), drawnBefore);
}

TEST_F(PreviewPanePlayback, ModelChangesRedrawOnlyOncePlaybackStops) {
    PreviewView* view = pane->previewView();
    host.state.setMaxTime(100);
    host.state.setIsPlaying(true);
    advanceMs(40);
    tickAndShow();
    const std::uint64_t drawnWhilePlaying = view->framesDrawn();
    // Two ways of asking for a redraw are tried, a notification about a changed object and a new
    // canvas size.
    NotificationCenter::defaultCenter().post(objectChangedNotificationName, container());
    container()->setCanvasSize({256, 128});
    QCoreApplication::processEvents();
    EXPECT_EQ(view->framesDrawn(), drawnWhilePlaying) << "only the clock draws while playing";

    host.stopPlay();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->framesDrawn() > drawnWhilePlaying; }, 30000))
        << "the editing frame after the stop";
}

TEST_F(PreviewPanePlayback, PlaysOnTheRealFrameTimer) {
    // The fixture's pane watches the same editing state and would play along, adding its own times
    // to the host's list.
    pane.reset();
    CompositionPreviewPane realPane{host};
    realPane.setDocument(&document);
    realPane.installObservers();
    realPane.widget()->resize(200, 120);
    host.state.setMaxTime(100);
    host.state.setIsPlaying(true);
    ASSERT_TRUE(realPane.frameTimerIsActive());
    QElapsedTimer waited;
    waited.start();
    while (host.playbackTimes.size() < 3 && waited.elapsed() < 30'000)
        QTest::qWait(5);
    ASSERT_GE(host.playbackTimes.size(), 3u);
    // Real ticks come at uneven intervals, so only their order is checked and no exact time.
    EXPECT_LT(host.playbackTimes[0], host.playbackTimes[1]);
    EXPECT_LT(host.playbackTimes[1], host.playbackTimes[2]);
    host.stopPlay();
    EXPECT_FALSE(realPane.frameTimerIsActive());
}

TEST_F(PreviewPanePlayback, TearDownWithATickAndAReportPendingIsClean) {
    host.state.setMaxTime(100);
    host.state.setIsPlaying(true);
    // Ten ticks are needed, since the frame rate is reported at every tenth frame.
    for (int i = 0; i < 10; ++i) {
        advanceMs(16);
        tick();
    }
    // The tenth frame queued a report; the timer is running.
    ASSERT_TRUE(pane->frameTimerIsActive());
    pane.reset();
    // Gives the event loop time to deliver whatever was still queued for the closed pane.
    QTest::qWait(50);
    EXPECT_TRUE(host.fpsReports.empty()) << "nothing reaches the host from a closed pane";
    EXPECT_EQ(host.stopPlayCalls, 0);
    // The editing state outlives the pane and no longer calls it.
    host.state.setIsPlaying(false);
    host.state.setCurrentTime(2);
}

TEST_F(PreviewPanePlayback, WindowDestroyingTheWidgetFirstLeavesThePaneSafe) {
    auto window = std::make_unique<QWidget>();
    // As a child of the window, the widget is deleted with it, while the pane object lives on.
    pane->widget()->setParent(window.get());
    host.state.setIsPlaying(true);
    window.reset();
    EXPECT_EQ(pane->widget(), nullptr);
    advanceMs(16);
    // The tick, the selection change and the pane's own destruction must all cope with the widget
    // being gone.
    tick();
    host.state.setSelectedObjects({});
    pane.reset();
}

TEST_F(PreviewPanePlayback, DetachingTheDocumentStopsTheClockAndLetsGoOfTheContainer) {
    host.state.setIsPlaying(true);
    pane->setDocument(nullptr);
    EXPECT_FALSE(pane->frameTimerIsActive());
    EXPECT_EQ(pane->previewView()->objectsContainer(), nullptr);
    // Playing is switched off first so that switching it on is a real change, which an observer
    // would be told about.
    host.state.setIsPlaying(false);
    host.state.setIsPlaying(true);
    EXPECT_FALSE(pane->frameTimerIsActive()) << "no longer observing the editing state";
}

TEST_F(PreviewPanePlayback, WithoutAContainerInstallingObserversDoesNothing) {
    FakePreviewPaneHost emptyHost{nullptr};
    CompositionPreviewPane emptyPane{emptyHost};
    emptyPane.installObservers();
    EXPECT_EQ(emptyPane.previewView()->objectsContainer(), nullptr);
    emptyHost.state.setIsPlaying(true);
    EXPECT_FALSE(emptyPane.frameTimerIsActive()) << "not observing the editing state";
}

} // namespace
} // namespace vtl::test
