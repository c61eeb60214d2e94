// The timeline's clips on the offscreen platform in a 1600 × 400 pane: 40 recording clips with
// their stored thumbnails and 20 sound clips with their waveforms, all in view.
//   - BM_PaneRepaint: one repaint of the pane once the thumbnails are in memory (target: at most
//     8 ms);
//   - BM_ObjectsOwnDrawing: the objects drawing their thumbnails and waveforms into the same
//     rectangles, which the repaint adds bars, edges, labels and compositing to (target: the
//     repaint at most 1.3 times this, printed after the benchmarks);
//   - BM_StallsWhileProducing: 20 recordings and 20 sounds added at once, the main loop run until
//     every waveform is made; "longest_stall_ms" is the longest main-loop pass (target: at most 16).
// Run it pinned to two cores (taskset -c 0,1).

#include "BenchMediaFile.h"
#include "OffscreenApplication.h"
#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/mainloop/QtMainLoop.h"
#include "timeline/ClipContentPainter.h"
#include "timeline/ClipPreviewSource.h"
#include "timeline/VTLSequencerViewController.h"
#include "timeline/support/ManualRefreshScheduler.h"
#include "timeline/views/AnimatedScrollView.h"
#include "timeline/views/SequencerPane.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace vtl {
namespace {

constexpr int recordingCount = 40;
constexpr int soundCount = 20;
constexpr double clipSeconds = 6;
constexpr double spacingPixels = 6.5;
// 20 clips a row in the pane's 1566 px of timeline.
constexpr double pixelsPerSecondScale = 12;

QApplication& application() {
    static QApplication* app = [] {
        QApplication* made = &bench::offscreenApplication("clip_view_bench");
        AudioHardware::setShared(std::make_shared<NullAudioHardware>());
        registerVisualObjectClasses();
        CompositionAudioTrackObject::registerClasses();
        return made;
    }();
    return *app;
}

struct BenchMedia {
    std::string recording;
    std::string sound;
};

// One synthetic recording package and one sound file, made once.
const BenchMedia& media() {
    static const BenchMedia made = [] {
        BenchMedia files;
        files.sound = bench::makeBenchSound("clip-view-sound.m4a", clipSeconds);
        bench::removeAtExit(files.sound);
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             (std::to_string(::getpid()) + "-clip-view.vistrelRecord");
        const std::string command = std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + folder.string() +
                                    "' --seconds " + std::to_string(int(clipSeconds)) +
                                    " --fps 10 --size 640x360 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "could not make the benchmark recording\n");
            std::exit(1);
        }
        static const std::string removed = folder.string();
        std::atexit([] { std::filesystem::remove_all(removed); });
        files.recording = folder.string();
        return files;
    }();
    return made;
}

// Runs main-loop passes (the timeline's coalesced refreshes included) until the condition holds or
// 60 s pass; answers the longest pass.
template <typename Pass, typename Done> double runUntil(Pass pass, Done done) {
    double longest = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        longest = std::max(
            longest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return longest;
}

// A shown pane over a document with the recordings on two rows and the sounds on a third.
struct ClipViewFixture {
    ClipViewFixture(int recordings, int sounds) {
        application();
        auto owned = std::make_unique<test::ManualRefreshScheduler>();
        scheduler = owned.get();
        pane = std::make_unique<SequencerPane>(host, std::move(owned));
        pane->resize(1600, 400);
        pane->show();
        pane->setDocument(&document);
        pane->controller().setPixelsPerSecond(pixelsPerSecondScale);
        const BenchMedia& files = media();
        for (int i = 0; i < recordings; ++i)
            document.addFilesFromPaths({files.recording}, (i % 20) * spacingPixels);
        for (int i = 0; i < sounds; ++i)
            document.addFilesFromPaths({files.sound}, i * spacingPixels);
        settle();
    }
    ~ClipViewFixture() {
        pane->setDocument(nullptr);
        pane.reset();
    }
    void settle() {
        scheduler->runPending();
        QApplication::processEvents();
    }
    std::vector<std::shared_ptr<CompositionAudioTrackObject>> sounds() const {
        std::vector<std::shared_ptr<CompositionAudioTrackObject>> found;
        for (const auto& object : document.objectsContainer()->allObjects())
            if (auto sound = std::dynamic_pointer_cast<CompositionAudioTrackObject>(object))
                found.push_back(sound);
        return found;
    }
    bool waveformsDone() const {
        const auto all = sounds();
        return std::all_of(all.begin(), all.end(),
                           [](const auto& sound) { return sound->waveformExtractionDone(); });
    }
    double waitForPreviews() {
        const double longest = runUntil(
            [&] {
                scheduler->runPending();
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            },
            [&] { return waveformsDone(); });
        settle();
        return longest;
    }

    CompositionDocument document;
    CompositionMainWindowController host;
    test::ManualRefreshScheduler* scheduler = nullptr;
    std::unique_ptr<SequencerPane> pane;
};

ClipViewFixture& readyFixture() {
    static ClipViewFixture* fixture = [] {
        auto* made = new ClipViewFixture(recordingCount, soundCount);
        made->waitForPreviews();
        // The first repaints read the recordings' stored thumbnails in from their packages (about
        // 0.8 s at 4 ms a repaint); "ready" is after that.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < until) {
            made->pane->repaint();
            QApplication::processEvents();
        }
        return made;
    }();
    return *fixture;
}

double repaintMs = 0;
double ownDrawingMs = 0;

void BM_PaneRepaint(benchmark::State& state) {
    ClipViewFixture& fixture = readyFixture();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        fixture.pane->repaint();
    repaintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                double(state.iterations());
    state.counters["clips"] = double(fixture.document.objectsContainer()->allObjects().size());
}
BENCHMARK(BM_PaneRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ObjectsOwnDrawing(benchmark::State& state) {
    ClipViewFixture& fixture = readyFixture();
    struct Body {
        std::unique_ptr<ClipPreviewSource> source;
        Size size;
    };
    std::vector<Body> bodies;
    for (const auto& object : fixture.document.objectsContainer()->allObjects())
        bodies.push_back(
            {clipPreviewSourceFor(*object),
             Size{(object->snapEndTime() - object->snapStartTime()) * pixelsPerSecondScale, 56}});
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const Body& body : bodies) {
            auto context = GraphicsContext::createBitmapContext(int(body.size.width), int(body.size.height));
            const Size strip{body.size.width, body.size.height - ClipContentPainter::topBarHeight};
            const double seconds = body.size.width / pixelsPerSecondScale;
            if (body.source->preview() == ClipPreviewSource::Preview::Thumbnails)
                body.source->drawThumbs(*context, strip, body.source->movieStartTime(), seconds,
                                        pixelsPerSecondScale, Point{0, 0}, 0);
            else if (body.source->preview() == ClipPreviewSource::Preview::Waveform)
                body.source->drawPoints(*context, strip, body.source->movieStartTime(), seconds,
                                        pixelsPerSecondScale, Point{0, 0});
            benchmark::DoNotOptimize(context->makeImage());
        }
    }
    ownDrawingMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations());
}
BENCHMARK(BM_ObjectsOwnDrawing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StallsWhileProducing(benchmark::State& state) {
    for (auto _ : state) {
        ClipViewFixture fixture(recordingCount / 2, soundCount);
        const double longest = fixture.waitForPreviews();
        state.counters["longest_stall_ms"] = longest;
        state.counters["waveforms_done"] = fixture.waveformsDone();
    }
}
BENCHMARK(BM_StallsWhileProducing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

struct RatioPrinter {
    ~RatioPrinter() {
        if (repaintMs > 0 && ownDrawingMs > 0)
            std::printf("pane repaint / objects' own drawing: %.2f (%.3f ms / %.3f ms)\n",
                        repaintMs / ownDrawingMs, repaintMs, ownDrawingMs);
    }
} ratioPrinter;

} // namespace
} // namespace vtl
