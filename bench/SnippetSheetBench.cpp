// SheetTick: one tick of the snippet configuration sheet's preview loop at 1080p (the loop's time
// into the viewer and the slider, then the viewer's frame of the composition with the snippet over
// it) against the offscreen generator's frame of the same objects at the same size, in the same
// run; "ratio_vs_generator" (goal at most 1.2) and "worst_tick_ms", the longest a tick held the
// main thread (goal at most 16). Run on two cores: taskset -c 0,1 build/bench/snippet_sheet_bench.
#include "document/CompositionDocument.h"
#include "mainwindow/views/CompositionSimpleViewer.h"
#include "model/EffectFilterDescriptions.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/UserDefaults.h"
#include "render/FilterCatalog.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetItem.h"
#include "snippets/VTLSnippetController.h"
#include "snippets/views/SnippetConfigurationSheet.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace vtl;

constexpr Size fullHd{1920, 1080};

// A composition of the canvas size with the snippet built into it as the sheet receives it.
std::shared_ptr<VTLSnippetController> configuredSheet(CompositionDocument& document,
                                                      const std::string& identifier) {
    document.objectsContainer()->setCanvasSize(fullHd);
    auto controller = std::make_shared<VTLSnippetController>();
    controller->setIdentifierForItem(identifier);
    const SnippetItem item(identifier, identifier, {});
    if (Status built = addSnippetToDocument(document, item, SnippetInsertMode::Overlay, 0, 0, *controller,
                                            SnippetBuilderRegistry::shared(), nullptr);
        !built)
        return nullptr;
    return controller;
}

void SheetTick(benchmark::State& state, const std::string& identifier) {
    // The sheet's preview and the generator's reference: the same snippet, one still in the sheet,
    // one put into its composition by OK.
    CompositionDocument sheetDocument;
    CompositionDocument reference;
    auto sheetController = configuredSheet(sheetDocument, identifier);
    auto referenceController = configuredSheet(reference, identifier);
    if (!sheetController || !referenceController || !referenceController->commit()) {
        state.SkipWithError("the snippet cannot be built");
        return;
    }
    double clock = 0;
    sheetController->setPreviewClock([&clock] { return clock; });
    const std::filesystem::path defaultsFile =
        std::filesystem::temp_directory_path() /
        ("snippet-sheet-bench-" + std::to_string(::getpid()) + ".plist");
    UserDefaults defaults(defaultsFile);
    QWidget host;
    auto* sheet = new SnippetConfigurationSheet(sheetController, defaults, &host);
    sheet->viewer()->setFixedSize(int(fullHd.width), int(fullHd.height));
    sheet->begin([](bool) {});
    // The benchmark ticks itself.
    sheet->previewTimer()->stop();
    VTLObjectsContainerImageGenerator generator(fullHd, 1.0f, nullptr, GeneratorAlpha::Without);
    sheet->tick();
    sheet->viewer()->drawFrame();
    (void)generator.bitmapFromObjectsContainer(*reference.objectsContainer(), 0, true);

    double tickSeconds = 0, generatorSeconds = 0, worstTick = 0;
    for (auto _ : state) {
        clock += 0.02;
        const auto start = std::chrono::steady_clock::now();
        sheet->tick();
        benchmark::DoNotOptimize(sheet->viewer()->drawFrame().constBits());
        const auto middle = std::chrono::steady_clock::now();
        auto picture = generator.bitmapFromObjectsContainer(*reference.objectsContainer(),
                                                            sheetController->currentTime(), true);
        benchmark::DoNotOptimize(picture);
        const auto end = std::chrono::steady_clock::now();
        const double tick = std::chrono::duration<double>(middle - start).count();
        tickSeconds += tick;
        worstTick = std::max(worstTick, tick);
        generatorSeconds += std::chrono::duration<double>(end - middle).count();
    }
    sheet->cancel();
    delete sheet;
    std::filesystem::remove(defaultsFile);
    const double frames = double(state.iterations());
    state.counters["tick_ms"] = frames > 0 ? tickSeconds / frames * 1e3 : 0;
    state.counters["generator_ms"] = frames > 0 ? generatorSeconds / frames * 1e3 : 0;
    state.counters["ratio_vs_generator"] = generatorSeconds > 0 ? tickSeconds / generatorSeconds : 0;
    state.counters["worst_tick_ms"] = worstTick * 1e3;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    registerVisualObjectClasses();
    installFilterDescriptionCatalog(FilterCatalog::standard());
    for (const char* identifier : {"ticker_0", "opening_0", "bubbles_0"})
        benchmark::RegisterBenchmark((std::string("SheetTick/") + identifier).c_str(), SheetTick,
                                     std::string(identifier))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
