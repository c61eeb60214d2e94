// Export of compositions of 10, 100 and 1,000 small filled shapes (160 × 100 with their shadows on
// a 1920 × 1080 canvas, each shown for one second of ten, so a tenth of them on screen at a time)
// through the export tool at 30 fps: the tool's peak resident memory and frames per second. The
// memory should stay flat as the count grows. SHAPE_EXPORT_BASELINE=PATH runs another build of
// the tool on the same packages in the same run (its address space capped at
// SHAPE_EXPORT_BASELINE_LIMIT_MIB, default 3072, so that a build whose memory grows fails rather
// than starve the machine); a failed run reports exitStatus ≠ 0. Run pinned to two cores.

#include "document/CompositionDocument.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "support/TimeMoveKeyForTests.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vtl;
namespace fs = std::filesystem;

namespace {

constexpr int exportFramesPerSecond = 30;
constexpr double compositionSeconds = 10;

const fs::path& shapeBenchFolder() {
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("shape-export-bench-" + std::to_string(::getpid()));
        fs::create_directories(made);
        std::atexit([] {
            fs::remove_all(fs::temp_directory_path() / ("shape-export-bench-" + std::to_string(::getpid())));
        });
        return made;
    }();
    return folder;
}

// The saved composition of `count` shapes, made once per count.
const fs::path& shapesPackage(int count) {
    static std::map<int, fs::path> made;
    auto found = made.find(count);
    if (found != made.end()) return found->second;
    const fs::path package = shapeBenchFolder() / ("shapes-" + std::to_string(count) + ".vistrelcomposition");
    SharedMediaManager media(shapeBenchFolder() / "TemporaryResources");
    CompositionDocument document;
    document.setSharedMediaManager(&media);
    CompositionObjectsContainer& container = *document.objectsContainer();
    container.setCanvasSize({1920, 1080});
    for (int i = 0; i < count; ++i) {
        auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Square));
        const double start = (compositionSeconds - 1) * i / count;
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + 1);
        shape->setRect(Rect(double(i * 37 % 1740), double(i * 53 % 960), 160, 100), start);
        shape->setColor(RGBAColor::device((i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0, 1), start);
        container.addObject(shape);
    }
    if (!document.writeSafelyToURL(package.string(), PackageIcon::Skip).ok()) std::abort();
    document.tearDown();
    return made[count] = package;
}

struct ToolFigures {
    int exitStatus = -1;
    double seconds = 0;
    double peakMiB = 0;
};

// Runs the tool as a child and takes its peak resident size from the kernel's account of it.
ToolFigures exportWith(const std::string& tool, const fs::path& package, long limitMiB) {
    const fs::path movie = package.parent_path() / (package.stem().string() + ".m4v");
    std::vector<std::string> arguments;
    if (limitMiB > 0) {
        arguments = {"prlimit", "--as=" + std::to_string(limitMiB << 20), tool};
    } else {
        arguments = {tool};
    }
    for (const std::string& a :
         {package.string(), movie.string(), std::string("--fps"), std::to_string(exportFramesPerSecond)})
        arguments.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ToolFigures figures;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return figures;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return figures;
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    figures.peakMiB = double(usage.ru_maxrss) / 1024.0;
    fs::remove(movie);
    return figures;
}

void reportExport(benchmark::State& state, const std::string& tool, long limitMiB) {
    const fs::path& package = shapesPackage(int(state.range(0)));
    ToolFigures figures;
    for (auto _ : state) {
        figures = exportWith(tool, package, limitMiB);
        state.SetIterationTime(figures.seconds);
    }
    state.counters["peakMiB"] = figures.peakMiB;
    state.counters["fps"] =
        figures.seconds > 0 ? compositionSeconds * exportFramesPerSecond / figures.seconds : 0;
    state.counters["exitStatus"] = figures.exitStatus;
}

void BM_ExportShapes(benchmark::State& state) {
    reportExport(state, VISTREL_EXPORT_TOOL, 0);
}
BENCHMARK(BM_ExportShapes)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_ExportShapesBaseline(benchmark::State& state) {
    const char* baseline = std::getenv("SHAPE_EXPORT_BASELINE");
    if (!baseline) {
        state.SkipWithError("SHAPE_EXPORT_BASELINE is not set");
        for (auto _ : state) {
        }
        return;
    }
    const char* limit = std::getenv("SHAPE_EXPORT_BASELINE_LIMIT_MIB");
    reportExport(state, baseline, limit ? std::atol(limit) : 3072);
}
BENCHMARK(BM_ExportShapesBaseline)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
