// A save of a composition beyond what the program opens: how soon the document refuses it, beside
// the baseline in the same run, what a save had to do before it could tell (encode the whole
// archive, then look at it). Besides, a save just within the limits, to show what counting first
// adds to one that is written. The compositions (offscreen Qt platform), drawn to lie at and beyond
// the limits in each way a save is refused:
//  - 120,000 keyframes on one shape (about 2,040,000 stored values, over the 2,000,000);
//  - 149,100 keyframes over 100 shapes (over the stored values, under the keyframes);
//  - 150,000 keyframes on one rectangle (150,001 with its resting state: over the keyframes, and,
//    written whole as this program writes every keyframe, over the stored values first);
//  - 100,000 keyframes on one rectangle (about 1,300,000 values: saved).
// The goal: a refused save says so within a second. Run pinned to two cores:
//   taskset -c 0,1 build/test-plain/bench/save_refusal_bench

#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "model/SharedMediaManager.h"
#include "support/KeyframedObjects.h" // from tests/

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "save_refusal_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    return app;
}

const fs::path& scratch() {
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("save-refusal-bench-" + std::to_string(::getpid()));
        fs::create_directories(made);
        std::atexit([] {
            fs::remove_all(fs::temp_directory_path() / ("save-refusal-bench-" + std::to_string(::getpid())));
        });
        return made;
    }();
    return folder;
}

struct Variant {
    const char* label;
    int objects;
    std::int64_t keyframesEach;
    test::KeyframeKind kind;
};

constexpr Variant variants[] = {
    {"120,000 shape keyframes", 1, 120'000, test::KeyframeKind::Shape},
    {"149,100 keyframes over 100 shapes", 100, 1'491, test::KeyframeKind::Shape},
    {"150,000 rectangle keyframes", 1, 150'000, test::KeyframeKind::Rectangle},
    {"100,000 rectangle keyframes (saved)", 1, 100'000, test::KeyframeKind::Rectangle},
};

// One composition per variant, made once.
struct Composition {
    SharedMediaManager media{scratch() / "TemporaryResources"};
    CompositionDocument document;
    explicit Composition(const Variant& variant) {
        application();
        document.setSharedMediaManager(&media);
        for (int i = 0; i < variant.objects; ++i)
            test::addKeyframedObject(*document.objectsContainer(), variant.keyframesEach, variant.kind,
                                     i * 10.0);
    }
    ~Composition() { document.tearDown(); }
};

Composition& composition(int index) {
    static std::unique_ptr<Composition> made[std::size(variants)];
    if (!made[index]) made[index] = std::make_unique<Composition>(variants[index]);
    return *made[index];
}

package::RootValues rootOf(CompositionDocument& document) {
    package::RootValues root;
    root.container = document.objectsContainer();
    root.timeScale = document.timeScale();
    return root;
}

// The save as the program makes it: refused (or written) by the document.
void BM_Save(benchmark::State& state) {
    Composition& made = composition(int(state.range(0)));
    const fs::path target = scratch() / "saved.vistrelcomposition";
    bool saved = false;
    for (auto _ : state) {
        fs::remove_all(target);
        saved = made.document.writeSafelyToURL(target.string(), PackageIcon::Skip).ok();
    }
    fs::remove_all(target);
    state.counters["saved"] = saved ? 1 : 0;
    state.SetLabel(variants[state.range(0)].label);
}

// The baseline: the archive encoded whole, then looked at, as the save did before it counted first.
void BM_EncodeThenLook(benchmark::State& state) {
    Composition& made = composition(int(state.range(0)));
    const package::RootValues root = rootOf(made.document);
    bool refused = false;
    for (auto _ : state) {
        Result<PlistBytes> archive = package::archiveRoot(root);
        refused = !archive || package::refusalForWriting(archive.value()).has_value();
        benchmark::DoNotOptimize(archive);
    }
    state.counters["refused"] = refused ? 1 : 0;
    state.SetLabel(variants[state.range(0)].label);
}

// The count alone, which a save now makes first.
void BM_CountBeforeWriting(benchmark::State& state) {
    Composition& made = composition(int(state.range(0)));
    const package::RootValues root = rootOf(made.document);
    bool refused = false;
    for (auto _ : state)
        refused = package::refusalBeforeWriting(root).has_value();
    state.counters["refused"] = refused ? 1 : 0;
    state.SetLabel(variants[state.range(0)].label);
}

void everyVariant(benchmark::internal::Benchmark* benchmark) {
    for (int i = 0; i < int(std::size(variants)); ++i)
        benchmark->Arg(i);
}

BENCHMARK(BM_Save)->Apply(everyVariant)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EncodeThenLook)->Apply(everyVariant)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountBeforeWriting)->Apply(everyVariant)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
