// The composition window's preview on a 1920 × 1080 canvas of five layers (a recording, a movie,
// an image, a text with a shadow and a shape), shown at its own size:
//  - one preview frame beside the offscreen generator's bitmapFromObjectsContainer at the same size
//    and times, in the same run (goal: at most 1.2 times the generator);
//  - playback on the pane's own frame timer for PREVIEW_BENCH_SECONDS (default 60): ticks a
//    second and late ticks (a gap between ticks longer than one and a half refreshes of 60 Hz),
//    then what reached the screen: frames shown a second (goal 59 or more), gaps between shown
//    frames longer than one and a half refreshes (goal none), the longest gap, and the frames the
//    drawing thread dropped; the longest main-thread stall, seen by a 1 ms heartbeat timer (goal
//    at most 16 ms), the stalls over 16 ms, and the most CPU time the main thread spent between
//    two beats (what the preview itself costs, apart from other processes taking the cores);
//  - the first frame after the pane is given the document (goal at most 1 s).
// Run on two cores: taskset -c 0,1 build/bench/preview_bench. PREVIEW_BENCH_PANE=WxH plays in a
// pane of that size; with PREVIEW_BENCH_SHOW=1 and a display, in a window on screen.

#include "FiveLayerComposition.h"
#include "editing/EditingState.h"
#include "mainwindow/PreviewPaneHost.h"
#include "platform/foundation/MonotonicClock.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "render/views/CompositionPreviewPane.h"
#include "render/views/PreviewView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

constexpr int canvasWidth = bench::fiveLayerCanvasWidth, canvasHeight = bench::fiveLayerCanvasHeight;
// The pane's margins around a canvas shown at its own size.
constexpr int paneWidth = canvasWidth + 12, paneHeight = canvasHeight + 12;

double playbackSeconds() {
    const char* text = std::getenv("PREVIEW_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 60.0;
    return seconds >= 1 ? seconds : 60.0;
}

QApplication& previewBenchApplication() {
    static int argc = 1;
    static char name[] = "preview_bench";
    static char* argv[] = {name, nullptr};
    const char* show = std::getenv("PREVIEW_BENCH_SHOW");
    if (!(show && *show == '1')) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: at exit Qt's own statics go first, and its destructor would then crash.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Never destroyed: the exit handler that removes the folder runs after static objects are gone.
const fs::path& previewBenchFolder() {
    static const fs::path& folder = *[] {
        auto* made =
            new fs::path(fs::temp_directory_path() / ("preview-bench-" + std::to_string(::getpid())));
        fs::create_directories(*made);
        std::atexit([] { fs::remove_all(previewBenchFolder()); });
        return made;
    }();
    return folder;
}

struct PreviewScene : bench::FiveLayerComposition {
    PreviewScene()
        : FiveLayerComposition((previewBenchApplication(), previewBenchFolder()), playbackSeconds()) {}
};

// The window's side of the pane: the editing state, with a stop that ends the playback.
class BenchPreviewHost : public PreviewPaneHost {
public:
    explicit BenchPreviewHost(CompositionDocument* document)
        : document_(document) {}
    CompositionDocument* document() override { return document_; }
    EditingState& editingState() override { return state; }
    void setCurrentTimeFromPlayback(double seconds) override {
        const double now = monotonicSeconds();
        if (lastFrameSeconds > 0) {
            const double gap = now - lastFrameSeconds;
            longestFrameGap = std::max(longestFrameGap, gap);
            if (gap > 1.5 / 60.0) {
                ++droppedFrames;
                if (std::getenv("PREVIEW_BENCH_TRACE"))
                    std::fprintf(stderr, "gap of %.1f ms before the frame at %.3f s\n", gap * 1000, seconds);
            }
        }
        lastFrameSeconds = now;
        ++frames;
        state.setCurrentTime(seconds);
    }
    void stopPlay() override {
        state.setIsPlaying(false);
        state.clampCurrentTimeToMaxTime();
    }
    void setPlaybackFPS(double) override {}
    void addTimeIntervalToCurrentTime(double) override {}

    EditingState state;
    std::int64_t frames = 0, droppedFrames = 0;
    double lastFrameSeconds = 0, longestFrameGap = 0;

private:
    CompositionDocument* document_;
};

// PREVIEW_BENCH_PANE=WxH plays in a pane of that size (the canvas fitted into it).
QSize playbackPaneSize() {
    int width = 0, height = 0;
    if (const char* text = std::getenv("PREVIEW_BENCH_PANE");
        text && std::sscanf(text, "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
        return QSize(width, height);
    return QSize(paneWidth, paneHeight);
}

double mainThreadCpuSeconds() {
    timespec cpuTime{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuTime);
    return double(cpuTime.tv_sec) + double(cpuTime.tv_nsec) * 1e-9;
}

void runEventsFor(int ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The pane shown at the size that puts the canvas at its own size, its first frame drawn.
struct ShownPane {
    explicit ShownPane(PreviewScene& scene, QSize size = QSize(paneWidth, paneHeight))
        : host(&scene.document)
        , pane(host) {
        host.state.setMaxTime(playbackSeconds());
        pane.setDocument(&scene.document);
        pane.installObservers();
        pane.widget()->resize(size);
        pane.widget()->show();
        pane.contentViewDidAddToSuperView();
    }
    BenchPreviewHost host;
    CompositionPreviewPane pane;
};

void BM_PreviewFrameBesideGenerator(benchmark::State& state) {
    PreviewScene scene;
    ShownPane shown(scene);
    PreviewView& view = *shown.pane.previewView();
    VTLObjectsContainerImageGenerator generator({double(canvasWidth), double(canvasHeight)}, 1.0f, nullptr,
                                                GeneratorAlpha::Without);
    generator.setObjectsContainer(scene.document.objectsContainer());
    // Both warm their caches and decoders first.
    for (int i = 0; i < 10; ++i) {
        view.drawFrame(i / 30.0, true);
        benchmark::DoNotOptimize(generator.bitmapFromObjectsContainer(*scene.container(), i / 30.0, true));
    }
    double previewSeconds = 0, generatorSeconds = 0;
    std::int64_t frames = 0;
    double time = 10 / 30.0;
    for (auto _ : state) {
        double start = monotonicSeconds();
        view.drawFrame(time, true);
        previewSeconds += monotonicSeconds() - start;
        start = monotonicSeconds();
        auto bitmap = generator.bitmapFromObjectsContainer(*scene.container(), time, true);
        generatorSeconds += monotonicSeconds() - start;
        if (!bitmap) state.SkipWithError(bitmap.error().c_str());
        ++frames;
        time += 1 / 60.0;
        if (time > playbackSeconds()) time = 0;
    }
    if (view.width() != paneWidth || frames == 0) state.SkipWithError("the pane is not at its size");
    state.counters["preview_ms"] = previewSeconds / double(frames) * 1000;
    state.counters["generator_ms"] = generatorSeconds / double(frames) * 1000;
    state.counters["preview_over_generator"] = previewSeconds / generatorSeconds;
}
BENCHMARK(BM_PreviewFrameBesideGenerator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(120);

void BM_PlaybackOnTheFrameTimer(benchmark::State& state) {
    PreviewScene scene;
    for (auto _ : state) {
        ShownPane shown(scene, playbackPaneSize());
        runEventsFor(300);
        // The heartbeat fires every millisecond the main thread is free. The main thread's own CPU
        // time over a gap tells work from the machine running other processes meanwhile.
        double lastBeat = monotonicSeconds(), longestStall = 0;
        double lastBeatCpu = mainThreadCpuSeconds(), longestBusyStall = 0;
        std::int64_t stalls = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double now = monotonicSeconds();
            const double cpu = mainThreadCpuSeconds();
            longestStall = std::max(longestStall, now - lastBeat);
            if (now - lastBeat > 0.016) ++stalls;
            longestBusyStall = std::max(longestBusyStall, cpu - lastBeatCpu);
            lastBeat = now;
            lastBeatCpu = cpu;
        });
        heartbeat.start(1);
        const double start = monotonicSeconds();
        shown.host.state.setIsPlaying(true);
        while (shown.host.state.isPlaying())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double elapsed = monotonicSeconds() - start;
        heartbeat.stop();
        shown.pane.previewView()->waitForPlaybackFrames();
        const PlaybackFramePipeline::Counts drawn = shown.pane.previewView()->playbackFrameCounts();
        state.counters["ticks_per_s"] = double(shown.host.frames) / elapsed;
        state.counters["ticks"] = double(shown.host.frames);
        state.counters["late_ticks"] = double(shown.host.droppedFrames);
        state.counters["longest_tick_gap_ms"] = shown.host.longestFrameGap * 1000;
        state.counters["shown_fps"] = double(drawn.shown) / elapsed;
        state.counters["shown_gaps_over_25ms"] = double(drawn.longGaps);
        state.counters["longest_shown_gap_ms"] = drawn.longestGapSeconds * 1000;
        state.counters["frames_dropped_by_drawing"] = double(drawn.dropped);
        state.counters["longest_stall_ms"] = longestStall * 1000;
        state.counters["stalls_over_16ms"] = double(stalls);
        state.counters["longest_stall_cpu_ms"] = longestBusyStall * 1000;
        state.counters["played_s"] = elapsed;
    }
}
BENCHMARK(BM_PlaybackOnTheFrameTimer)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_FirstFrameAfterOpening(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        PreviewScene scene;
        state.ResumeTiming();
        const double start = monotonicSeconds();
        ShownPane shown(scene);
        while (shown.pane.previewView()->framesDrawn() == 0 && monotonicSeconds() - start < 10)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.counters["first_frame_ms"] = (monotonicSeconds() - start) * 1000;
    }
}
BENCHMARK(BM_FirstFrameAfterOpening)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
