// Editing on the preview canvas of a 1920 × 1080 composition (offscreen Qt platform):
//  - one drag event among 1,000 shapes: the hit test that finds the object under the pointer and the
//    move with snapping against the other 999 (goal: at most 1 ms);
//  - a drag event moving 50 selected shapes through the canvas view, the redraw included (goal: at
//    most 16 ms on the main thread);
//  - one editing frame of those 50 selected shapes with their handles and four helper lines, beside
//    the same frame without overlays, in the same run (goal: the overlays add at most 10 %).
// Run on two cores: taskset -c 0,1 build/bench/canvas_edit_bench.

#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "mainwindow/PreviewPaneHost.h"
#include "objects/CompositionShapeObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/MonotonicClock.h"
#include "render/preview/CanvasEditController.h"
#include "render/views/CompositionPreviewPane.h"
#include "render/views/PreviewView.h"
#include "support/TimeMoveKeyForTests.h"

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace vtl;

namespace {

constexpr int canvasWidth = 1920, canvasHeight = 1080;
constexpr int paneWidth = canvasWidth + 12, paneHeight = canvasHeight + 12;

QApplication& canvasBenchApplication() {
    static int argc = 1;
    static char name[] = "canvas_edit_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: at exit Qt's own statics go first, and its destructor would then crash.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Shapes in a grid of cells 48 × 27 (count ≤ 1,600), each 30 × 18 units.
struct ShapeScene {
    explicit ShapeScene(int count) {
        registerVisualObjectClasses();
        container()->setCanvasSize({double(canvasWidth), double(canvasHeight)});
        for (int i = 0; i < count; ++i) {
            auto shape = makeModelObject<CompositionShapeObject>(container(), int32_t(ShapeKind::Polygon));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 60);
            const double x = 12 + (i % 40) * 48, y = 6 + (i / 40) * 27;
            shape->setRect(Rect(x, y, 30, 18), 0);
            shape->setColor(RGBAColor::device(0.2, 0.5 + 0.001 * (i % 100), 0.9, 0.9), 0);
            container()->addObject(shape);
            shapes.push_back(shape);
        }
    }
    CompositionObjectsContainer* container() { return document.objectsContainer().get(); }

    CompositionDocument document;
    ObjectList shapes;
};

class CanvasBenchHost : public PreviewPaneHost {
public:
    explicit CanvasBenchHost(CompositionDocument* document)
        : document_(document) {}
    CompositionDocument* document() override { return document_; }
    EditingState& editingState() override { return state; }
    void setCurrentTimeFromPlayback(double seconds) override { state.setCurrentTime(seconds); }
    void stopPlay() override { state.setIsPlaying(false); }
    void setPlaybackFPS(double) override {}
    void addTimeIntervalToCurrentTime(double delta) override { state.addTimeInterval(delta, 60); }
    EditingState state;

private:
    CompositionDocument* document_;
};

void BM_DragEventHitTestAndSnapAmong1000(benchmark::State& state) {
    ShapeScene scene(1000);
    EditingState editing;
    CanvasEditController controller(editing);
    controller.setObjectsContainer(scene.document.objectsContainer());
    CanvasPlacement placement;
    placement.representedBoundsSize = Size{double(canvasWidth), double(canvasHeight)};
    controller.setPlacement(placement);
    // The middle of a shape near the centre of the grid.
    const Point grab{12 + 20 * 48 + 15, 6 + 12 * 27 + 9};
    controller.mouseDown(grab, {});
    int step = 0;
    for (auto _ : state) {
        const Point to{grab.x + 3 + step % 40, grab.y + 1 + step % 17};
        benchmark::DoNotOptimize(controller.dropTargetAtViewPoint(to, false));
        controller.mouseDragged(to, {});
        ++step;
    }
    controller.mouseUp(grab);
}
BENCHMARK(BM_DragEventHitTestAndSnapAmong1000)->Unit(benchmark::kMicrosecond);

// The pane showing the canvas at its own size, 50 shapes selected.
struct EditedPane {
    explicit EditedPane(ShapeScene& scene)
        : host(&scene.document)
        , pane(host) {
        pane.setDocument(&scene.document);
        pane.installObservers();
        pane.widget()->resize(paneWidth, paneHeight);
        pane.widget()->show();
        pane.contentViewDidAddToSuperView();
        QApplication::processEvents();
        selection.assign(scene.shapes.begin() + 300, scene.shapes.begin() + 350);
    }
    PreviewView& view() { return *pane.previewView(); }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view().mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view(), &event);
    }
    CanvasBenchHost host;
    CompositionPreviewPane pane;
    ObjectList selection;
};

void BM_DragEventMoving50WithRedraw(benchmark::State& state) {
    canvasBenchApplication();
    ShapeScene scene(400);
    EditedPane edited(scene);
    edited.host.state.setSelectedObjects(edited.selection);
    // Pressed on a selected shape (the 301st: row 7, column 20), widget coordinates (y down).
    const QPointF grab(6 + 12 + 20 * 48 + 15, paneHeight - 6 - (6 + 7 * 27 + 9));
    edited.mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    edited.view().drawFrame(0, false);
    int step = 0;
    double longest = 0;
    for (auto _ : state) {
        const double start = monotonicSeconds();
        edited.mouse(QEvent::MouseMove, grab + QPointF(3 + step % 40, 1 + step % 17), Qt::LeftButton);
        edited.view().drawFrame(0, false);
        longest = std::max(longest, monotonicSeconds() - start);
        ++step;
    }
    edited.mouse(QEvent::MouseButtonRelease, grab, Qt::NoButton);
    state.counters["longest_ms"] = longest * 1000;
}
BENCHMARK(BM_DragEventMoving50WithRedraw)->Unit(benchmark::kMillisecond);

// One editing frame with or without the overlays, alternated so both see the same machine.
void BM_EditingFrameOverlaysBesideNone(benchmark::State& state) {
    canvasBenchApplication();
    ShapeScene scene(400);
    EditedPane edited(scene);
    edited.pane.setHorizontalGuides({200, 700, 1200});
    edited.pane.setVerticalGuides({540});
    PreviewView& view = edited.view();
    auto withOverlays = [&] {
        edited.host.state.setSelectedObjects(edited.selection);
        edited.pane.setHelperLinesShowing(true);
    };
    auto withoutOverlays = [&] {
        edited.host.state.setSelectedObjects({});
        edited.pane.setHelperLinesShowing(false);
    };
    for (int i = 0; i < 5; ++i)
        view.drawFrame(0, false);
    double with = 0, without = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        withoutOverlays();
        double start = monotonicSeconds();
        view.drawFrame(0, false);
        without += monotonicSeconds() - start;
        withOverlays();
        start = monotonicSeconds();
        view.drawFrame(0, false);
        with += monotonicSeconds() - start;
        ++frames;
    }
    state.counters["with_overlays_ms"] = with / double(frames) * 1000;
    state.counters["without_overlays_ms"] = without / double(frames) * 1000;
    state.counters["overlay_share_pct"] = (with / without - 1) * 100;
}
BENCHMARK(BM_EditingFrameOverlaysBesideNone)->Unit(benchmark::kMillisecond);

} // namespace
