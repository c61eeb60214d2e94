// Launching the program with a saved five-layer composition (`vistrel FILE`) to the first frame of
// that composition on the screen, on the X display of the environment (an Xvfb with a window
// manager): the clock runs from the launch until the root window shows the composition's shape,
// found by its colour as the generator draws it, over enough pixels to be the canvas and not a
// stray pixel. One launch warms the file caches first; each repetition is one more launch.
// Run: taskset -c 2,3 build/bench/startup_bench --benchmark_repetitions=5 with DISPLAY set; the
// program itself runs on the cores VISTREL_BENCH_CPUS names (default 0,1). STARTUP_BENCH_SHOT=FILE
// saves the screen that counted as the first frame; STARTUP_BENCH_SECONDS sets the composition's
// length (default 60); STARTUP_BENCH_FOLDER=DIR keeps the composition and its media there.

#include "FiveLayerComposition.h"
#include "LaunchedProgram.h"
#include "platform/foundation/MonotonicClock.h"
#include "render/VTLObjectsContainerImageGenerator.h"

#include <QGuiApplication>
#include <QImage>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>
#include <xcb/shm.h>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Shown for as long as the program may take.
constexpr double launchTimeoutSeconds = 60;
// The shape at the smallest preview the window starts with still covers far more than this.
constexpr std::size_t shapePixelsNeeded = 1500;
constexpr int colourTolerance = 6;

const fs::path& startupBenchFolder() {
    static const fs::path& folder = *[] {
        // A folder named by STARTUP_BENCH_FOLDER is kept, to play or open the composition by hand.
        if (const char* kept = std::getenv("STARTUP_BENCH_FOLDER"); kept && *kept) {
            auto* named = new fs::path(kept);
            fs::create_directories(*named);
            return named;
        }
        auto* made =
            new fs::path(fs::temp_directory_path() / ("startup-bench-" + std::to_string(::getpid())));
        fs::create_directories(*made);
        std::atexit([] { fs::remove_all(startupBenchFolder()); });
        return made;
    }();
    return folder;
}

struct SavedComposition {
    fs::path package;
    // The shape's colour inside it, 0xRRGGBB, as the generator draws the first frame.
    std::uint32_t shapeColour = 0;
};

const SavedComposition& savedComposition() {
    static const SavedComposition saved = [] {
        static int argc = 1;
        static char name[] = "startup_bench";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QGuiApplication app(argc, argv);
        SavedComposition made;
        const char* length = std::getenv("STARTUP_BENCH_SECONDS");
        const double seconds = length && std::atof(length) >= 1 ? std::atof(length) : 60;
        bench::FiveLayerComposition composition(startupBenchFolder(), seconds);
        made.package = startupBenchFolder() / "five layers.vistrelcomposition";
        if (!composition.document.writeSafelyToURL(made.package.string(), PackageIcon::Skip)) std::abort();
        VTLObjectsContainerImageGenerator generator(
            {double(bench::fiveLayerCanvasWidth), double(bench::fiveLayerCanvasHeight)}, 1.0f, nullptr,
            GeneratorAlpha::Without);
        generator.setObjectsContainer(composition.document.objectsContainer());
        auto frame = generator.bitmapFromObjectsContainer(*composition.container(), 0, false);
        if (!frame) std::abort();
        const double x = bench::fiveLayerShapeX + bench::fiveLayerShapeWidth / 2;
        const double y = bench::fiveLayerShapeY + bench::fiveLayerShapeHeight / 2;
        made.shapeColour =
            frame->pixelAt(std::size_t(x), std::size_t(bench::fiveLayerCanvasHeight - y)) & 0xffffff;
        return made;
    }();
    return saved;
}

// The root window read through shared memory, as cheaply as the server allows.
class RootReader {
public:
    RootReader() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
        shmid_ = shmget(IPC_PRIVATE, std::size_t(width_) * height_ * 4, IPC_CREAT | 0600);
        if (shmid_ < 0) return;
        address_ = shmat(shmid_, nullptr, 0);
        shmctl(shmid_, IPC_RMID, nullptr);
        if (address_ == reinterpret_cast<void*>(-1)) {
            address_ = nullptr;
            return;
        }
        segment_ = xcb_generate_id(connection_);
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection_,
                              xcb_shm_attach_checked(connection_, segment_, std::uint32_t(shmid_), 0)),
            &std::free);
        ready_ = !error;
    }
    ~RootReader() {
        if (address_) shmdt(address_);
        xcb_disconnect(connection_);
    }
    bool ready() const { return ready_; }
    // The screen as last read.
    QImage lastRead() const {
        return QImage(static_cast<const uchar*>(address_), width_, height_, width_ * 4, QImage::Format_RGB32)
            .copy();
    }

    // Pixels of the screen within the tolerance of the colour.
    std::size_t pixelsOfColour(std::uint32_t colour) {
        std::unique_ptr<xcb_shm_get_image_reply_t, decltype(&std::free)> reply(
            xcb_shm_get_image_reply(connection_,
                                    xcb_shm_get_image(connection_, root_, 0, 0, width_, height_, ~0u,
                                                      XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
                                    nullptr),
            &std::free);
        if (!reply) return 0;
        const int r = int(colour >> 16 & 0xff), g = int(colour >> 8 & 0xff), b = int(colour & 0xff);
        const auto* pixels = static_cast<const std::uint32_t*>(address_);
        std::size_t count = 0;
        for (std::size_t i = 0, n = std::size_t(width_) * height_; i < n; ++i) {
            const std::uint32_t p = pixels[i];
            count += std::abs(int(p >> 16 & 0xff) - r) <= colourTolerance &&
                     std::abs(int(p >> 8 & 0xff) - g) <= colourTolerance &&
                     std::abs(int(p & 0xff) - b) <= colourTolerance;
        }
        return count;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint16_t width_ = 0, height_ = 0;
    int shmid_ = -1;
    void* address_ = nullptr;
    xcb_shm_seg_t segment_ = 0;
    bool ready_ = false;
};

// Seconds from the launch to the shape on the screen; none when it never showed.
std::optional<double> launchToFirstFrame(RootReader& root, const SavedComposition& saved,
                                         const fs::path& home) {
    const double start = monotonicSeconds();
    const pid_t pid = bench::launchProgram({saved.package.string()}, home);
    if (pid < 0) return std::nullopt;
    std::optional<double> shown;
    while (monotonicSeconds() - start < launchTimeoutSeconds) {
        if (root.pixelsOfColour(saved.shapeColour) >= shapePixelsNeeded) {
            shown = monotonicSeconds() - start;
            // What counted as the first frame, to look at.
            if (const char* shot = std::getenv("STARTUP_BENCH_SHOT"); shot && *shot)
                root.lastRead().save(QString::fromUtf8(shot));
            break;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return std::nullopt;
    }
    bench::endProgram(pid);
    return shown;
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    const SavedComposition& saved = savedComposition();
    RootReader root;
    if (!root.ready()) {
        state.SkipWithError("the root window cannot be read through shared memory");
        return;
    }
    if (root.pixelsOfColour(saved.shapeColour) >= shapePixelsNeeded) {
        state.SkipWithError("the screen shows the shape's colour before the launch");
        return;
    }
    const fs::path home = startupBenchFolder() / "home";
    static bool warmed = false;
    if (!warmed) {
        warmed = true;
        launchToFirstFrame(root, saved, home);
    }
    for (auto _ : state) {
        const std::optional<double> seconds = launchToFirstFrame(root, saved, home);
        if (!seconds) {
            state.SkipWithError("the composition did not show");
            return;
        }
        state.SetIterationTime(*seconds);
        state.counters["first_frame_ms"] = *seconds * 1000;
    }
}
BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
