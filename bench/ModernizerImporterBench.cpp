// The movie modernizer on a 60 s 720p cinepak movie with IMA4 sound against the ffmpeg tool's
// `-c:v libx264 -crf 18 -c:a aac` on the same file, and the importer's reading of a 5,000-object
// composition against opening it with openDocument; each baseline runs in the same program, and
// its counter carries the ratio. Run pinned to two cores (taskset -c 0,1); ffmpeg inherits it.
// MODERNIZER_BENCH_MOVIE names a legacy movie to use instead of the one made here (the cinepak
// encoder is slow: the made movie repeats a 10-frame clip and is kept in the temporary folder).

#include "document/CompositionDocument.h"
#include "document/DocumentOpening.h"
#include "importer/MetadataImport.h"
#include "model/CompositionBaseObject.h"
#include "model/SharedMediaManager.h"
#include "modernizer/MovieModernizer.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/Log.h"
#include "support/TimeMoveKeyForTests.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Measures two pairs of jobs, in which the first benchmark leaves its mean seconds in a namespace
// variable and the second divides by or into it for a ratio counter. The order of registration
// therefore matters, and the counter is left out when the first of a pair gave no figure. Inputs
// are made on first use by functions holding a static, which the benchmarks call ahead of their
// timed loops; an empty path means the input could not be made, and the benchmark is skipped.
// Working files go into a folder named after the process, removed at exit.
const fs::path& modernizerBenchFolder() {
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("modernizer-bench-" + std::to_string(::getpid()));
        fs::create_directories(made);
        std::atexit([] {
            fs::remove_all(fs::temp_directory_path() / ("modernizer-bench-" + std::to_string(::getpid())));
        });
        return made;
    }();
    return folder;
}

// The redirection is added at the end and so covers a single command, not several joined in one
// string. True means exit status 0.
bool runShell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// 60 s of 720p cinepak at 25 fps with 44.1 kHz IMA4 sound.
const fs::path& legacyMovie() {
    static const fs::path movie = [] {
        if (const char* given = std::getenv("MODERNIZER_BENCH_MOVIE")) return fs::path(given);
        // Lies outside the per-process folder so that it survives the removal at exit. An existing
        // file is used as it is, so a change to the recipe below takes effect once that file is
        // deleted.
        const fs::path kept = fs::temp_directory_path() / "modernizer-bench-cinepak-720p-60s.mov";
        if (fs::exists(kept)) return kept;
        const fs::path clip = modernizerBenchFolder() / "clip.mov";
        // The slow encoder handles just 0.4 s, which is 10 frames at 25 fps. Looping 149 more
        // times gives 150 passes, or 60 s and 1,500 frames, and "-c:v copy" repeats the encoded
        // frames without encoding again.
        const bool made =
            runShell("ffmpeg -nostdin -y -f lavfi -i testsrc2=s=1280x720:r=25:d=0.4 -c:v cinepak " +
                     clip.string()) &&
            runShell(
                "ffmpeg -nostdin -y -stream_loop 149 -i " + clip.string() +
                " -f lavfi -i sine=f=440:r=44100:d=60 -map 0:v -map 1:a -c:v copy -c:a adpcm_ima_qt -t 60 " +
                kept.string());
        return made ? kept : fs::path();
    }();
    return movie;
}

struct SpeedFigures {
    // Mean seconds per conversion; 0 means not measured, and then no speed ratio is reported.
    double ourSeconds = 0;
};
SpeedFigures modernizerFigures;

void BM_ModernizeCinepak720p(benchmark::State& state) {
    setLogSink([](std::string_view) {});
    if (legacyMovie().empty()) return state.SkipWithError("the legacy movie cannot be made");
    const fs::path target = modernizerBenchFolder() / "modern.mov";
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!modernizeMovie(legacyMovie().string(), target.string()).ok())
            return state.SkipWithError("the conversion failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Kept by hand, beside the library's own timing, so that the ffmpeg benchmark can read it. It
    // is reached after the loop has finished without a failure.
    modernizerFigures.ourSeconds = seconds / double(state.iterations());
}
BENCHMARK(BM_ModernizeCinepak720p)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

void BM_FfmpegX264Crf18Aac(benchmark::State& state) {
    if (legacyMovie().empty()) return state.SkipWithError("the legacy movie cannot be made");
    const fs::path target = modernizerBenchFolder() / "ffmpeg.mov";
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // "-y" is needed because the second iteration finds the file of the first, which ffmpeg
        // would otherwise refuse to replace without input.
        if (!runShell("ffmpeg -nostdin -y -i " + legacyMovie().string() + " -c:v libx264 -crf 18 -c:a aac " +
                      target.string()))
            return state.SkipWithError("ffmpeg failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // From here on this is the mean per run: 30 s for ffmpeg against 20 s for the modernizer makes
    // a ratio of 1.5.
    seconds /= double(state.iterations());
    // Above 1: the modernizer is the faster.
    if (modernizerFigures.ourSeconds > 0)
        state.counters["modernizer_speed_ratio"] = seconds / modernizerFigures.ourSeconds;
}
BENCHMARK(BM_FfmpegX264Crf18Aac)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

QGuiApplication& importerBenchApplication() {
    // QGuiApplication keeps references to argc and argv, so they must live as long as the
    // application does; hence the statics.
    static int argc = 1;
    static char name[] = "modernizer_importer_bench";
    static char* argv[] = {name, nullptr};
    // Must come before the application is constructed, since that is when Qt picks its platform.
    // The final 0 leaves a value already set in the environment alone.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    return app;
}

SharedMediaManager& importerBenchMedia() {
    // Asking for the folder here registers its removal before the manager is constructed. Exit
    // runs in reverse order, so the manager is destroyed first and its folder removed afterwards.
    static SharedMediaManager media(modernizerBenchFolder() / "TemporaryResources");
    return media;
}

// A saved package of 2,500 texts and 2,500 shapes, made once.
const fs::path& largePackage() {
    static const fs::path package = [] {
        // The application has to exist before the styles and texts are made, as Qt's font handling
        // relies on it.
        importerBenchApplication();
        setLogSink([](std::string_view) {});
        auto style = makeModelObject<TextVisualization>();
        style->setName("Bench");
        style->setFont(ArchivedFont{"DejaVu Sans", 18});
        // Set before the first text is created. The lambda holds its own share of the style, which
        // keeps it alive after this function returns.
        CompositionTextObject::setDefaultStyleProvider([style] { return style; });
        CompositionDocument document;
        document.setSharedMediaManager(&importerBenchMedia());
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({1920, 1080});
        for (int i = 0; i < 2500; ++i) {
            // Starts are half a second apart and objects last 4 s, so about 8 shapes and 8 texts
            // overlap at a time; the last pair runs from 1249.5 to 1253.5 s.
            const double start = i * 0.5;
            auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + 4);
            // The remainders vary the place but keep it on the canvas: x reaches 509 and y 319, so
            // the far corner is at most 709, 439.
            shape->setRect(Rect(10 + i % 500, 20 + i % 300, 200, 120), start);
            container.addObject(shape);
            auto text = makeModelObject<CompositionTextObject>(&container);
            text->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + 4);
            container.addObject(text);
            text->setText("Text number " + std::to_string(i));
        }
        const fs::path path = modernizerBenchFolder() / "large.vistrelcomposition";
        // The result is taken before the tear-down, which has to happen on failure as well.
        const bool saved = document.writeSafelyToURL(path.string(), PackageIcon::Skip).ok();
        document.tearDown();
        return saved ? path : fs::path();
    }();
    return package;
}

// Set by BM_OpenLargeComposition and read by BM_ImportLargeComposition; 0 means not measured.
double openSecondsPerIteration = 0;

void BM_OpenLargeComposition(benchmark::State& state) {
    if (largePackage().empty()) return state.SkipWithError("the package cannot be made");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto document = openDocument(largePackage().string(), importerBenchMedia());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!document) return state.SkipWithError("the package does not open");
        // Tear-down and release happen with the timer paused, and after our own clock was read, so
        // that both figures cover opening alone. Without the reset the document would be destroyed
        // at the end of the iteration, with the timer running.
        state.PauseTiming();
        (*document)->tearDown();
        document->reset();
        state.ResumeTiming();
    }
    openSecondsPerIteration = seconds / double(state.iterations());
}
BENCHMARK(BM_OpenLargeComposition)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ImportLargeComposition(benchmark::State& state) {
    if (largePackage().empty()) return state.SkipWithError("the package cannot be made");
    double seconds = 0;
    std::size_t texts = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Starts empty in each iteration, so that what is counted below comes from this import and
        // not an earlier one.
        MetadataAttributes attributes;
        if (!importMetadata(compositionContentType, largePackage().string(), attributes))
            return state.SkipWithError("the import failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Read after the clock, so the lookup is not in our sum. std::get throws if the attribute
        // holds another type.
        texts = std::get<std::vector<std::string>>(attributes[metadata_keys::texts]).size();
    }
    // The count from the last import, a sign that the texts were really read. For the ratio, five
    // imports taking 0.25 s in all against a mean opening of 0.2 s give 0.05 / 0.2 = 0.25.
    state.counters["texts"] = double(texts);
    // Below 1: the import is the cheaper.
    if (openSecondsPerIteration > 0)
        state.counters["import_to_open_ratio"] =
            seconds / double(state.iterations()) / openSecondsPerIteration;
}
BENCHMARK(BM_ImportLargeComposition)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
