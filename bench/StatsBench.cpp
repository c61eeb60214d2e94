// A run's statistics file with 500 counted values beside the same values serialised as an XML
// property list: the text alone, and the text written to its file (both replace the file
// atomically). The main thread only makes the text; the file is written on a queue of its own.
#include "app/stats/MorluneStats.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Overrides nothing, so each callback keeps the behaviour the base class gives it.
class NoQuestions : public MorluneStatsDelegate {};

// Keeps matching values under the same 500 keys in the stats object and in a plain dictionary, so
// the two serialisers are timed on like content. No benchmark sets a value afterwards, which lets
// all four share one instance.
struct StatsFixture {
    fs::path home;
    NoQuestions delegate;
    std::unique_ptr<MorluneStats> stats;
    PropertyList plist = PropertyList::dictionary();

    StatsFixture() {
        // The process id keeps benchmark processes running side by side out of each other's
        // folder; a leftover under the same id is removed first.
        home = fs::temp_directory_path() / ("vistrel-stats-bench-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        PropertyList config = PropertyList::dictionary();
        config.set("id", "BENCH-ID");
        config.set("created", PlistDate{0});
        config.set("collect_stats", true);
        config.set("sent", PlistDate{1e9}); // not due: no upload during the benchmark
        (void)config.writeToFile(home / "config.plist", PropertyListFormat::Xml);
        MorluneStatsServices services;
        services.configFile = home / "config.plist";
        services.statsFolder = home / "Stats";
        // A fixed clock, 2e8 below the "sent" value of 1e9, so the real date cannot make an upload
        // due.
        services.now = [] { return PlistDate{8e8}; };
        services.system.appName = "Vistrel";
        stats = MorluneStats::create(&delegate, false, std::move(services));
        PlistDictionary values;
        for (int i = 0; i < 500; ++i) {
            // 7919 and 500 share no factor, so the keys are all different but come in scattered
            // order: i = 0, 1, 2 give 0, 419, 338.
            const std::string key = "Recording_Counter_" + std::to_string(i * 7919 % 500);
            switch (i % 4) {
            case 0:
                // The bound is inclusive to match the stored number: i = 8 gives four increments
                // and the value 4.
                for (int n = 0; n <= i % 5; ++n)
                    stats->incrementCounterForStatsKey(key);
                plist.set(key, static_cast<std::int64_t>(i % 5 + 1));
                break;
            case 1:
                stats->addAverageStatisticValue(i * 0.5, key);
                stats->addAverageStatisticValue(i * 1.5, key);
                // The summary of the two samples above: for i = 5 they are 2.5 and 7.5, so the
                // average is 5.
                plist.set(key, PropertyList::dictionary(
                                   {{"avg", i * 1.0}, {"min", i * 0.5}, {"max", i * 1.5}, {"count", 2}}));
                break;
            case 2:
                stats->setString("Text, \"quoted\" " + std::to_string(i), key);
                plist.set(key, "Text, \"quoted\" " + std::to_string(i));
                break;
            default:
                stats->setBoolValue(i % 8 == 3, key);
                plist.set(key, i % 8 == 3);
                break;
            }
        }
    }
    ~StatsFixture() {
        // The stats object goes before the folder that its paths point into.
        stats.reset();
        fs::remove_all(home);
    }
};

StatsFixture& fixture() {
    // Built on the first call, which each benchmark makes ahead of its loop, so the setup is not
    // timed.
    static StatsFixture f;
    return f;
}

void BM_StatsFileText500(benchmark::State& state) {
    StatsFixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.stats->statsFileText());
}
BENCHMARK(BM_StatsFileText500);

void BM_XmlPlistBytes500(benchmark::State& state) {
    StatsFixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.plist.toBytes(PropertyListFormat::Xml));
}
BENCHMARK(BM_XmlPlistBytes500);

void BM_StatsFileWrite500(benchmark::State& state) {
    StatsFixture& f = fixture();
    for (auto _ : state) {
        // Save and flush are paired in each iteration, so saves do not pile up unflushed across
        // the loop.
        f.stats->saveStatsState();
        f.stats->flushStatsFile();
    }
}
BENCHMARK(BM_StatsFileWrite500)->Unit(benchmark::kMicrosecond);

void BM_XmlPlistWrite500(benchmark::State& state) {
    StatsFixture& f = fixture();
    const fs::path file = f.home / "values.plist";
    for (auto _ : state)
        benchmark::DoNotOptimize(f.plist.writeToFile(file, PropertyListFormat::Xml));
}
BENCHMARK(BM_XmlPlistWrite500)->Unit(benchmark::kMicrosecond);

} // namespace
