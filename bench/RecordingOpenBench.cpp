// Opening a long 1920 x 1080 recording (60 minutes at 30 fps, written by the recorder's pipeline;
// VISTREL_OPEN_BENCH_MINUTES shortens it): the time and the memory the open adds, with thumbnails
// read when asked for, beside the same open that also reads "thumbdata" whole, as opening did
// before. Also the cost of one thumbnail read on demand. Each benchmark runs once, in the order
// written, so that the memory figures start from the same process state.

#include "recorder/format/RecordingFormat.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "tracks/reader/DirectoryPackageStorage.h"
#include "tracks/reader/VistrelRecording.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vtl {
namespace {

double openBenchMinutes() {
    const char* text = std::getenv("VISTREL_OPEN_BENCH_MINUTES");
    const double minutes = text ? std::atof(text) : 60.0;
    return minutes > 0 ? minutes : 60.0;
}

// Never destroyed: the exit handler that removes the recording runs after static objects are gone.
const std::string& longRecordingPath() {
    static const std::string& path = *[] {
        auto* p = new std::string((std::filesystem::temp_directory_path() /
                                   ("open-bench-" + std::to_string(::getpid()) + ".vistrelRecord"))
                                      .string());
        std::filesystem::remove_all(*p);
        SyntheticRecordingSettings settings;
        settings.framesPerSecond = 30;
        settings.seconds = openBenchMinutes() * 60;
        settings.screen.width = 1920;
        settings.screen.height = 1080;
        const auto result = writeSyntheticRecording(*p, settings);
        if (!result) {
            std::fprintf(stderr, "could not write the benchmark recording: %s\n", result.error().c_str());
            std::exit(1);
        }
        std::atexit([] { std::filesystem::remove_all(longRecordingPath()); });
        return p;
    }();
    return path;
}

// Resident memory of this process in MiB.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct OpenFigures {
    double seconds = 0;
    double addedMiB = 0;
    double residentMiB = 0;
};
OpenFigures onDemandFigures;

template <typename AfterOpen> OpenFigures measureOpen(benchmark::State& state, AfterOpen afterOpen) {
    const std::string& path = longRecordingPath();
    OpenFigures figures;
    for (auto _ : state) {
        const double before = residentMiB();
        const auto start = std::chrono::steady_clock::now();
        VistrelRecording recording(path);
        if (!recording.open()) {
            state.SkipWithError("The recording does not open.");
            return figures;
        }
        afterOpen(recording);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.residentMiB = residentMiB();
        figures.addedMiB = figures.residentMiB - before;
        state.counters["thumbnails"] = double(recording.numberOfThumbnails());
        state.counters["frames"] = double(recording.numberOfFrames());
    }
    state.counters["open_ms"] = figures.seconds * 1000;
    state.counters["added_MiB"] = figures.addedMiB;
    state.counters["resident_MiB"] = figures.residentMiB;
    state.counters["minutes"] = openBenchMinutes();
    return figures;
}

void BM_OpenReadingThumbnailsOnDemand(benchmark::State& state) {
    onDemandFigures = measureOpen(state, [](VistrelRecording&) {});
}
BENCHMARK(BM_OpenReadingThumbnailsOnDemand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The baseline: the open followed by reading every thumbnail into memory at once.
void BM_OpenReadingThumbnailsWhole(benchmark::State& state) {
    std::vector<std::uint8_t> thumbnails;
    const OpenFigures whole = measureOpen(state, [&](VistrelRecording& recording) {
        DirectoryPackageStorage(recording.path()).readWholeFile(std::string(thumbDataFileName), thumbnails);
    });
    state.counters["thumbdata_MiB"] = double(thumbnails.size()) / (1024.0 * 1024.0);
    if (onDemandFigures.seconds > 0) {
        state.counters["on_demand_time_ratio"] = onDemandFigures.seconds / whole.seconds;
        state.counters["on_demand_memory_ratio"] = onDemandFigures.addedMiB / whole.addedMiB;
    }
}
BENCHMARK(BM_OpenReadingThumbnailsWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One thumbnail as the timeline asks for it, at times spread over the recording.
void BM_ThumbnailOnDemand(benchmark::State& state) {
    VistrelRecording recording(longRecordingPath());
    if (!recording.open()) {
        state.SkipWithError("The recording does not open.");
        return;
    }
    const double duration = recording.duration();
    double time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(recording.thumbnailDataAtTime(time));
        time += 37.3;
        if (time > duration) time -= duration;
    }
}
BENCHMARK(BM_ThumbnailOnDemand)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vtl
