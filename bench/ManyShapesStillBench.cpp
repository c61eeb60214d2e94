// The editing frame of many shadowed shapes over each other (1, 5,000 and 20,000 on a 1280 × 720
// canvas, as the huge-inputs bench makes them, a marker shape on top), made as the preview makes it:
// planned on the calling thread (the model's) and drawn on a thread of its own (the frame
// pipeline's), at 1.25 display pixels a canvas unit. BM_FirstStill: the first frame of a fresh
// renderer; BM_PressStill: the frame after the marker is selected, over a first frame already
// drawn. Figures: plan_ms, the planning on the model's thread (the part of a main-thread task the
// frame takes); draw_ms, the drawing; plan_us_per_shape. BM_FirstStillAtScale: the first frame with
// the canvas at the view's scales (the frame the canvas's size in pixels: a small window's 585 ×
// 329, a large one's 1033 × 581, 1280 × 720, 1600 × 900 and 2522 × 1418), one shape beside 5,000,
// with phase_pictures_made and phase_pictures_reused (what the drawing resampled once for many
// draws). Run it pinned to two cores (taskset -c 0,1).

#include "OffscreenApplication.h"
#include "document/CompositionDocument.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionShapeObject.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/FilterRegistry.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "render/RasterTargetDrawing.h"
#include "render/RenderLayerPictures.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "support/HugeCompositions.h"
#include "support/TimeMoveKeyForTests.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace {

using namespace vtl;
using Clock = std::chrono::steady_clock;

constexpr int frameWidth = 1600, frameHeight = 900;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct ManyShapes {
    explicit ManyShapes(int count) {
        bench::offscreenApplication("many_shapes_still_bench");
        registerBuiltinFilters();
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize(Size{1280, 720});
        test::ManyObjects many{count};
        many.shadow = test::ShapeShadow{};
        ObjectList shapes;
        for (int i = 0; i < count; ++i)
            shapes.push_back(test::manyObjectsShape(container, i, many));
        marker = makeModelObject<CompositionShapeObject>(&container, std::int32_t(ShapeKind::Rectangle));
        marker->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
        marker->setRect(Rect(560, 336, 80, 48), 0);
        marker->setColor(RGBAColor::device(0, 1, 0.4, 1), 0);
        marker->setFilled(true, 0);
        marker->setDrawsShadow(false, 0);
        shapes.push_back(marker);
        container.addObjectsOnNextFreeTrack(shapes);
        for (const auto& shape : shapes)
            all.push_back(std::static_pointer_cast<CompositionShapeObject>(shape));
    }
    std::uint64_t picturesMade() const {
        std::uint64_t made = 0;
        for (const auto& shape : all)
            made += shape->rasterisationCount();
        return made;
    }
    ~ManyShapes() { document.tearDown(); }

    CompositionDocument document;
    std::shared_ptr<CompositionShapeObject> marker;
    std::vector<std::shared_ptr<CompositionShapeObject>> all;
};

struct StillFigures {
    double planMs = 0, drawMs = 0;
    std::uint64_t phasePicturesMade = 0, phasePicturesReused = 0;
};

// One editing frame: planned here, drawn on a thread of its own.
StillFigures still(VTLObjectsContainerRenderer& renderer, RenderLayerPictures& layers,
                   const ObjectList& selected, int width = frameWidth, int height = frameHeight) {
    ContainerDrawingOptions options;
    options.time = 1;
    options.colorSpace = ColorSpace::deviceRGB();
    options.backingScalingFactor = 1;
    StillFigures figures;
    const auto planned = Clock::now();
    LayeredRenderPlan plan = renderer.planLayeredObjectsInTargetRect(width, height, Rect(0, 0, width, height),
                                                                     selected, selected, options, layers);
    figures.planMs = millisecondsSince(planned);
    BitmapImage image(width, height);
    const auto drawn = Clock::now();
    std::thread([&] {
        RasterTargetDrawing drawing(RasterTarget::over(image));
        layers.drawPlan(std::move(plan), drawing);
        figures.phasePicturesMade = drawing.phasePicturesMade();
        figures.phasePicturesReused = drawing.phasePicturesReused();
    }).join();
    figures.drawMs = millisecondsSince(drawn);
    return figures;
}

void report(benchmark::State& state, const StillFigures& total, int shapes) {
    const double n = double(state.iterations());
    state.counters["plan_ms"] = total.planMs / n;
    state.counters["draw_ms"] = total.drawMs / n;
    state.counters["plan_us_per_shape"] = 1000.0 * total.planMs / n / double(shapes + 1);
}

void BM_FirstStill(benchmark::State& state) {
    const int shapes = int(state.range(0));
    ManyShapes many(shapes);
    StillFigures total;
    for (auto _ : state) {
        VTLObjectsContainerRenderer renderer(many.document.objectsContainer());
        RenderLayerPictures layers;
        const StillFigures figures = still(renderer, layers, {});
        total.planMs += figures.planMs;
        total.drawMs += figures.drawMs;
        state.SetIterationTime((figures.planMs + figures.drawMs) / 1000.0);
    }
    report(state, total, shapes);
}
BENCHMARK(BM_FirstStill)->Arg(1)->Arg(5000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstStillAtScale(benchmark::State& state) {
    const int shapes = int(state.range(0));
    const int width = int(state.range(1)), height = int(state.range(2));
    ManyShapes many(shapes);
    StillFigures total;
    for (auto _ : state) {
        VTLObjectsContainerRenderer renderer(many.document.objectsContainer());
        RenderLayerPictures layers;
        const StillFigures figures = still(renderer, layers, {}, width, height);
        total.planMs += figures.planMs;
        total.drawMs += figures.drawMs;
        total.phasePicturesMade += figures.phasePicturesMade;
        total.phasePicturesReused += figures.phasePicturesReused;
        state.SetIterationTime((figures.planMs + figures.drawMs) / 1000.0);
    }
    report(state, total, shapes);
    const double n = double(state.iterations());
    state.counters["phase_pictures_made"] = double(total.phasePicturesMade) / n;
    state.counters["phase_pictures_reused"] = double(total.phasePicturesReused) / n;
}
// The canvas's size in pixels at the view's scales, one shape beside 5,000.
void stillScales(benchmark::internal::Benchmark* benchmark) {
    const std::pair<int, int> sizes[] = {{585, 329}, {1033, 581}, {1280, 720}, {1600, 900}, {2522, 1418}};
    for (const auto& [width, height] : sizes)
        for (int shapes : {1, 5000})
            benchmark->Args({shapes, width, height});
}
BENCHMARK(BM_FirstStillAtScale)->Apply(stillScales)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PressStill(benchmark::State& state) {
    const int shapes = int(state.range(0));
    ManyShapes many(shapes);
    StillFigures total;
    for (auto _ : state) {
        VTLObjectsContainerRenderer renderer(many.document.objectsContainer());
        RenderLayerPictures layers;
        still(renderer, layers, {});
        const std::uint64_t made = many.picturesMade();
        const std::uint64_t shadows = renderer.storeCount(cachePathShadowImage);
        const StillFigures figures = still(renderer, layers, {many.marker});
        state.counters["pictures_made"] = double(many.picturesMade() - made);
        state.counters["shadows_made"] = double(renderer.storeCount(cachePathShadowImage) - shadows);
        total.planMs += figures.planMs;
        total.drawMs += figures.drawMs;
        state.SetIterationTime((figures.planMs + figures.drawMs) / 1000.0);
    }
    report(state, total, shapes);
}
BENCHMARK(BM_PressStill)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The planning alone: of a fresh renderer (range 1 = 1), or of one that planned and drew the
// frame before (0).
void BM_PlanOnly(benchmark::State& state) {
    const int shapes = int(state.range(0));
    const bool fresh = state.range(1) != 0;
    ManyShapes many(shapes);
    ContainerDrawingOptions options;
    options.time = 1;
    options.colorSpace = ColorSpace::deviceRGB();
    auto renderer = std::make_unique<VTLObjectsContainerRenderer>(many.document.objectsContainer());
    RenderLayerPictures layers;
    if (!fresh) still(*renderer, layers, {});
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            renderer = std::make_unique<VTLObjectsContainerRenderer>(many.document.objectsContainer());
            state.ResumeTiming();
        }
        LayeredRenderPlan plan = renderer->planLayeredObjectsInTargetRect(
            frameWidth, frameHeight, Rect(0, 0, frameWidth, frameHeight), {}, {}, options, layers);
        benchmark::DoNotOptimize(plan);
        state.PauseTiming();
        plan = LayeredRenderPlan();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlanOnly)->Args({5000, 1})->Args({5000, 0})->Args({20000, 1})->Unit(benchmark::kMillisecond);

} // namespace
