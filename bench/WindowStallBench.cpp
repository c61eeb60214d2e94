// Main-thread stalls in the real composition window with 1,000 clips (50 clips on each of 20
// tracks), counted from the program's stall log (VISTREL_STALL_LOG: main-thread tasks and events
// over 16 ms) over scripted gestures driven with xdotool: the window deactivated and activated
// again 5 times (another window of the bench's own taking the focus), a press and release on a
// clip, 40 vertical wheel steps over the timeline, the objects overview opened and closed
// (Ctrl+F, Escape), 3 times, and the window resized 12 times (a step of its width and height, each
// as one window-manager resize, back and forth). Each gesture's counter is the number of stalls over 16 ms
// between its start and the next gesture's (goal none), with the longest one's length beside it. Run with
// DISPLAY set to an Xvfb with a window manager, xdotool installed:
//   taskset -c 2,3 build/bench/window_stall_bench
// The program runs on the cores VISTREL_BENCH_CPUS names (default 0,1). WINDOW_STALL_BENCH_LOG=FILE
// keeps the stall log; WINDOW_STALL_BENCH_SHOT=FILE saves the screen after the press (ImageMagick).
// WINDOW_STALL_BENCH_BASELINE=PROGRAM runs the same gestures on another build's program (the build
// before a change) as the second case, in the same run. WINDOW_STALL_BENCH_TALL_SHAPES=1 makes the
// clips shapes (their thumbnails drawn in tiles) with titles longer than the clips, and drags the
// timeline to 400 points tall before the gestures, so that a resize repaints three rows of them.
//
// Each resize's main-thread CPU (the thread's run time from the request to the second after it,
// when the window has settled) is also measured, and the same 12 resizes of a bare Qt window
// (bare_qt_window: a main window with an empty central widget, on the same cores) run first as
// BM_BareWindowResize, so every case gives its median resize CPU beside the bare window's in the
// same run (window_resize_cpu_ratio_to_bare; goals: at most 16 ms a resize, at most 3 times the
// bare window's).

#include "LaunchedProgram.h"
#include "document/CompositionDocument.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/MonotonicClock.h"
#include "support/TimeMoveKeyForTests.h"
#include "support/Xdotool.h"

#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

constexpr int clipCount = 1000, trackCount = 20;
constexpr double stallMs = 16;

const fs::path& stallBenchFolder() {
    static const fs::path& folder = *[] {
        auto* made =
            new fs::path(fs::temp_directory_path() / ("window-stall-bench-" + std::to_string(::getpid())));
        fs::create_directories(*made);
        std::atexit([] { fs::remove_all(stallBenchFolder()); });
        return made;
    }();
    return folder;
}

bool tallShapes() {
    const char* value = std::getenv("WINDOW_STALL_BENCH_TALL_SHAPES");
    return value && std::string(value) == "1";
}

fs::path savedComposition() {
    static int argc = 1;
    static char name[] = "window_stall_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    registerVisualObjectClasses();
    CompositionDocument document;
    auto* container = document.objectsContainer().get();
    for (int i = 0; i < clipCount; ++i) {
        const double start = (i / trackCount) * 5.0;
        if (tallShapes()) {
            auto clip = makeModelObject<CompositionShapeObject>(container, std::int32_t(i % 3));
            clip->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + 4.5);
            clip->setRect(Rect(100 + (i % 7) * 40, 100 + (i % 5) * 30, 300, 200), start);
            clip->setName("Shape " + std::to_string(i) +
                          " with a title rather longer than its clip can show");
            container->addObject(clip);
            continue;
        }
        auto clip = makeModelObject<CompositionRectangularObject>(container);
        clip->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + 4.5);
        container->addObject(clip);
    }
    const fs::path package = stallBenchFolder() / "clips.vistrelcomposition";
    if (!document.writeSafelyToURL(package.string(), PackageIcon::Skip)) std::abort();
    return package;
}

std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

bool xdotool(const std::string& words) {
    return vtl::test::runXdotool(words);
}

// A plain window of the bench's own that takes the focus from the program's.
class OtherWindow {
public:
    OtherWindow() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->white_pixel};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 1500, 100, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const std::string title = "window stall bench";
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(title.size()), title.data());
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
    }
    ~OtherWindow() { xcb_disconnect(connection_); }
    std::string id() const { return std::to_string(window_); }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

void appendMark(const fs::path& log, const std::string& gesture) {
    std::ofstream(log, std::ios::app) << "--- " << gesture << "\n";
}

struct GestureStalls {
    int count = 0;
    double longestMs = 0;
};

// Per gesture, the stalls over the threshold, outer ones only (an event inside another counts once).
std::map<std::string, GestureStalls> readStalls(const fs::path& log) {
    std::map<std::string, GestureStalls> stalls;
    std::ifstream in(log);
    std::string line, gesture;
    while (std::getline(in, line)) {
        if (line.rfind("--- ", 0) == 0) {
            gesture = line.substr(4);
            stalls[gesture];
            continue;
        }
        if (gesture.empty() || line.find("(inside another)") != std::string::npos) continue;
        const std::size_t colon = line.find(" s: ");
        if (colon == std::string::npos || line.find(" ms (cpu") == std::string::npos) continue;
        const double ms = std::atof(line.c_str() + colon + 4);
        if (ms <= stallMs) continue;
        GestureStalls& g = stalls[gesture];
        ++g.count;
        g.longestMs = std::max(g.longestMs, ms);
    }
    return stalls;
}

void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
}

// The CPU time the process's main thread has run, in ms (the scheduler's own count, finer than
// the clock ticks of /proc/PID/stat); -1 when it cannot be read.
double mainThreadCpuMs(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat";
    std::ifstream in(path);
    unsigned long long runningNs = 0;
    if (!(in >> runningNs)) return -1;
    return double(runningNs) / 1e6;
}

// The first visible window of that exact name, waited for up to a minute; empty when none shows.
std::string visibleWindowNamed(const std::string& name) {
    std::string window;
    for (double start = monotonicSeconds(); window.empty() && monotonicSeconds() - start < 60; pause(0.2)) {
        window = commandOutput("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null");
        window = window.substr(0, window.find('\n'));
    }
    return window;
}

struct ResizeCpu {
    // Main-thread CPU of each resize, ms.
    std::vector<double> perResizeMs;
    // Of one second before the first, nothing asked of the window.
    double idleMsPerSecond = 0;
};

// The window resized 12 times (a step of its width and height, each as one window-manager resize,
// back and forth), a second apart; each resize's main-thread CPU is what the thread ran from the
// request until the second after it.
ResizeCpu resizeAndMeasure(pid_t pid, const std::string& window) {
    ResizeCpu cpu;
    const double idleFrom = mainThreadCpuMs(pid);
    pause(1);
    cpu.idleMsPerSecond = mainThreadCpuMs(pid) - idleFrom;
    for (int step = 0; step < 12; ++step) {
        const int shrink = step % 2 == 0 ? 1 : 0;
        const double before = mainThreadCpuMs(pid);
        xdotool("windowsize " + window + " " + std::to_string(1900 - shrink * 300) + " " +
                std::to_string(1000 - shrink * 200));
        pause(1);
        const double after = mainThreadCpuMs(pid);
        if (before >= 0 && after >= 0) cpu.perResizeMs.push_back(after - before);
    }
    return cpu;
}

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The bare window's median and largest resize CPU in this run, for the program's ratios.
struct BareFigures {
    double medianMs = 0, maximumMs = 0;
};
BareFigures bareFigures;

void reportResizeCpu(benchmark::State& state, const std::string& label, const ResizeCpu& cpu) {
    const std::vector<double>& ms = cpu.perResizeMs;
    const double median = medianOf(ms);
    const double maximum = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["window_resize_cpu_ms"] = median;
    state.counters["window_resize_cpu_ms_min"] = ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end());
    state.counters["window_resize_cpu_ms_max"] = maximum;
    state.counters["window_resize_cpu_over_16ms"] =
        double(std::count_if(ms.begin(), ms.end(), [](double v) { return v > stallMs; }));
    state.counters["idle_cpu_ms_per_s"] = cpu.idleMsPerSecond;
    std::string each;
    for (double v : ms) {
        char figure[32];
        std::snprintf(figure, sizeof figure, " %.1f", v);
        each += figure;
    }
    std::fprintf(stderr, "%s: resize CPU ms:%s (idle %.1f ms/s)\n", label.c_str(), each.c_str(),
                 cpu.idleMsPerSecond);
}

// The baseline of the resizes: the same 12 resizes of a bare Qt window on the same cores.
void BM_BareWindowResize(benchmark::State& state) {
    if (!std::getenv("DISPLAY") || !xdotool("version")) {
        state.SkipWithError("no X display or no xdotool");
        return;
    }
    const std::string title = "window stall bench bare " + std::to_string(::getpid());
    for (auto _ : state) {
        // The launcher takes the program from VISTREL_BENCH_APP, put back once it has started.
        const char* launched = std::getenv("VISTREL_BENCH_APP");
        const std::string before = launched ? launched : "";
        setenv("VISTREL_BENCH_APP", VISTREL_BARE_WINDOW, 1);
        const pid_t pid = bench::launchProgram({title}, stallBenchFolder() / "home");
        if (launched)
            setenv("VISTREL_BENCH_APP", before.c_str(), 1);
        else
            unsetenv("VISTREL_BENCH_APP");
        const std::string window = visibleWindowNamed(title);
        if (window.empty()) {
            bench::endProgram(pid);
            state.SkipWithError("the bare window did not show");
            return;
        }
        xdotool("windowmove " + window + " 0 0 windowsize " + window + " 1900 1000");
        pause(3);
        const ResizeCpu cpu = resizeAndMeasure(pid, window);
        bench::endProgram(pid);
        reportResizeCpu(state, "bare window", cpu);
        bareFigures.medianMs = medianOf(cpu.perResizeMs);
        bareFigures.maximumMs =
            cpu.perResizeMs.empty() ? 0 : *std::max_element(cpu.perResizeMs.begin(), cpu.perResizeMs.end());
    }
}
BENCHMARK(BM_BareWindowResize)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Arguments: 1 for the baseline's program.
void BM_StallsOverGestures(benchmark::State& state) {
    if (!std::getenv("DISPLAY") || !xdotool("version")) {
        state.SkipWithError("no X display or no xdotool");
        return;
    }
    // The launcher takes the program from VISTREL_BENCH_APP: the baseline's for its case, put back
    // afterwards.
    const char* launched = std::getenv("VISTREL_BENCH_APP");
    struct RestoreProgram {
        std::string before;
        bool had;
        ~RestoreProgram() {
            if (had)
                setenv("VISTREL_BENCH_APP", before.c_str(), 1);
            else
                unsetenv("VISTREL_BENCH_APP");
        }
    } restore{launched ? launched : "", launched != nullptr};
    const char* baseline = std::getenv("WINDOW_STALL_BENCH_BASELINE");
    if (state.range(0) != 0) {
        if (!baseline || !*baseline) {
            state.SkipWithError("needs WINDOW_STALL_BENCH_BASELINE");
            return;
        }
        setenv("VISTREL_BENCH_APP", baseline, 1);
    }
    const fs::path package = savedComposition();
    const char* kept = std::getenv("WINDOW_STALL_BENCH_LOG");
    const fs::path log = kept && *kept ? fs::path(kept) : stallBenchFolder() / "stalls.log";
    for (auto _ : state) {
        fs::remove(log);
        const pid_t pid = bench::launchProgram({package.string()}, stallBenchFolder() / "home",
                                               {"VISTREL_STALL_LOG=" + log.string()});
        const std::string window = visibleWindowNamed("clips");
        if (window.empty()) {
            bench::endProgram(pid);
            state.SkipWithError("the composition window did not show");
            return;
        }
        xdotool("windowmove " + window + " 0 0 windowsize " + window + " 1900 1000");
        pause(3);
        // The divider above the timeline, 200 points up.
        if (tallShapes()) {
            xdotool("mousemove --window " + window +
                    " 600 800 sleep 0.2 mousedown 1 sleep 0.2 mousemove --window " + window +
                    " 600 700 sleep 0.2 mousemove --window " + window + " 600 600 sleep 0.2 mouseup 1");
            pause(2);
        }
        OtherWindow other;
        pause(1);

        appendMark(log, "activation");
        for (int round = 0; round < 5; ++round) {
            xdotool("windowactivate " + other.id());
            pause(1);
            xdotool("windowactivate " + window);
            pause(1);
        }
        appendMark(log, "press on a clip");
        // The first track's first clip, below the preview, the transport bar and the ruler.
        xdotool("mousemove --window " + window + " 100 890 sleep 0.3 click 1");
        pause(1.5);
        // The screen after the press, to look at where it went.
        if (const char* shot = std::getenv("WINDOW_STALL_BENCH_SHOT"); shot && *shot)
            std::system(("import -window root '" + std::string(shot) + "'").c_str());
        appendMark(log, "wheel");
        xdotool("mousemove --window " + window + " 600 890");
        for (int step = 0; step < 40; ++step) {
            xdotool("click 5");
            pause(0.15);
        }
        pause(1);
        appendMark(log, "objects overview");
        for (int round = 0; round < 3; ++round) {
            xdotool("mousemove --window " + window + " 600 300 click 1 key --clearmodifiers ctrl+f");
            pause(1.5);
            xdotool("key Escape");
            pause(1);
        }
        appendMark(log, "window resize");
        const ResizeCpu cpu = resizeAndMeasure(pid, window);
        appendMark(log, "end");
        bench::endProgram(pid);
        reportResizeCpu(state, state.range(0) != 0 ? "build before" : "program", cpu);
        if (bareFigures.medianMs > 0) {
            state.counters["window_resize_cpu_ratio_to_bare"] =
                medianOf(cpu.perResizeMs) / bareFigures.medianMs;
            state.counters["bare_resize_cpu_ms"] = bareFigures.medianMs;
            state.counters["bare_resize_cpu_ms_max"] = bareFigures.maximumMs;
        }

        for (const auto& [gesture, stalls] : readStalls(log)) {
            if (gesture == "end") continue;
            std::string name = gesture;
            for (char& c : name)
                if (c == ' ') c = '_';
            state.counters[name + "_stalls"] = stalls.count;
            state.counters[name + "_longest_ms"] = stalls.longestMs;
        }
    }
}
BENCHMARK(BM_StallsOverGestures)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
