// Building each built-in snippet at 1080p, beside making and measuring one text object in the
// standard style (the baseline, timed in the same run): the browser builds one preview per
// event-loop turn, so the slowest builder has to stay well inside a turn.

#include "model/EffectFilterDescriptions.h"
#include "objects/CompositionTextObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "render/FilterCatalog.h"
#include "snippets/SnippetBuilderScheme.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetGeneration.h"
#include "snippets/SnippetIdentifier.h"
#include "support/TimeMoveKeyForTests.h"

#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vtl;

// Takes the configurations as the preview processor would and lets them go.
class DiscardingGeneration final : public VTLSnippetGeneration {
public:
    void setDocument(CompositionDocument*) override {}
    // The vector is taken by value, so it is destroyed on return and the cost of freeing the
    // configurations counts towards the build being timed. Handing its data pointer to the
    // benchmark library keeps the compiler from dropping the work that filled it.
    void configureWithDictionaries(std::vector<SnippetConfiguration> configurations) override {
        benchmark::DoNotOptimize(configurations.data());
    }
    bool isForPreview() const override { return true; }
};

const Size fullHd{1920, 1080};

SnippetBuildContext benchContext() {
    SnippetBuildContext context;
    context.canvasSize = fullHd;
    context.displayName = "Snippet";
    return context;
}

// Asking for the required size makes the measuring part of the work, and passing the result on
// keeps the compiler from discarding it. Both the baseline loop and the reported text benchmark
// run this same function.
void makeAndMeasureText() {
    SnippetTextStyleOptions options;
    options.textColor = RGBAColor::device(1, 1, 1, 1);
    auto text = makeSnippetTextObject(0, 4, makeStandardTextStyle(fullHd, options));
    benchmark::DoNotOptimize(text->requiredSize());
}

// Mean time of one text object. It is written once, before the benchmarks run, and is the divisor
// in buildSnippet, where a value still at zero would make the ratio meaningless.
double baselineNanoseconds = 0;

void measureBaseline() {
    // These rounds are untimed, so that costs paid only on first use do not raise the mean.
    for (int i = 0; i < 50; ++i)
        makeAndMeasureText();
    constexpr int rounds = 500;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        makeAndMeasureText();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // If the 500 rounds took 10 ms, this would be 20,000 ns per object.
    baselineNanoseconds = std::chrono::duration<double, std::nano>(elapsed).count() / rounds;
}

void BM_TextObjectBaseline(benchmark::State& state) {
    for (auto _ : state)
        makeAndMeasureText();
}
BENCHMARK(BM_TextObjectBaseline)->Unit(benchmark::kMicrosecond);

// An identifier that yields no call and a call with no registered builder both end as a null
// pointer, so one check covers both and the benchmark is skipped.
void buildSnippet(benchmark::State& state, const std::string& identifier) {
    const std::optional<SnippetBuilderCall> call = builderCallForIdentifier(identifier);
    const SnippetBuilderFunction* builder =
        call ? SnippetBuilderRegistry::shared().builderFor(call->builder) : nullptr;
    if (!builder) {
        state.SkipWithError("no builder");
        return;
    }
    SnippetBuildContext context = benchContext();
    DiscardingGeneration generation;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The track is made anew in each iteration, so no build receives one that an earlier build
        // may have changed. Making it falls inside the timed loop and counts towards the build.
        if (snippetNeedsVideoTrack(identifier)) {
            auto track = makeModelObject<CompositionRectangularObject>(
                static_cast<CompositionObjectsContainer*>(nullptr));
            track->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            track->setRect(Rect{{0, 0}, fullHd}, 0);
            context.videoTrack = track;
        }
        (*builder)(*call, context, generation);
    }
    // The mean comes from a separate clock around the whole loop, because the counter needs the
    // time inside this function. The divisor is at least 1, so a run without iterations does not
    // divide by zero. For example, 1,000 builds in 50 ms give 50,000 ns each, which against a
    // baseline of 20,000 ns is reported as 2.5.
    const double perBuild =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    // The time of one build as a multiple of making and measuring one text object.
    state.counters["x_text_object"] = perBuild / baselineNanoseconds;
}

} // namespace

int main(int argc, char** argv) {
    // The last argument keeps a platform already set in the environment. The variable has to be
    // set before the application object is constructed, which reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    registerVisualObjectClasses();
    installFilterDescriptionCatalog(FilterCatalog::standard());
    // Measured outside the benchmark library, so the divisor exists even when a filter leaves out
    // the text benchmark.
    measureBaseline();
    // Each identifier is both the benchmark's name, which a filter can select, and the argument
    // passed to buildSnippet. Registration has to come before the run below.
    for (const char* identifier : {"arrow_0",         "arrowText_0",
                                   "bubbles_0",       "focus_0_1",
                                   "focusRect_2",     "rotatingDashedCircle_0",
                                   "zoomFocusRect_2", "zoom_",
                                   "opening_0",       "credits_0",
                                   "ticker_0",        "doubleticker_0",
                                   "text_0",          "pixellatedtext_0",
                                   "flyingtext_1",    "fancyflyingtext_0",
                                   "beammeuptext_0",  "blurredflyingtext_0",
                                   "bouncingtext_0",  "fasttext_0",
                                   "rotatingtext_0",  "doubletext_0",
                                   "textSubtext_0_0", "textSubtext_0_1",
                                   "typingCursor_1",  "mirror_1",
                                   "hotkey_1",        "hotkeySubtext_1"})
        benchmark::RegisterBenchmark(identifier, buildSnippet, std::string(identifier))
            ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
