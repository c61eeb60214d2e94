// Opening the snippet browser over a 1080p composition (a 1920 × 1080 recording on it, so the
// zooms build too): every built-in preview is built on the main thread one snippet per turn and its
// still drawn on the worker, as the browser does. Reports, as counters of one opening:
//   ready_ms            until all 42 previews are there (goal at most 2000);
//   worst_slice_ms      the longest turn the main thread spent on them (goal at most 16);
//   cold_worst_slice_ms the same in the process's first opening, which also loads fonts and the
//                       recording's decoder for the first time (measured once, before the others);
//   reopen_ms           until a second opening shows every preview from the cache (goal at most 50);
//   baseline_ms         building and drawing the 42 stills one after another on the main thread, in
//                       the same run;
//   ready_vs_baseline   ready_ms as a multiple of baseline_ms.
// Run on two cores: taskset -c 0,1 build/bench/snippet_browser_bench.
#include "document/CompositionDocument.h"
#include "model/EffectFilterDescriptions.h"
#include "model/SharedMediaManager.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/imaging/ColorSpace.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "render/FilterCatalog.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "snippets/SnippetBrowserModel.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetManager.h"
#include "snippets/SnippetPreviewBuild.h"
#include "snippets/SnippetPreviewPipeline.h"

#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using namespace vtl;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const Size pictureSize{230, 130};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct BenchComposition {
    explicit BenchComposition(const fs::path& folder)
        : media(folder / "tmp") {
        document.setSharedMediaManager(&media);
        document.objectsContainer()->setCanvasSize({1920, 1080});
        document.addVistrelRecordFromPath((folder / "screen.vistrelRecord").string(), 0);
        // What the import left to do on the main thread is over before the browser opens.
        const auto start = Clock::now();
        while (millisecondsSince(start) < 500)
            runMainLoopOnce(0.05);
    }
    ~BenchComposition() { document.tearDown(); }
    SharedMediaManager media;
    CompositionDocument document;
};

std::vector<std::shared_ptr<SnippetItem>> builtIns(const SnippetManager& catalog) {
    std::vector<std::shared_ptr<SnippetItem>> items;
    for (const auto& section : catalog.snippets())
        for (const auto& item : section->snippets)
            if (item->isProtected()) items.push_back(item);
    return items;
}

bool allThere(const SnippetPreviewPipeline& pipeline,
              const std::vector<std::shared_ptr<SnippetItem>>& items) {
    return std::all_of(items.begin(), items.end(), [&](const auto& item) {
        const auto state = pipeline.state(item->identifier());
        return state == SnippetPreviewPipeline::State::Failed ||
               (state == SnippetPreviewPipeline::State::Built && pipeline.still(item->identifier()));
    });
}

// Turns of the main loop until every preview is there; the longest turn into worstSlice.
double openUntilReady(SnippetPreviewPipeline& pipeline,
                      const std::vector<std::shared_ptr<SnippetItem>>& items, double& worstSlice) {
    const auto start = Clock::now();
    auto slice = Clock::now();
    pipeline.setPictureSize(pictureSize);
    for (const auto& item : items)
        pipeline.requestPreview(item);
    worstSlice = std::max(worstSlice, millisecondsSince(slice));
    while (!allThere(pipeline, items)) {
        if (!MainLoop::hasPendingTasks()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        slice = Clock::now();
        runMainLoopOnce(0);
        worstSlice = std::max(worstSlice, millisecondsSince(slice));
        if (millisecondsSince(start) > 60000) break;
    }
    return millisecondsSince(start);
}

// The 42 built and drawn one after another on this thread.
double sequentialBaseline(CompositionDocument& document,
                          const std::vector<std::shared_ptr<SnippetItem>>& items) {
    const auto start = Clock::now();
    const Size canvas = document.objectsContainer()->canvasSize();
    const Rect fitted =
        SnippetBrowserModel::aspectFitRect(canvas, Rect(0, 0, pictureSize.width, pictureSize.height));
    for (const auto& item : items) {
        auto built = buildSnippetPreview(document, *item, SnippetBuilderRegistry::shared());
        if (!built) continue;
        VTLObjectsContainerImageGenerator generator(canvas, float(fitted.size.width / canvas.width),
                                                    ColorSpace::deviceRGB(), GeneratorAlpha::With);
        auto still = generator.bitmapFromObjectsContainer(*built.value(),
                                                          SnippetPreviewPipeline::stillTimeSeconds, false);
        benchmark::DoNotOptimize(still);
    }
    return millisecondsSince(start);
}

void BrowserOpening(benchmark::State& state) {
    const fs::path folder =
        fs::temp_directory_path() / ("snippet-browser-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    SyntheticRecordingSettings settings;
    settings.screen.width = 1920;
    settings.screen.height = 1080;
    settings.framesPerSecond = 5;
    settings.seconds = 6;
    if (!writeSyntheticRecording((folder / "screen.vistrelRecord").string(), settings)) {
        state.SkipWithError("no recording");
        return;
    }
    const SnippetManager catalog(folder / "support");
    const auto items = builtIns(catalog);
    double coldWorst = 0;
    {
        BenchComposition composition(folder);
        SnippetPreviewPipeline cold(composition.document, SnippetBuilderRegistry::shared());
        openUntilReady(cold, items, coldWorst);
    }
    double ready = 0, worst = 0, reopen = 0, baseline = 0;
    for (auto _ : state) {
        double worstSlice = 0;
        double readyMs = 0, reopenMs = 0, baselineMs = 0;
        {
            BenchComposition composition(folder);
            {
                SnippetPreviewPipeline first(composition.document, SnippetBuilderRegistry::shared());
                readyMs = openUntilReady(first, items, worstSlice);
            }
            double reopenSlice = 0;
            SnippetPreviewPipeline second(composition.document, SnippetBuilderRegistry::shared());
            reopenMs = openUntilReady(second, items, reopenSlice);
        }
        {
            BenchComposition composition(folder);
            baselineMs = sequentialBaseline(composition.document, items);
        }
        state.SetIterationTime(readyMs / 1000);
        ready += readyMs;
        worst = std::max(worst, worstSlice);
        reopen += reopenMs;
        baseline += baselineMs;
    }
    const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ready_ms"] = ready / runs;
    state.counters["worst_slice_ms"] = worst;
    state.counters["cold_worst_slice_ms"] = coldWorst;
    state.counters["reopen_ms"] = reopen / runs;
    state.counters["baseline_ms"] = baseline / runs;
    state.counters["ready_vs_baseline"] = ready / baseline;
    state.counters["snippets"] = double(items.size());
    fs::remove_all(folder);
}
BENCHMARK(BrowserOpening)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    registerVisualObjectClasses();
    installFilterDescriptionCatalog(FilterCatalog::standard());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
