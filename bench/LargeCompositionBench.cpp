// Compositions at sizes the format allows: one shape with N keyframes, and one shape that the
// composition lists N times. Opening the first reports the peak memory per keyframe (it should
// stay flat as N grows), exporting it the time per frame (it should stay flat too); saving and
// rendering the second should cost what one object costs.
// LARGE_COMPOSITION_COUNTS (comma-separated, default "10000,100000") sets the sizes;
// LARGE_COMPOSITION_EXPORT_FPS (default 30) the export's frame rate;
// LARGE_COMPOSITION_OBJECT=rectangle makes the keyframed object a rectangle, whose keyframes take
// fewer bytes (a million of them fit under the archive size limit);
// LARGE_COMPOSITION_KEEP=DIR writes the packages there and keeps them (for the tools).

#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "export/VTLMovieExporter.h"
#include "model/CompositionBaseObject.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionShapeObject.h"
#include "platform/foundation/Log.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "support/TimeMoveKeyForTests.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

QGuiApplication& largeBenchApplication() {
    static int argc = 1;
    static char name[] = "large_composition_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    return app;
}

const fs::path& largeBenchFolder() {
    static const fs::path folder = [] {
        if (const char* keep = std::getenv("LARGE_COMPOSITION_KEEP")) {
            fs::create_directories(keep);
            return fs::path(keep);
        }
        fs::path made = fs::temp_directory_path() / ("large-composition-bench-" + std::to_string(::getpid()));
        fs::create_directories(made);
        std::atexit([] {
            fs::remove_all(fs::temp_directory_path() /
                           ("large-composition-bench-" + std::to_string(::getpid())));
        });
        return made;
    }();
    return folder;
}

SharedMediaManager& largeBenchMedia() {
    static SharedMediaManager media(largeBenchFolder() / "TemporaryResources");
    return media;
}

enum class Kind { Keyframes, Shared };

// Makes every list of objects in the archive (arrays of references) name its first object
// `count` times: the program never writes that, a damaged or hostile file may.
void listObjectsRepeatedly(const fs::path& archive, std::int64_t count) {
    Result<PropertyList> read = PropertyList::fromFile(archive);
    if (!read) return;
    PropertyList root = std::move(read).value();
    PlistArray* objects = root.get("$objects") ? root.get("$objects")->arrayValue() : nullptr;
    if (!objects) return;
    // The container's "objects" key names the array.
    for (PropertyList& object : *objects) {
        const PropertyList* list = object.get("objects");
        if (!list || !list->uidValue() || !object.get("canvasSize")) continue;
        PropertyList& array = (*objects)[std::size_t(list->uidValue()->value)];
        PropertyList* items = array.get("NS.objects");
        if (!items || !items->arrayValue() || items->arrayValue()->empty()) continue;
        const PropertyList first = items->arrayValue()->front();
        *items = PropertyList(PlistArray(std::size_t(count), first));
    }
    (void)root.writeToFile(archive, PropertyListFormat::Binary);
}

// One shape 10 s long: with N keyframes, or listed N times by the composition.
fs::path largePackage(Kind kind, std::int64_t count) {
    static std::map<std::pair<Kind, std::int64_t>, fs::path> made;
    auto key = std::make_pair(kind, count);
    if (auto it = made.find(key); it != made.end()) return it->second;
    largeBenchApplication();
    setLogSink([](std::string_view) {});
    const fs::path path = largeBenchFolder() / ((kind == Kind::Keyframes ? "keyframes-" : "shared-") +
                                                std::to_string(count) + ".vistrelcomposition");
    if (!fs::exists(path)) {
        CompositionDocument document;
        document.setSharedMediaManager(&largeBenchMedia());
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({640, 360});
        const char* objectKind = std::getenv("LARGE_COMPOSITION_OBJECT");
        std::shared_ptr<CompositionRectangularObject> shape;
        if (kind == Kind::Keyframes && objectKind && std::string(objectKind) == "rectangle")
            shape = makeModelObject<CompositionRectangularObject>(&container);
        else
            shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        shape->setRect(Rect(10, 20, 200, 120), 0);
        container.addObject(shape);
        if (kind == Kind::Keyframes) {
            StateList states;
            states.reserve(std::size_t(count));
            for (std::int64_t i = 0; i < count; ++i) {
                auto state =
                    std::dynamic_pointer_cast<CompositionRectangularState>(shape->newStateOfStateClass());
                state->setTime(10.0 * double(i) / double(count));
                state->setRect(Rect(double(i % 500), 20, 200, 120));
                states.push_back(state);
            }
            shape->setStates(states);
            shape->setAnimationEnabled(true);
        }
        if (Status saved = document.writeSafelyToURL(path.string(), PackageIcon::Skip); !saved)
            std::fprintf(stderr, "large_composition_bench: %s\n", saved.error().c_str());
        document.tearDown();
        if (kind == Kind::Shared) listObjectsRepeatedly(path / package::compositionFileName, count);
    }
    made[key] = path;
    return path;
}

// The process's peak resident size since the last reset, in bytes.
std::int64_t peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    }
    return 0;
}

std::int64_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    }
    return 0;
}

// Bytes the allocator has handed out and not had back.
std::int64_t allocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return std::int64_t(info.uordblks + info.hblkhd);
}

void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void countsArguments(benchmark::internal::Benchmark* benchmark) {
    const char* text = std::getenv("LARGE_COMPOSITION_COUNTS");
    std::stringstream counts(text ? text : "10000,100000");
    std::string item;
    while (std::getline(counts, item, ','))
        if (std::atoll(item.c_str()) > 0) benchmark->Arg(std::atoll(item.c_str()));
}

// Peak memory of an open above what the process held before, per keyframe: flat when memory stays
// proportional to what is stored.
void BM_OpenKeyframes(benchmark::State& state) {
    const fs::path package = largePackage(Kind::Keyframes, state.range(0));
    const std::int64_t packageBytes = std::int64_t(fs::file_size(package / package::compositionFileName));
    std::int64_t peakAbove = 0, retainedAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakResident();
        const std::int64_t before = residentBytes();
        const std::int64_t allocatedBefore = allocatedBytes();
        state.ResumeTiming();
        {
            CompositionDocument document;
            document.setSharedMediaManager(&largeBenchMedia());
            if (!document.readFromURL(package.string()).ok())
                state.SkipWithError("the package does not open");
            state.PauseTiming();
            peakAbove = std::max(peakAbove, peakResidentBytes() - before);
            retainedAbove = std::max(retainedAbove, allocatedBytes() - allocatedBefore);
            document.tearDown();
            state.ResumeTiming();
        }
    }
    state.counters["archiveBytesPerKeyframe"] = double(packageBytes) / double(state.range(0));
    state.counters["peakBytesPerKeyframe"] = double(peakAbove) / double(state.range(0));
    state.counters["keptBytesPerKeyframe"] = double(retainedAbove) / double(state.range(0));
}
BENCHMARK(BM_OpenKeyframes)->Apply(countsArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole export of the 10 s shape at 320 × 180: the frame's keyframe lookups search, so the time
// per frame should not grow with the keyframes.
void BM_ExportKeyframes(benchmark::State& state) {
    CompositionDocument document;
    document.setSharedMediaManager(&largeBenchMedia());
    if (!document.readFromURL(largePackage(Kind::Keyframes, state.range(0)).string()).ok())
        state.SkipWithError("the package does not open");
    const char* rateText = std::getenv("LARGE_COMPOSITION_EXPORT_FPS");
    const std::int64_t rate = rateText && std::atoll(rateText) > 0 ? std::atoll(rateText) : 30;
    const fs::path movie = largeBenchFolder() / "exported.m4v";
    std::int64_t frames = 0;
    double exportMs = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        VTLMovieExporter exporter(document.objectsContainer());
        exporter.setExportPath(movie.string());
        exporter.setExportSize(Size{320, 180});
        exporter.setFrameRate(rate);
        if (!exporter.startExport().ok()) {
            state.SkipWithError("the export does not start");
            break;
        }
        while (!exporter.isFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (Status finished = exporter.waitUntilFinished(); !finished) {
            state.SkipWithError(finished.error().c_str());
            break;
        }
        frames += exporter.framesWritten();
        exportMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    state.counters["msPerFrame"] = frames > 0 ? exportMs / double(frames) : 0.0;
    document.tearDown();
}
BENCHMARK(BM_ExportKeyframes)->Apply(countsArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

// A save of the N keyframes: its time should grow with the keyframes and no faster (its peak
// memory is best read off the document tool under /usr/bin/time).
void BM_SaveKeyframes(benchmark::State& state) {
    CompositionDocument document;
    document.setSharedMediaManager(&largeBenchMedia());
    if (!document.readFromURL(largePackage(Kind::Keyframes, state.range(0)).string()).ok())
        state.SkipWithError("the package does not open");
    const fs::path target = largeBenchFolder() / "saved-keyframes.vistrelcomposition";
    for (auto _ : state) {
        if (!document.writeSafelyToURL(target.string(), PackageIcon::Skip).ok())
            state.SkipWithError("save failed");
    }
    document.tearDown();
}
BENCHMARK(BM_SaveKeyframes)->Apply(countsArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveSharedObject(benchmark::State& state) {
    CompositionDocument document;
    document.setSharedMediaManager(&largeBenchMedia());
    if (!document.readFromURL(largePackage(Kind::Shared, state.range(0)).string()).ok())
        state.SkipWithError("the package does not open");
    const fs::path target = largeBenchFolder() / "saved-shared.vistrelcomposition";
    for (auto _ : state) {
        if (!document.writeSafelyToURL(target.string(), PackageIcon::Skip).ok())
            state.SkipWithError("save failed");
    }
    document.tearDown();
}
BENCHMARK(BM_SaveSharedObject)->Apply(countsArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderSharedObject(benchmark::State& state) {
    CompositionDocument document;
    document.setSharedMediaManager(&largeBenchMedia());
    if (!document.readFromURL(largePackage(Kind::Shared, state.range(0)).string()).ok())
        state.SkipWithError("the package does not open");
    VTLObjectsContainerImageGenerator generator(Size{320, 180}, 1.0f, nullptr, GeneratorAlpha::With);
    for (auto _ : state) {
        Result<BitmapImage> picture =
            generator.bitmapFromObjectsContainer(*document.objectsContainer(), 1.0, false);
        if (!picture) state.SkipWithError("the picture cannot be made");
        benchmark::DoNotOptimize(picture);
    }
    document.tearDown();
}
BENCHMARK(BM_RenderSharedObject)->Apply(countsArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
