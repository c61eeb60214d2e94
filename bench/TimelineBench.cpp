// The timeline pane on the offscreen platform with 1,000 clips on 20 tracks in a 1600 × 400 pane:
// a zoom step (relayout and repaint), a scroll step (border marks and repaint) and a playhead tick
// while playing; the zoom step beside the same step with 100 clips, in the same run. A resize step
// (the pane between 1600 × 400 and 1300 × 300, laid out and repainted) with 100, 1,000 and 5,000
// clips: what shows is the same, so should be the cost.

#include "OffscreenApplication.h"
#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/mainloop/QtMainLoop.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/RefreshScheduler.h"
#include "timeline/VTLSequencerViewController.h"
#include "timeline/support/ManualRefreshScheduler.h"
#include "timeline/views/AnimatedScrollView.h"
#include "timeline/views/SequencerPane.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using namespace vtl;

constexpr int benchTrackCount = 20;

// A shown pane on a document of that many clips, 5 s apart in each of 20 rows.
struct TimelineFixture {
    explicit TimelineFixture(int clips) {
        bench::offscreenApplication("timeline_bench");
        registerVisualObjectClasses();
        auto* container = document.objectsContainer().get();
        for (int i = 0; i < clips; ++i) {
            auto clip = makeModelObject<CompositionRectangularObject>(container);
            const double start = (i / benchTrackCount) * 5.0;
            clip->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + 4.5);
            container->addObject(clip);
        }
        auto owned = std::make_unique<test::ManualRefreshScheduler>();
        scheduler = owned.get();
        pane = std::make_unique<SequencerPane>(host, std::move(owned));
        pane->resize(1600, 400);
        pane->show();
        pane->setDocument(&document);
        settle();
    }
    ~TimelineFixture() {
        pane->setDocument(nullptr);
        pane.reset();
    }
    // Coalesced refreshes run here, so each step measures its own work.
    void settle() {
        scheduler->runPending();
        QApplication::processEvents();
    }

    CompositionDocument document;
    CompositionMainWindowController host;
    test::ManualRefreshScheduler* scheduler = nullptr;
    std::unique_ptr<SequencerPane> pane;
};

void zoomStep(benchmark::State& state) {
    TimelineFixture fixture(static_cast<int>(state.range(0)));
    bool in = true;
    for (auto _ : state) {
        fixture.pane->controller().setPixelsPerSecond(in ? 61 : 60);
        fixture.settle();
        fixture.pane->repaint();
        in = !in;
    }
}
BENCHMARK(zoomStep)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void scrollStep(benchmark::State& state) {
    TimelineFixture fixture(1000);
    bool right = true;
    for (auto _ : state) {
        fixture.pane->scrollView().scrollTo(Point{right ? 600.0 : 0.0, 0});
        fixture.settle();
        fixture.pane->repaint();
        right = !right;
    }
}
BENCHMARK(scrollStep)->Unit(benchmark::kMillisecond);

void resizeStep(benchmark::State& state) {
    TimelineFixture fixture(static_cast<int>(state.range(0)));
    bool smaller = true;
    for (auto _ : state) {
        fixture.pane->resize(smaller ? 1300 : 1600, smaller ? 300 : 400);
        fixture.settle();
        fixture.pane->repaint();
        smaller = !smaller;
    }
}
BENCHMARK(resizeStep)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void playheadTickWhilePlaying(benchmark::State& state) {
    TimelineFixture fixture(1000);
    fixture.host.editingState().setIsPlaying(true);
    double seconds = 0;
    for (auto _ : state) {
        seconds = seconds > 20 ? 0 : seconds + 1.0 / 30;
        fixture.host.editingState().setCurrentTime(seconds);
        QApplication::processEvents();
    }
    fixture.host.editingState().setIsPlaying(false);
}
BENCHMARK(playheadTickWhilePlaying)->Unit(benchmark::kMicrosecond);

} // namespace
