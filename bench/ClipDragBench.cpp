// Dragging clips on the timeline pane (offscreen platform) of 1,000 clips on 20 tracks: the drag
// validation and snapping of one step, a whole drag step (preview and the repaint of what it
// damaged) for 1 and 50 selected clips, and dropping 50 clips; the one-clip step beside the same
// step with 100 clips, in the same run. Run pinned to two cores.

#include "OffscreenApplication.h"
#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "editing/timeline/DragValidator.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/mainloop/QtMainLoop.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/TimeSnapper.h"
#include "timeline/VTLSequencerViewController.h"
#include "timeline/support/ManualRefreshScheduler.h"
#include "timeline/views/AnimatedScrollView.h"
#include "timeline/views/ClipEditingInteraction.h"
#include "timeline/views/SequencerPane.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLSequencerView.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using namespace vtl;

constexpr int benchTrackCount = 20;

// A shown 1600 × 400 pane on a document of that many clips: 4.5 s long, 5 s apart on each of 20
// tracks, the first ones on track 0.
struct DragFixture {
    explicit DragFixture(int clips) {
        bench::offscreenApplication("clip_drag_bench");
        registerVisualObjectClasses();
        auto* container = document.objectsContainer().get();
        for (int i = 0; i < clips; ++i) {
            auto clip = makeModelObject<CompositionRectangularObject>(container);
            const double start = (i % (clips / benchTrackCount)) * 5.0;
            clip->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + 4.5);
            clip->setContainerTrack(container->trackByNumber(i / (clips / benchTrackCount)));
            container->addObjectAndAssignFreeTrackID(clip, TrackAssignment::KeepTrack);
            objects.push_back(clip);
        }
        auto owned = std::make_unique<test::ManualRefreshScheduler>();
        scheduler = owned.get();
        pane = std::make_unique<SequencerPane>(host, std::move(owned));
        pane->resize(1600, 400);
        pane->show();
        pane->setDocument(&document);
        settle();
    }
    ~DragFixture() {
        pane->setDocument(nullptr);
        pane.reset();
    }
    void settle() {
        scheduler->runPending();
        QApplication::processEvents();
    }
    // The first `count` clips of track 0 selected; the press on the first one's body.
    GestureEvent select(int count) {
        host.editingState().setSelectedObjects(ObjectList(objects.begin(), objects.begin() + count));
        return GestureEvent{Point{2.25 * pane->controller().pixelsPerSecond(), 53}};
    }
    VTLClipBaseContentView& body() { return *pane->scene().clipItem(*objects.front())->contentView(); }
    void mouse(ClipMousePhase phase, GestureEvent pointer, double dx) {
        pointer.location.x += dx;
        pane->clipEditing().bodyMouse(body(), phase, pointer);
    }

    CompositionDocument document;
    CompositionMainWindowController host;
    test::ManualRefreshScheduler* scheduler = nullptr;
    std::unique_ptr<SequencerPane> pane;
    ObjectList objects;
};

// The logic alone: validating and snapping one step of a drag.
void validationAndSnapping(benchmark::State& state) {
    DragFixture fixture(1000);
    const auto selected = static_cast<std::ptrdiff_t>(state.range(0));
    const ObjectList dragged(fixture.objects.begin(), fixture.objects.begin() + selected);
    ObjectList others;
    for (const auto& object : fixture.document.objectsContainer()->objectsIgnoringVisibility())
        if (std::find(dragged.begin(), dragged.end(), object) == dragged.end()) others.push_back(object);
    DragValidator validator(*fixture.document.objectsContainer());
    double delta = 0;
    for (auto _ : state) {
        delta = delta > 2 ? 0.1 : delta + 0.1;
        const DragCheck check = validator.canDragClips(dragged, 0, delta);
        const TimeSnap snap = TimeSnapper::snap(dragged, others, delta, 60);
        benchmark::DoNotOptimize(check.allowed);
        benchmark::DoNotOptimize(snap.snapped);
    }
}
BENCHMARK(validationAndSnapping)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

// One drag step through the pane: the preview applied to the items and the damaged region repainted.
// Arguments: clips in the document, clips selected.
void dragStep(benchmark::State& state) {
    DragFixture fixture(static_cast<int>(state.range(0)));
    const GestureEvent press = fixture.select(static_cast<int>(state.range(1)));
    fixture.mouse(ClipMousePhase::Down, press, 0);
    fixture.mouse(ClipMousePhase::Dragged, press, 10);
    fixture.settle();
    double dx = 10;
    for (auto _ : state) {
        dx = dx > 120 ? 10 : dx + 7;
        fixture.mouse(ClipMousePhase::Dragged, press, dx);
        QApplication::processEvents();
    }
    fixture.pane->clipEditing().windowWillClose();
}
BENCHMARK(dragStep)->Args({100, 1})->Args({1000, 1})->Args({1000, 50})->Unit(benchmark::kMillisecond);

// Dropping 50 clips 1 s to one side, then back: the commit and the relayout it causes.
void drop50(benchmark::State& state) {
    DragFixture fixture(1000);
    bool right = true;
    for (auto _ : state) {
        state.PauseTiming();
        const GestureEvent press = fixture.select(50);
        const double dx = right ? 60 : -60;
        fixture.mouse(ClipMousePhase::Down, press, 0);
        fixture.mouse(ClipMousePhase::Dragged, press, dx / 2);
        fixture.mouse(ClipMousePhase::Dragged, press, dx);
        fixture.settle();
        state.ResumeTiming();
        fixture.mouse(ClipMousePhase::Up, press, dx);
        fixture.settle();
        right = !right;
    }
}
BENCHMARK(drop50)->Unit(benchmark::kMillisecond);

} // namespace
