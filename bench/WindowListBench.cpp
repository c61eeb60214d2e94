// The single-window chooser's costs on an X display with a window manager (DISPLAY; Xvfb with
// openbox will do), with 100 test windows of its own: one list pass (the window list read and
// diffed) beside the bare baseline of the stacking list and every window's geometry read over one
// connection, and one preview of a 1080p window (grab and fit into 256 × 256) as the worker does it.
// The chooser's workers keep their connections (WindowListReader), and so does this.
// Run pinned to two cores.

#include "platform/capture/FrontWindow.h"
#include "platform/capture/WindowList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"
#include "recordui/WindowListModel.h"
#include "recordui/views/SingleWindowSelectionController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using namespace vtl;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Test windows, mapped and named, kept for the whole run.
struct TestWindows {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::vector<xcb_window_t> small;
    xcb_window_t large = 0;

    TestWindows() {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        root = screen->root;
        auto make = [&](int x, int y, int w, int h, const std::string& title) {
            const xcb_window_t window = xcb_generate_id(connection);
            const std::uint32_t values[] = {screen->white_pixel};
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                              static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              screen->root_visual, XCB_CW_BACK_PIXEL, values);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                                8, static_cast<std::uint32_t>(title.size()), title.data());
            const char wmClass[] = "benchwindow\0BenchWindow";
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                                8, sizeof(wmClass), wmClass);
            xcb_map_window(connection, window);
            return window;
        };
        for (int i = 0; i < 100; ++i)
            small.push_back(
                make(20 + (i % 10) * 60, 20 + (i / 10) * 40, 300, 200, "bench " + std::to_string(i)));
        large = make(0, 0, 1920, 1080, "bench large");
        xcb_flush(connection);
        // The window manager lists them once it has managed them.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    ~TestWindows() {
        if (connection) xcb_disconnect(connection);
    }
};

TestWindows& testWindows() {
    static TestWindows windows;
    return windows;
}

void BM_BareStackingListAndGeometry(benchmark::State& state) {
    TestWindows& t = testWindows();
    if (xcb_connection_has_error(t.connection)) {
        state.SkipWithError("no X display");
        return;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_atom_t stacking = internAtom(c, "_NET_CLIENT_LIST_STACKING");
    std::size_t listed = 0;
    for (auto _ : state) {
        xcb_get_property_reply_t* list = xcb_get_property_reply(
            c, xcb_get_property(c, 0, t.root, stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (!list) continue;
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        const int count = xcb_get_property_value_length(list) / 4;
        std::vector<xcb_get_geometry_cookie_t> cookies;
        for (int i = 0; i < count; ++i)
            cookies.push_back(xcb_get_geometry(c, windows[i]));
        for (xcb_get_geometry_cookie_t cookie : cookies)
            std::free(xcb_get_geometry_reply(c, cookie, nullptr));
        listed = static_cast<std::size_t>(count);
        std::free(list);
    }
    state.counters["windows"] = static_cast<double>(listed);
    xcb_disconnect(c);
}
BENCHMARK(BM_BareStackingListAndGeometry)->Unit(benchmark::kMillisecond);

// What the chooser does ten times a second: the list read (worker, over the connection it keeps)
// and diffed (main thread).
void BM_ListPass(benchmark::State& state) {
    TestWindows& t = testWindows();
    Result<std::unique_ptr<WindowListReader>> reader = WindowListReader::open();
    if (xcb_connection_has_error(t.connection) || !reader) {
        state.SkipWithError("no X display");
        return;
    }
    WindowListModel model(currentProcessID() + 1); // our own windows are the test windows here
    Result<std::vector<WindowDescription>> first = (*reader)->listWindows();
    if (!first) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    model.rebuild(first.value());
    for (auto _ : state) {
        Result<std::vector<WindowDescription>> windows = (*reader)->listWindows();
        if (windows) benchmark::DoNotOptimize(model.update(windows.value()).any());
    }
    state.counters["windows"] = static_cast<double>(model.count());
}
BENCHMARK(BM_ListPass)->Unit(benchmark::kMillisecond);

// The same pass without a kept connection: what a one-off listWindows() costs.
void BM_ListPassOneOff(benchmark::State& state) {
    TestWindows& t = testWindows();
    if (xcb_connection_has_error(t.connection)) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(listWindows());
}
BENCHMARK(BM_ListPassOneOff)->Unit(benchmark::kMillisecond);

void BM_PreviewOf1080pWindow(benchmark::State& state) {
    TestWindows& t = testWindows();
    Result<std::unique_ptr<WindowListReader>> reader = WindowListReader::open();
    if (xcb_connection_has_error(t.connection) || !reader) {
        state.SkipWithError("no X display");
        return;
    }
    WindowPixels picture;
    for (auto _ : state) {
        if (Status read = (*reader)->windowImage(t.large, picture); !read) {
            state.SkipWithError(read.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(fitWindowPreview(picture).width);
    }
}
BENCHMARK(BM_PreviewOf1080pWindow)->Unit(benchmark::kMillisecond);

// The parts of the two above: the diff alone (main thread) and the fitting alone (worker).
void BM_ListDiffOnly(benchmark::State& state) {
    TestWindows& t = testWindows();
    Result<std::vector<WindowDescription>> windows = listWindows();
    if (xcb_connection_has_error(t.connection) || !windows) {
        state.SkipWithError("no X display");
        return;
    }
    WindowListModel model(currentProcessID() + 1);
    model.rebuild(windows.value());
    for (auto _ : state)
        benchmark::DoNotOptimize(model.update(windows.value()).any());
}
BENCHMARK(BM_ListDiffOnly)->Unit(benchmark::kMillisecond);

void BM_FitOnly1080p(benchmark::State& state) {
    const WindowPixels full{1920, 1080, std::vector<std::uint8_t>(1920u * 1080u * 4u, 0x80)};
    for (auto _ : state)
        benchmark::DoNotOptimize(fitWindowPreview(full).width);
}
BENCHMARK(BM_FitOnly1080p)->Unit(benchmark::kMillisecond);

struct BenchApplication : RecordWindowApplication {
    void startRecordFullscreen(int) override {}
    void startRecordFixedArea(const Rect&, int, bool) override {}
    void startRecordSingleWindow(std::uint32_t, const Rect&, std::int64_t, int) override {}
    void setAreaSelectionCurrentlyOpen(bool) override {}
    std::filesystem::path storePath() const override { return {}; }
    bool recordingStateIsIdle() const override { return true; }
};

// The chooser open for two seconds over the test windows, with its own readers: the longest gap
// between the main thread's 1 ms beats once it shows (goal: none over 16 ms), and apart from it the
// opening itself (the first list read, the popover shown and first drawn).
void BM_MainThreadWhileOpen(benchmark::State& state) {
    TestWindows& t = testWindows();
    if (xcb_connection_has_error(t.connection)) {
        state.SkipWithError("no X display");
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vistrel-window-list-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    double longest = 0, opening = -1;
    for (auto _ : state) {
        UserDefaults defaults(folder / "defaults.plist");
        BenchApplication application;
        QWidget host;
        host.resize(300, 100);
        auto* button = new View(Rect(10, 10, 50, 50));
        button->setParent(&host);
        host.show();
        auto chooser =
            BaseRecordWindowPopoverController::create<SingleWindowSelectionController>(application, defaults);
        QElapsedTimer clock;
        clock.start();
        chooser->openAttachedToView(button);
        qint64 last = clock.nsecsElapsed();
        QTimer beat;
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // The first beat ends the opening: the list read, the popover shown and first drawn.
            if (opening < 0)
                opening = now / 1e6;
            else
                longest = std::max(longest, (now - last) / 1e6);
            last = now;
        });
        beat.start();
        while (clock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        beat.stop();
        chooser->close();
    }
    std::filesystem::remove_all(folder);
    state.counters["opening_ms"] = opening;
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_MainThreadWhileOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // The chooser's widgets draw off-screen; the test windows are on the X display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
