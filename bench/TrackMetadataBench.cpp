// Recorded pointer metadata: the lookup every rendered frame makes (against std::upper_bound
// over the same times, the baseline), and preparing the "mouse" file of a 60-minute recording at
// 30 frames a second (against parsing that property list alone, the baseline).

#include "tracks/metadata/RecordedMetadataLookups.h"
#include "tracks/metadata/RecordedMouseData.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>

namespace {

using namespace vtl;

// Times two pieces of work on recorded pointer metadata, each beside a baseline fed the same data.
// The two lookup benchmarks walk one shared list of positions with one shared set of query times,
// and the two file benchmarks read one shared XML property list. The shared data sit in
// function-local statics, built on first use, and each benchmark fetches them before its timed
// loop so that building them is not measured.
constexpr std::size_t positionCount = 100000;

const RecordedMetadataList<MouseLocationEntry>& positions() {
    static const RecordedMetadataList<MouseLocationEntry> list = [] {
        std::vector<MouseLocationEntry> entries;
        // Times rise strictly, 1/30 s apart, as a binary search over them needs; the last entry, i
        // = 99999, lies at 3333.3 s.
        for (std::size_t i = 0; i < positionCount; ++i)
            entries.push_back({i / 30.0, Point{double(i % 1920), double(i % 1080)}});
        return RecordedMetadataList<MouseLocationEntry>(std::move(entries));
    }();
    return list;
}

const std::vector<double>& queries() {
    static const std::vector<double> times = [] {
        // The fixed seed gives both lookups, and repeated runs of one build, the same times in the
        // same order.
        std::mt19937 generator(7);
        // The range ends at 100000 / 30 = 3333.33 s, one tick past the last entry, so queries
        // spread over the whole list and none comes before the first entry.
        std::uniform_real_distribution<double> within(0.0, positionCount / 30.0);
        std::vector<double> result(4096);
        for (double& t : result)
            t = within(generator);
        return result;
    }();
    return times;
}

void LookupIndexOfTime(benchmark::State& state) {
    const auto& list = positions();
    const auto& times = queries();
    std::size_t q = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(indexOfTime(times[q], list));
        // Wraps without a division: with 4096 times the mask is 4095, so q = 4095 goes on to 4096
        // & 4095 = 0. This holds only while the number of queries is a power of two.
        q = (q + 1) & (times.size() - 1);
    }
}
BENCHMARK(LookupIndexOfTime);

void LookupUpperBoundBaseline(benchmark::State& state) {
    // Fetched once, outside the loop, so that only the search is timed.
    const auto times = positions().times();
    const auto& wanted = queries();
    std::size_t q = 0;
    for (auto _ : state) {
        auto it = std::upper_bound(times.begin(), times.end(), wanted[q]);
        // upper_bound finds the first time after the wanted one, so the entry in force is the one
        // before it: for 0.05 s over 0, 0.033 and 0.067 it stops at index 2 and the result is 1. A
        // time before the first entry gives 0 instead of -1.
        benchmark::DoNotOptimize(it == times.begin() ? 0 : (it - times.begin()) - 1);
        q = (q + 1) & (wanted.size() - 1);
    }
}
BENCHMARK(LookupUpperBoundBaseline);

// A "mouse" file as the recorder writes it for a 60-minute recording at 30 frames a second: a
// position at every tick, a click every two seconds, a focus change every ten and a cursor image
// change every thirty.
const PlistBytes& hourLongMouseFile() {
    static const PlistBytes bytes = [] {
        PlistArray positions, events, focus, cursors;
        const int ticks = 60 * 60 * 30;
        // The 108000 ticks give as many positions, 3600 click events (1800 pairs), 360 focus
        // changes and 120 cursor images.
        for (int i = 0; i < ticks; ++i) {
            const double t = i / 30.0;
            positions.push_back(PropertyList(PlistDictionary{
                {"point", PropertyList(stringFromPoint(Point{double(i % 1920), double((i / 3) % 1080)}))},
                {"time", PropertyList(t)}}));
            if (i % 60 == 0) {
                // Each click is two events at the same point, type 1 at t and type 2 at t + 0.1 s.
                for (int type : {1, 2})
                    events.push_back(
                        PropertyList(PlistDictionary{{"point", PropertyList("{400, 300}")},
                                                     {"time", PropertyList(t + (type - 1) * 0.1)},
                                                     {"eventType", PropertyList(type)},
                                                     {"button", PropertyList(1)}}));
            }
            if (i % 300 == 0)
                focus.push_back(PropertyList(PlistDictionary{
                    {"focusRect", PropertyList("{{100, 80}, {1200, 800}}")}, {"time", PropertyList(t)}}));
            if (i % 900 == 0)
                cursors.push_back(
                    PropertyList(PlistDictionary{{"time", PropertyList(t)},
                                                 {"mouseTIFFData", PropertyList(PlistBytes(2048, 7))},
                                                 {"hotspot", PropertyList("{4, 4}")},
                                                 {"cursorVisible", PropertyList(true)}}));
        }
        PropertyList file(PlistDictionary{{"mouseVisible", PropertyList(true)},
                                          {"eventsVisible", PropertyList(true)},
                                          {"mousePositions", PropertyList(std::move(positions))},
                                          {"mouseEvents", PropertyList(std::move(events))},
                                          {"mouseCursorImages", PropertyList(std::move(cursors))},
                                          {"focusWindowRects", PropertyList(std::move(focus))}});
        return file.toBytes(PropertyListFormat::Xml).value();
    }();
    return bytes;
}

void MouseFileParseBaseline(benchmark::State& state) {
    const PlistBytes& bytes = hourLongMouseFile();
    for (auto _ : state) {
        auto file = PropertyList::fromBytes(bytes);
        benchmark::DoNotOptimize(file.ok());
    }
}
BENCHMARK(MouseFileParseBaseline)->Unit(benchmark::kMillisecond);

void MouseFilePrepare(benchmark::State& state) {
    const PlistBytes& bytes = hourLongMouseFile();
    for (auto _ : state) {
        // Parsing stays inside the loop, so the figure is parse plus preparation; the preparation
        // alone is what remains after subtracting MouseFileParseBaseline.
        auto file = PropertyList::fromBytes(bytes);
        PreparedMouseMetadata prepared = prepareMouseMetadata(&file.value(), 2.0);
        benchmark::DoNotOptimize(prepared.locations->size());
    }
}
BENCHMARK(MouseFilePrepare)->Unit(benchmark::kMillisecond);

} // namespace
