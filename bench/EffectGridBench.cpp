// The video effects popover on a 1080p selection, on two cores (offscreen Qt platform):
// - BM_OpenPopover: how long opening blocks the main thread, the selection picture included
//   ("open_ms"), beside that picture alone ("picture_ms"); opening after the picture must take at
//   most 16 ms, which the whole opening bounds;
// - BM_AllStills: from the end of the opening until all 30 stills are shown, beside drawing the same
//   30 bare through CIContextWrapper (shrink included) in the same run, medians of the rounds;
//   "ratio" (target: at most 1.2, and at most 400 ms);
// - BM_HoverFrame414: one hover frame of each filter on the 414-pixel picture as the worker draws
//   it, beside the bare filter draw (medians of 21 draws each, in turns); the slowest filter's time and
//   the largest ratio, and the ratio of all thirty together (targets: at most 10 ms and 1.2);
// - BM_HoverEveryCell: the pointer on each cell in turn for VISTREL_BENCH_HOVER_SECONDS seconds
//   (default 10) with the grid's own timer; "longest_stall_ms" is the longest busy pass of the
//   main loop, "longest_probe_gap_ms" the longest lateness of a 1 ms timer (target: at most 16),
//   "idle_probe_gap_ms" that lateness in the same loop before anything is hovered (the machine's own);
//   "hover_frames_per_s" the hover frames shown (the timer asks for 30 a second).

#include "OffscreenApplication.h"
#include "document/CompositionDocument.h"
#include "library/LibraryEffectApplying.h"
#include "library/MatrixFilterRenderer.h"
#include "library/VideoEffectCatalog.h"
#include "library/views/LibraryEffectPopovers.h"
#include "library/views/LibraryVideoEffectsPopoverViewController.h"
#include "library/views/MatrixRenderView.h"
#include "library_views/HostingPresenter.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/SelectionServices.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionImageObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/imaging/CIContextWrapper.h"
#include "platform/imaging/CIFilter.h"
#include "platform/imaging/FilterRegistry.h"
#include "platform/mainloop/QtMainLoop.h"
#include "render/FilterCatalog.h"
#include "support/TimeMoveKeyForTests.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <vector>

namespace vtl {
namespace {

// Before any thread exists, so that every thread of the program inherits it.
const bool effectGridBenchOnTwoCores = [] {
    cpu_set_t current, two;
    CPU_ZERO(&two);
    if (sched_getaffinity(0, sizeof current, &current) != 0) return false;
    int chosen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && chosen < 2; ++cpu)
        if (CPU_ISSET(cpu, &current)) CPU_SET(cpu, &two), ++chosen;
    return chosen == 2 && sched_setaffinity(0, sizeof two, &two) == 0;
}();

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A 1920 × 1080 picture with detail everywhere: gradients crossed by a fine checker.
ImageRef detailedPicture() {
    auto bitmap = std::make_shared<Bitmap>(1920, 1080);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            const bool checker = ((x / 8) + (y / 8)) % 2 == 0;
            bitmap->setPixel(x, y,
                             Bitmap::Pixel{std::uint8_t(x * 255 / 1919), std::uint8_t(checker ? 200 : 60),
                                           std::uint8_t(y * 255 / 1079), 255});
        }
    return Image::withBitmap(bitmap);
}

// A window controller over a 1080p canvas whose only object, a 1080p picture, is selected.
struct Scene {
    Scene() {
        bench::offscreenApplication("effect_grid_bench");
        registerBuiltinFilters();
        installFilterDescriptionCatalog(FilterCatalog::standard());
        registerVisualObjectClasses();
        registerLibraryEffectPopovers();
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize(Size{1920, 1080});
        picture = makeModelObject<CompositionImageObject>(&container);
        picture->setImage(detailedPicture());
        picture->setOriginalImageSize(Size{1920, 1080});
        picture->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        picture->setRect(Rect(0, 0, 1920, 1080), 0);
        container.addObject(picture);
        QCoreApplication::processEvents();
        controller.setDocument(&document);
        controller.popovers().setPresenter(&presenter);
        controller.setCurrentTime(2);
        controller.setSelectedObjects({picture}, false, SelectionScope::DeselectEverythingElse);
    }

    MatrixRenderView* open() {
        if (!controller.popovers().showPopover(popovers::videoEffects, nullptr, PopoverEdge::MaxY))
            return nullptr;
        auto* popover = dynamic_cast<LibraryVideoEffectsPopoverViewController*>(
            controller.popovers().currentController());
        return popover ? popover->matrixRenderView() : nullptr;
    }
    void close() {
        controller.popovers().closeCurrentPopover();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    CompositionDocument document;
    std::shared_ptr<CompositionImageObject> picture;
    test::HostingPresenter presenter;
    CompositionMainWindowController controller;
};

Scene& scene() {
    static Scene* shared = new Scene;
    return *shared;
}

// Runs the event loop, sleeping between events, until every still is shown (or 10 s pass).
void waitForStills(MatrixRenderView& grid) {
    QTimer watchdog;
    watchdog.start(100);
    const auto start = Clock::now();
    while (grid.stillsReady() < grid.numberOfItems() && msSince(start) < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The cell's draw as the bare filter: defaults, centred, into the fitted rectangle on grey.
void drawBare(CIFilter& filter, const BitmapRef& picture, BitmapImage& cell, const char* key = nullptr,
              double value = 0) {
    filter.setDefaults();
    filter.setValue("inputImage", CIImage::imageWithBitmap(picture));
    if (filter.hasInput("inputCenter"))
        filter.setValue("inputCenter", CIVector{picture->width() * 0.5, picture->height() * 0.5});
    if (key) filter.setValue(key, value);
    fillRasterRect(RasterTarget::over(cell), Rect(0, 0, 128, 128), MatrixFilterRenderer::backgroundGrey);
    CIContextWrapper& wrapper = CIContextWrapper::sharedCIContextWrapper();
    std::unique_ptr<CIContext> context = wrapper.newCIContextWithTarget(RasterTarget::over(cell));
    const double height = 128.0 * picture->height() / picture->width();
    Status drawn =
        wrapper.drawCIImage(filter.outputImage(), *context, Rect(0, (128 - height) / 2, 128, height),
                            Rect(0, 0, picture->width(), picture->height()));
    wrapper.releaseCIContext(std::move(context));
    benchmark::DoNotOptimize(drawn);
}

void BM_OpenPopover(benchmark::State& state) {
    Scene& shared = scene();
    const float scale = selectionRenderScale(sizeOfSelectionRightNow(shared.controller));
    double openMs = 0, pictureMs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        Result<BitmapImage> picture = imageOfSelectedObjectsRightNow(shared.controller, scale);
        pictureMs += msSince(start);
        benchmark::DoNotOptimize(picture);
        start = Clock::now();
        MatrixRenderView* grid = shared.open();
        openMs += msSince(start);
        state.PauseTiming();
        if (!grid || grid->numberOfItems() != 30) state.SkipWithError("The grid did not open with 30 cells.");
        shared.close();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = openMs / n;
    state.counters["picture_ms"] = pictureMs / n;
    state.counters["two_cores"] = effectGridBenchOnTwoCores;
}
BENCHMARK(BM_OpenPopover)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_AllStills(benchmark::State& state) {
    Scene& shared = scene();
    const float scale = selectionRenderScale(sizeOfSelectionRightNow(shared.controller));
    std::vector<double> stillsTimes, bareTimes;
    for (auto _ : state) {
        MatrixRenderView* grid = shared.open();
        if (!grid) {
            state.SkipWithError("The grid did not open.");
            return;
        }
        const auto start = Clock::now();
        waitForStills(*grid);
        stillsTimes.push_back(msSince(start));
        shared.close();

        // The same thirty, bare, from the same picture.
        Result<BitmapImage> picture = imageOfSelectedObjectsRightNow(shared.controller, scale);
        const auto bareStart = Clock::now();
        Result<BitmapRef> shrunk = shrinkPreviewPicture(*picture);
        for (const VideoEffectEntry& entry : videoEffectCatalogue()) {
            std::unique_ptr<CIFilter> filter = CIFilter::filterWithName(entry.filterName);
            BitmapImage cell{128, 128};
            drawBare(*filter, *shrunk, cell);
        }
        bareTimes.push_back(msSince(bareStart));
    }
    // Medians: the machine is shared, and a round another program preempts says nothing.
    const double stillsMs = median(stillsTimes), bareMs = median(bareTimes);
    state.counters["stills_ms"] = stillsMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["ratio"] = stillsMs / bareMs;
}
BENCHMARK(BM_AllStills)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

void BM_HoverFrame414(benchmark::State& state) {
    Scene& shared = scene();
    Result<BitmapImage> picture = imageOfSelectedObjectsRightNow(
        shared.controller, selectionRenderScale(sizeOfSelectionRightNow(shared.controller)));
    Result<BitmapRef> shrunk = shrinkPreviewPicture(*picture);
    if (!shrunk || (*shrunk)->width() != 414) {
        state.SkipWithError("The preview picture is not 414 pixels wide.");
        return;
    }
    double slowestMs = 0, largestRatio = 0, allFramesMs = 0, allBareMs = 0;
    // One draw of each first, both ways: the pool, the filters and the caches warm, so the filter
    // measured first pays no start-up.
    for (const VideoEffectEntry& entry : videoEffectCatalogue()) {
        MatrixFilterRenderer renderer(entry.filterName, {}, entry.animationKeyName);
        renderer.prepareRenderingForImage(*shrunk, Size{138, 138});
        BitmapImage cell{128, 128};
        benchmark::DoNotOptimize(
            renderer.drawImageForProgress(0.5f, RasterTarget::over(cell), Rect(0, 0, 128, 128)));
        std::unique_ptr<CIFilter> filter = CIFilter::filterWithName(entry.filterName);
        drawBare(*filter, *shrunk, cell);
    }
    std::string slowest, mostAbove;
    for (auto _ : state) {
        for (const VideoEffectEntry& entry : videoEffectCatalogue()) {
            MatrixFilterRenderer renderer(entry.filterName, {}, entry.animationKeyName);
            renderer.prepareRenderingForImage(*shrunk, Size{138, 138});
            std::unique_ptr<CIFilter> filter = CIFilter::filterWithName(entry.filterName);
            constexpr int frames = 21;
            std::vector<double> frameTimes, bareTimes;
            for (int frame = 0; frame < frames; ++frame) {
                const float progress = float(frame) / (frames - 1);
                const auto drawCell = [&] {
                    BitmapImage cell{128, 128};
                    const auto start = Clock::now();
                    benchmark::DoNotOptimize(renderer.drawImageForProgress(progress, RasterTarget::over(cell),
                                                                           Rect(0, 0, 128, 128)));
                    frameTimes.push_back(msSince(start));
                };
                const auto drawBareCell = [&] {
                    BitmapImage bare{128, 128};
                    const auto start = Clock::now();
                    drawBare(*filter, *shrunk, bare,
                             entry.animationKeyName.empty() ? nullptr : entry.animationKeyName.c_str(),
                             renderer.animationValue(progress));
                    bareTimes.push_back(msSince(start));
                };
                // Each goes first every other time, so neither always meets cold caches.
                if (frame % 2) {
                    drawCell();
                    drawBareCell();
                } else {
                    drawBareCell();
                    drawCell();
                }
            }
            // Medians: a draw preempted by another program says nothing about either.
            const double frameMs = median(frameTimes), bareFrameMs = median(bareTimes);
            allFramesMs += frameMs;
            allBareMs += bareFrameMs;
            char text[96];
            std::snprintf(text, sizeof text, "%s %.2f ms", entry.filterName.c_str(), frameMs);
            if (frameMs > slowestMs) slowestMs = frameMs, slowest = text;
            std::snprintf(text, sizeof text, "%s %.2f/%.2f ms", entry.filterName.c_str(), frameMs,
                          bareFrameMs);
            if (frameMs / bareFrameMs > largestRatio) largestRatio = frameMs / bareFrameMs, mostAbove = text;
        }
    }
    state.counters["slowest_frame_ms"] = slowestMs;
    state.counters["largest_ratio"] = largestRatio;
    state.counters["all_filters_ratio"] = allFramesMs / allBareMs;
    state.SetLabel("slowest " + slowest + ", largest ratio " + mostAbove);
}
BENCHMARK(BM_HoverFrame414)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HoverEveryCell(benchmark::State& state) {
    Scene& shared = scene();
    const char* configured = std::getenv("VISTREL_BENCH_HOVER_SECONDS");
    const double perCell = configured ? std::max(0.05, std::atof(configured)) : 10.0;
    for (auto _ : state) {
        MatrixRenderView* grid = shared.open();
        if (!grid) {
            state.SkipWithError("The grid did not open.");
            return;
        }
        waitForStills(*grid);
        QWidget* viewport = grid->viewport();
        grid->resize(grid->width(), 30 * 150 / 3 + 10); // every row in view
        QCoreApplication::processEvents();
        // The busy part of each pass: from waking up to going back to sleep.
        double longest = 0;
        QElapsedTimer busy;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        const auto awake =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { busy.start(); });
        const auto asleep = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (busy.isValid()) longest = std::max(longest, busy.nsecsElapsed() / 1e6);
            busy.invalidate();
        });
        // A 1 ms probe besides: the longest gap between its firings, less its interval.
        double longestGap = 0;
        QElapsedTimer sinceProbe;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (sinceProbe.isValid()) longestGap = std::max(longestGap, sinceProbe.nsecsElapsed() / 1e6 - 1);
            sinceProbe.start();
        });
        std::size_t cell = 0;
        QEventLoop loop;
        QTimer mover;
        const auto moveTo = [&](std::size_t index) {
            const QPoint at = grid->viewportRectForIndex(long(index)).center();
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        };
        QObject::connect(&mover, &QTimer::timeout, [&] {
            if (++cell >= grid->numberOfItems()) return loop.quit();
            moveTo(cell);
        });
        // First the same loop with nothing hovered: what the machine alone does to the probe.
        double idleGap = 0;
        std::size_t framesBefore = 0;
        const double idleSeconds = std::max(3.0, perCell);
        QTimer::singleShot(int(idleSeconds * 1000), &loop, [&] {
            idleGap = longestGap;
            longestGap = 0;
            longest = 0;
            framesBefore = grid->hoverFramesShown();
            moveTo(0);
            mover.start(int(perCell * 1000));
        });
        probe.start(1);
        loop.exec();
        QObject::disconnect(awake);
        QObject::disconnect(asleep);
        const double frames = double(grid->hoverFramesShown() - framesBefore);
        state.counters["longest_stall_ms"] = longest;
        state.counters["longest_probe_gap_ms"] = longestGap;
        state.counters["idle_probe_gap_ms"] = idleGap;
        state.counters["hover_frames_per_s"] = frames / (perCell * double(grid->numberOfItems()));
        state.counters["seconds_per_cell"] = perCell;
        shared.close();
    }
}
BENCHMARK(BM_HoverEveryCell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace vtl
