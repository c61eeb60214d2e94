// The camera preview's cost on the main thread: a 1080p, 30 frames a second test-pattern camera
// shown at 320 × 240 (frames scaled on the camera's thread, the newest drawn when the view
// paints) beside the bare baseline of painting a 320 × 240 picture once per frame. Both report
// main-thread CPU time per frame; the preview also reports frames delivered and drawn. Then a
// screen miniature (grab and scale of a whole display into 170 × 102) as the chooser's worker
// takes it, needing an X display, and the main thread's longest pass while the chooser runs
// its passes. Offscreen Qt platform; run pinned to two cores.

#include "platform/capture/Camera.h"
#include "platform/capture/Screens.h"
#include "platform/ui/View.h"
#include "recordui/views/CameraPreviewView.h"
#include "recordui/views/RecordFullscreenRecordWindowPopoverController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

namespace {

using namespace vtl;

// Runs the event loop for that long, sleeping while there is nothing to do.
void runLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class BarePictureView : public QWidget {
public:
    BarePictureView()
        : picture_(320, 240, QImage::Format_RGB32) {
        picture_.fill(Qt::darkCyan);
    }
    int painted = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(rect(), picture_);
        ++painted;
    }

private:
    QImage picture_;
};

void BM_BarePictureDrawPerFrame(benchmark::State& state) {
    BarePictureView view;
    view.resize(320, 240);
    view.show();
    runLoopFor(50);
    // A new picture each 33 ms, as a camera of 30 frames a second would bring.
    QTimer frameClock;
    frameClock.setInterval(33);
    QObject::connect(&frameClock, &QTimer::timeout, &view, [&view] { view.update(); });
    frameClock.start();
    double cpu = 0;
    int frames = 0;
    for (auto _ : state) {
        const int before = view.painted;
        const double start = threadCpuSeconds();
        runLoopFor(1000);
        cpu += threadCpuSeconds() - start;
        frames += view.painted - before;
    }
    state.counters["mainCpuPerFrameUs"] = frames ? cpu / frames * 1e6 : 0;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_BarePictureDrawPerFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CameraPreview1080pAt320x240(benchmark::State& state) {
    CameraPreviewView view;
    view.resize(320, 240);
    view.setOpener([](const std::string&) -> Result<std::unique_ptr<Camera>> {
        return makeTestPatternCamera(1920, 1080, 30);
    });
    view.show();
    view.setCamera("pattern");
    QElapsedTimer warm;
    warm.start();
    while (view.drawnFrameCount() == 0 && warm.elapsed() < 5000)
        runLoopFor(20);
    double cpu = 0;
    std::uint64_t delivered = 0;
    std::uint64_t drawn = 0;
    for (auto _ : state) {
        const std::uint64_t delivered0 = view.deliveredFrameCount();
        const std::uint64_t drawn0 = view.drawnFrameCount();
        const double start = threadCpuSeconds();
        runLoopFor(1000);
        cpu += threadCpuSeconds() - start;
        delivered += view.deliveredFrameCount() - delivered0;
        drawn += view.drawnFrameCount() - drawn0;
    }
    view.setCamera(std::nullopt);
    state.counters["mainCpuPerFrameUs"] = drawn ? cpu / static_cast<double>(drawn) * 1e6 : 0;
    state.counters["delivered"] = static_cast<double>(delivered);
    state.counters["drawn"] = static_cast<double>(drawn);
}
BENCHMARK(BM_CameraPreview1080pAt320x240)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScreenMiniature(benchmark::State& state) {
    Result<std::vector<ScreenDescription>> screens = listScreens();
    if (!screens || screens.value().empty()) {
        state.SkipWithError("No X display to grab.");
        return;
    }
    const ScreenDescription screen = screens.value().front();
    (void)grabScreenMiniature(screen); // the grabber's first use sets up its shared memory
    for (auto _ : state)
        benchmark::DoNotOptimize(grabScreenMiniature(screen));
    state.counters["screenWidth"] = screen.frame.width();
    state.counters["screenHeight"] = screen.frame.height();
}
BENCHMARK(BM_ScreenMiniature)->Unit(benchmark::kMillisecond);

// The main thread's longest stall while the chooser takes its miniatures over and over for 3 s.
void BM_MainThreadWhileChooserRefreshes(benchmark::State& state) {
    Result<std::vector<ScreenDescription>> screens = listScreens();
    if (!screens || screens.value().empty()) {
        state.SkipWithError("No X display to grab.");
        return;
    }
    QWidget window;
    auto* anchor = new View(Rect{0, 0, 40, 40});
    anchor->setParent(&window);
    window.show();
    for (auto _ : state) {
        auto chooser =
            BaseRecordWindowPopoverController::create<RecordFullscreenRecordWindowPopoverController>(nullptr);
        chooser->openAttachedToView(anchor);
        // A pass asked for every 100 ms (one runs at a time); a 1 ms tick measures the main
        // thread's longest gap.
        QTimer refresh;
        refresh.setInterval(100);
        QObject::connect(&refresh, &QTimer::timeout, [&chooser] { chooser->refreshMiniatures(); });
        refresh.start();
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
        tick.start();
        runLoopFor(3000);
        chooser->close();
        state.counters["longestMainGapMs"] = static_cast<double>(longest);
    }
}
BENCHMARK(BM_MainThreadWhileChooserRefreshes)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same 1 ms tick with nothing else to do: the machine's own scheduling gaps, for comparison.
void BM_MainThreadIdleBaseline(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
        tick.start();
        runLoopFor(3000);
        state.counters["longestMainGapMs"] = static_cast<double>(longest);
    }
}
BENCHMARK(BM_MainThreadIdleBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Widgets draw off-screen; the miniatures are grabbed from the X display in DISPLAY.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
