// The timeline's strips, headers and flags on the offscreen platform: a zoom relayout of a clip
// with 500 keyframes expanded into 8 rows, a scroll step that re-places 500 chapter flags, one
// step of a keyframe-marker drag, and one step of a track-header drag among 20 tracks.

#include "OffscreenApplication.h"
#include "document/CompositionDocument.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/CompositionRectangularState.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/mainloop/QtMainLoop.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/views/ClipViewContext.h"
#include "timeline/views/SequencerTrackColumn.h"
#include "timeline/views/VTLClipStateView.h"
#include "timeline/views/VTLClipStatesContainerView.h"
#include "timeline/views/VTLClipStripContent.h"
#include "timeline/views/VTLTimeRulerView.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using namespace vtl;

// A 100-second clip with 500 keyframes and four effects, its strip in a scene, expanded.
struct StripFixture {
    // The classes are registered before any object is made, and the model is filled before the
    // strip exists, so the strip is built once from the finished clip instead of following 500
    // insertions.
    StripFixture() {
        registerVisualObjectClasses();
        object = makeModelObject<CompositionRectangularObject>(document.objectsContainer().get());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 100);
        document.objectsContainer()->addObject(object);
        for (int i = 0; i < 500; ++i) {
            auto state = makeModelObject<CompositionRectangularState>(object.get());
            // Times run from 0.1 to 0.1 + 499 × 0.19 = 94.91 s, so every keyframe lies inside the
            // 100-second clip.
            state->setTime(0.1 + i * 0.19);
            // Neighbouring keyframes differ in opacity, so each one is a real change of value.
            state->setOpacity(i % 2 ? 1.0f : 0.5f);
            object->addNewState(state);
        }
        for (const char* effect : {"CIBloom", "CIGloom", "CIColorInvert", "CIGaussianBlur"})
            object->addEffectAtTime(EffectEntry{{"name", PropertyList(std::string(effect))}}, 1);
        object->enableAnimations();
        ClipViewContext context;
        // Reads the member at each call, so a benchmark can change the zoom by assigning to it,
        // without building a new context.
        context.pixelsPerSecond = [this] { return pixelsPerSecond; };
        strip = new VTLClipStatesContainerView;
        // The scene takes ownership of the strip here, so the fixture's pointer to it is never
        // deleted.
        scene.addItem(strip);
        // At 40 pixels per second this is 4020 wide, and 34 + 28 × 8 = 258 high for the eight
        // rows.
        strip->setSize(QSizeF(100 * pixelsPerSecond + 20, 34 + 28 * 8));
        // Uses the content the strip already has and makes one only if there is none, so the strip
        // does not get a second.
        content = VTLClipStripContent::of(strip);
        if (!content) content = new VTLClipStripContent(object, context, *strip);
        content->showIndividualProperties();
    }

    // First: the scene needs the application.
    QApplication& application = bench::offscreenApplication("strips_bench");
    // Members are destroyed in reverse order, so the scene and its strip go before the clip and
    // the document they show.
    CompositionDocument document;
    std::shared_ptr<CompositionRectangularObject> object;
    QGraphicsScene scene;
    VTLClipStatesContainerView* strip = nullptr;
    VTLClipStripContent* content = nullptr;
    // Already 40 when the constructor body sizes the strip, since member initialisers run before
    // the body.
    double pixelsPerSecond = 40;
};

void zoomRelayoutOfAnExpandedStrip(benchmark::State& state) {
    StripFixture fixture;
    state.counters["rows"] = static_cast<double>(fixture.content->rowViews().size());
    int markers = 0;
    // Counts the marker items really in the scene; with the row count it shows in the results
    // whether the strip was expanded as intended.
    for (QGraphicsItem* item : fixture.scene.items())
        markers += dynamic_cast<VTLClipStateView*>(item) != nullptr;
    state.counters["markers"] = markers;
    bool in = true;
    for (auto _ : state) {
        // The scale is set before the resize, because the layout that the resize starts has to see
        // the new value. Alternating 44 and 40 gives widths of 4420 and 4020, so no step repeats
        // the size before it.
        fixture.pixelsPerSecond = in ? 44 : 40;
        in = !in;
        fixture.strip->setSize(QSizeF(100 * fixture.pixelsPerSecond + 20, 34 + 28 * 8));
    }
}
BENCHMARK(zoomRelayoutOfAnExpandedStrip)->Unit(benchmark::kMillisecond);

void markerDragStep(benchmark::State& state) {
    StripFixture fixture;
    VTLClipStateView* marker = fixture.content->stateViews()[250];
    // One press before the loop and one release after it keep the start and end of the gesture out
    // of the timing.
    fixture.content->markerPressed(*marker, GestureEvent{Point{marker->x() + 9, 10}});
    bool right = true;
    for (auto _ : state) {
        // The pointer swings between x = 1942 and x = 1926, so each step is a move of 16 pixels
        // and the drag stays in one area however many iterations run.
        const double x = 10 + (right ? 48.3 : 47.9) * fixture.pixelsPerSecond;
        right = !right;
        fixture.content->markerDragged(GestureEvent{Point{x, 10}, 1, true});
    }
    fixture.content->markerReleased();
}
BENCHMARK(markerDragStep)->Unit(benchmark::kMillisecond);

void scrollStepWith500Flags(benchmark::State& state) {
    // Called for its effect: a QApplication must exist before any widget is made.
    bench::offscreenApplication("strips_bench");
    CompositionDocument document;
    auto* container = document.objectsContainer().get();
    for (int i = 0; i < 500; ++i)
        container->createChapterMarkAtTime(i * 2.0);
    VTLTimeRulerView ruler(nullptr, {});
    ruler.resize(1600, timeRulerHeight);
    ruler.setPixelsPerSecond(40);
    ruler.setChaptermarkHost({[container] { return container; }, {}, {}});
    ruler.show();
    // Lets the first show and paint happen before the timing starts.
    QApplication::processEvents();
    double x = 0;
    for (auto _ : state) {
        x += 20;
        ruler.setVisibleX(x);
        // Widget updates are only posted, so handling events here puts the repaint inside the
        // measured step.
        QApplication::processEvents();
    }
}
BENCHMARK(scrollStepWith500Flags)->Unit(benchmark::kMillisecond);

void headerDragStepAmong20Tracks(benchmark::State& state) {
    bench::offscreenApplication("strips_bench");
    CompositionDocument document;
    auto* container = document.objectsContainer().get();
    // One dragged track and 20 others. At 106 pixels a row they take 2226 pixels, which fits the
    // 2400-pixel column.
    container->increaseNumberOfTracksTo(21);
    QWidget host;
    host.resize(300, 2400);
    auto* column = new SequencerTrackColumn(&host);
    column->setGeometry(0, 0, trackColumnWidth, 2400);
    column->setContainer(container);
    // Rebuilds the row rectangles from the model. It is called once for the first layout and also
    // handed to the column as an action, so the rows can follow the tracks after a move.
    auto syncRows = [&] {
        std::vector<Rect> rows;
        for (int32_t n = 0; n < static_cast<int32_t>(container->countOfTracks()); ++n)
            rows.push_back(*SequencerGeometry::rowOfTrack(*container, n));
        column->setRows(rows);
    };
    column->setActions({nullptr, nullptr, nullptr, syncRows});
    syncRows();
    host.show();
    const auto send = [&](QEvent::Type type, double y) {
        // The second button argument is the set still held down, which is empty on a release.
        QMouseEvent event(type, QPointF(17, y), column->mapToGlobal(QPointF(17, y)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(column, &event);
    };
    // The tenth header, grabbed at its middle and dragged past the middle of the row above, then
    // of the row below: every step moves its track one place, and the column repaints.
    send(QEvent::MouseButtonPress, 10 * 106 + 53);
    bool up = true;
    int moves = 0;
    // Held as an object, since its number changes with every move; Never makes this a plain
    // lookup.
    const auto dragged = container->trackByNumber(10, TrackCreation::Never);
    for (auto _ : state) {
        const int32_t from = dragged->trackNumber();
        // Row 10 starts at 1060. 977 is above the middle of row 9 (1007), and 1140 is below the
        // middle of row 10 (1113), so the track swaps between places 9 and 10.
        send(QEvent::MouseMove, up ? 977 : 1140);
        QApplication::processEvents();
        moves += dragged->trackNumber() != from;
        up = !up;
    }
    // Averaged over the iterations: 1 means that every step moved the track, and less means that
    // some steps timed no move.
    state.counters["moved"] = benchmark::Counter(moves, benchmark::Counter::kAvgIterations);
    send(QEvent::MouseButtonRelease, 10 * 106 + 53);
}
BENCHMARK(headerDragStepAmong20Tracks)->Unit(benchmark::kMillisecond);

} // namespace
