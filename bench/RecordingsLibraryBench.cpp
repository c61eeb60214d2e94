// The recordings library's costs, run pinned to two cores (taskset -c 0,1; offscreen Qt platform):
// - querying a library of 100 packages (10 s at 1080p each) through the controller, each pass
//   paired with a pass of the bare baseline (opening each package and taking its preview images
//   through the package reader, keeping them as the library does), with their ratio and the
//   longest pause of the main loop during the query;
// - relayout and paint of a list of 1,000 tiles when its width changes.

#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/mainloop/QtMainLoop.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "recordui/RecordingsLibraryFormat.h"
#include "recordui/VTLRecordingsLibraryController.h"
#include "recordui/views/RecordingsView.h"
#include "tracks/reader/VistrelRecording.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace vtl;
namespace fs = std::filesystem;

// The library answers through the main queue, which the Qt loop serves.
void ensureLibraryApplication() {
    static int argc = 1;
    static char name[] = "recordings_library_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static auto* app = [] {
        auto* made = new QApplication(argc, argv);
        installQtMainLoop();
        return made;
    }();
    (void)app;
}

fs::path benchRoot() {
    static const fs::path root = [] {
        const fs::path path =
            fs::temp_directory_path() / ("vistrel-library-bench-" + std::to_string(::getpid()));
        fs::remove_all(path);
        std::atexit([] {
            fs::remove_all(fs::temp_directory_path() /
                           ("vistrel-library-bench-" + std::to_string(::getpid())));
        });
        return path;
    }();
    return root;
}

// 100 copies of one 10-second 1080p package.
const fs::path& packageLibrary() {
    static const fs::path folder = [] {
        const fs::path library = benchRoot() / "packages";
        fs::create_directories(library);
        const fs::path first = library / "Recording 0.vistrelRecord";
        fs::create_directories(first);
        SyntheticRecordingSettings settings;
        settings.framesPerSecond = 10;
        settings.seconds = 10;
        if (!writeSyntheticRecording(first.string(), settings)) std::exit(1);
        for (int i = 1; i < 100; ++i)
            fs::copy(first, library / ("Recording " + std::to_string(i) + ".vistrelRecord"),
                     fs::copy_options::recursive);
        return library;
    }();
    return folder;
}

struct NullDelegate : VTLRecordingsLibraryControllerDelegate {
    int updates = 0;
    void recordingsLibraryControllerDidChangeAvailableRecordings(VTLRecordingsLibraryController&) override {}
    void recordingsLibraryControllerDidUpdateRecording(
        VTLRecordingsLibraryController&,
        const std::shared_ptr<VTLRecordingsLibraryControllerRecording>&) override {
        ++updates;
    }
};

// The baseline: what the query must do at least for each package, keeping the images it takes
// (as the library does) until the pass ends.
double openAndTakePreviewImagesBare(const fs::path& library, bool keepImages) {
    const double start = monotonicSeconds();
    std::vector<std::vector<BitmapImage>> taken;
    for (const auto& entry : fs::directory_iterator(library)) {
        VistrelRecording reader(entry.path().string());
        if (!reader.open()) continue;
        const double duration = reader.duration();
        const int count = recordingPreviewImageCount(
            Size{static_cast<double>(reader.width()), static_cast<double>(reader.height())});
        std::vector<BitmapImage> images;
        for (int i = 0; i < count; ++i) {
            const float fraction = static_cast<float>(i) / static_cast<float>(count);
            BitmapImage image = reader.posterImageAtTime(static_cast<double>(fraction) * duration);
            if (!image.isEmpty()) images.push_back(std::move(image));
        }
        if (keepImages) taken.push_back(std::move(images));
    }
    benchmark::DoNotOptimize(taken);
    taken.clear();
    return monotonicSeconds() - start;
}

void BM_OpenAndPreviewImagesBare(benchmark::State& state) {
    const fs::path& library = packageLibrary();
    const bool keep = state.range(0) != 0;
    for (auto _ : state)
        openAndTakePreviewImagesBare(library, keep);
    state.SetLabel(keep ? "images kept" : "images dropped at once");
}
BENCHMARK(BM_OpenAndPreviewImagesBare)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The per-item query alone, on this thread (the controller's share is the rest).
void BM_RecordingQueryDataDirect(benchmark::State& state) {
    const fs::path& library = packageLibrary();
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(library))
        paths.push_back(entry.path());
    const std::atomic<bool> cancelled{false};
    for (auto _ : state) {
        for (const fs::path& path : paths) {
            VTLRecordingsLibraryControllerRecording recording(path, false);
            recording.queryData(cancelled);
            benchmark::DoNotOptimize(recording.fileSize());
        }
    }
}
BENCHMARK(BM_RecordingQueryDataDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The controller's whole query, from the first delegate to the last recording told, the main loop
// running (its longest pause is the stall counter); each pass is paired with a pass of the bare
// baseline, so the ratio holds on a busy machine too.
void BM_LibraryQuery(benchmark::State& state) {
    ensureLibraryApplication();
    const fs::path& library = packageLibrary();
    double longestPause = 0;
    double queryTotal = 0;
    double bareTotal = 0;
    for (auto _ : state) {
        bareTotal += openAndTakePreviewImagesBare(library, true);
        const double start = monotonicSeconds();
        {
            VTLRecordingsLibraryController controller([library] { return library; });
            NullDelegate delegate;
            double last = monotonicSeconds();
            controller.startWithDelegate(&delegate);
            while (delegate.updates < 100) {
                runMainLoopUntil([&] { return delegate.updates >= 100; }, 0.002);
                const double now = monotonicSeconds();
                longestPause = std::max(longestPause, now - last);
                last = now;
            }
            controller.stopWithDelegate(&delegate);
        }
        const double seconds = monotonicSeconds() - start;
        queryTotal += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["longestMainLoopPauseMs"] = longestPause * 1000;
    state.counters["bareMs"] = bareTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["ratioToBare"] = queryTotal / bareTotal;
}
BENCHMARK(BM_LibraryQuery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// The list of 1,000 queried tiles with their filmstrips (links to the files of one 1080p package)
// laid out and painted once as the window's width changes.
void BM_RelayoutAndPaintThousandTiles(benchmark::State& state) {
    ensureLibraryApplication();
    static const fs::path library = [] {
        const fs::path folder = benchRoot() / "thousand";
        const fs::path first = folder / "Item 0.vistrelRecord";
        fs::create_directories(first);
        SyntheticRecordingSettings settings;
        settings.framesPerSecond = 5;
        settings.seconds = 2;
        if (!writeSyntheticRecording(first.string(), settings)) std::exit(1);
        for (int i = 1; i < 1000; ++i) {
            const fs::path copy = folder / ("Item " + std::to_string(i) + ".vistrelRecord");
            fs::create_directories(copy);
            for (const auto& file : fs::directory_iterator(first))
                fs::create_hard_link(file.path(), copy / file.path().filename());
        }
        return folder;
    }();
    VTLRecordingsLibraryController controller([] { return library; });
    QWidget window;
    window.resize(650, 600);
    auto* view = new RecordingsView(controller, nullptr, &window);
    view->setGeometry(0, 0, 650, 600);
    window.show();
    runMainLoopUntil([&] { return view->currentlyDisplayedRecordings() == 1000; }, 30);
    runMainLoopUntil(
        [&] {
            for (const auto& recording : controller.recordings())
                if (recording->needsToQueryData()) return false;
            return true;
        },
        60);
    runMainLoopUntil([] { return false; }, 0.1);
    QApplication::processEvents();
    int width = 650;
    for (auto _ : state) {
        width = width == 650 ? 500 : 650;
        view->resize(width, 600);
        view->repaint();
    }
    window.hide();
}
BENCHMARK(BM_RelayoutAndPaintThousandTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
