// The tray's status menu as it is built each time it opens: the screens with their monitor names,
// the window list and the menu, with 30 windows of 6 programs on the display, beside the bare
// window-list build (the list read and the qualifying pass) of the same run; and the thumbnails of
// a 30-window submenu. Needs an X display with a window manager (DISPLAY), as the test command
// gives.

#include "app/StatusMenu.h"
#include "platform/capture/FrontWindow.h"
#include "platform/capture/Screens.h"
#include "platform/capture/WindowList.h"
#include "recordui/WindowListEntries.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

using namespace vtl;

constexpr int windowCount = 30;

// Thirty managed windows, titled, of six programs; gone with the object.
class BenchWindows {
public:
    BenchWindows() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const xcb_atom_t name = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING"), pid = atom("_NET_WM_PID");
        for (int i = 0; i < windowCount; ++i) {
            const xcb_window_t w = xcb_generate_id(c_);
            const std::uint32_t values[] = {0x404040u + static_cast<std::uint32_t>(i) * 0x050301u};
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(20 * i),
                              static_cast<std::int16_t>(15 * i), 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              screen->root_visual, XCB_CW_BACK_PIXEL, values);
            const std::string title = "Document " + std::to_string(i);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, name, utf8, 8,
                                static_cast<std::uint32_t>(title.size()), title.data());
            const std::string program = "program" + std::to_string(i % 6);
            const std::string wmClass = program + '\0' + "Program " + std::to_string(i % 6) + '\0';
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
            const std::uint32_t owner = 100000u + static_cast<std::uint32_t>(i % 6);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, pid, XCB_ATOM_CARDINAL, 32, 1, &owner);
            xcb_map_window(c_, w);
            windows_.push_back(w);
        }
        xcb_flush(c_);
        // The window manager lists them once it has taken them.
        for (int i = 0; i < 500; ++i) {
            Result<std::vector<WindowDescription>> listed = listWindows();
            if (listed && static_cast<int>(listed->size()) >= windowCount) {
                ok_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~BenchWindows() {
        for (xcb_window_t w : windows_)
            xcb_destroy_window(c_, w);
        xcb_disconnect(c_);
    }
    bool ok() const { return ok_; }
    const std::vector<xcb_window_t>& windows() const { return windows_; }

private:
    xcb_atom_t atom(const char* text) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(text)), text), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    xcb_connection_t* c_ = nullptr;
    std::vector<xcb_window_t> windows_;
    bool ok_ = false;
};

BenchWindows& benchWindows() {
    static BenchWindows windows;
    return windows;
}

std::vector<WindowListGroup> bareWindowList() {
    Result<std::vector<WindowDescription>> windows = listWindows();
    if (!windows) return {};
    return groupWindowListEntries(windowListEntries(*windows, currentProcessID()));
}

// The menu as the tray builds it: one read of the desktop (screens, their names, windows), with a
// second screen beside the first where the display has only one.
std::vector<StatusMenuItem> statusMenu() {
    Result<DesktopSnapshot> desktop = desktopSnapshot();
    if (!desktop || desktop->screens.empty()) return {};
    std::vector<StatusMenuScreen> screens;
    const auto nameOf = [&](std::uint32_t displayID) -> std::optional<std::string> {
        for (const auto& [id, text] : desktop->screenNames)
            if (id == displayID) return text;
        return std::nullopt;
    };
    for (const ScreenDescription& s : desktop->screens)
        screens.push_back({s.frame, nameOf(s.displayID)});
    if (screens.size() < 2) {
        const ScreenDescription& first = desktop->screens.front();
        screens.push_back({first.frame.offsetBy(first.frame.width(), 0), nameOf(first.displayID)});
    }
    return buildStatusMenu(
        screens, groupWindowListEntries(windowListEntries(desktop->windows, currentProcessID())), {});
}

void BM_BareWindowListBuild(benchmark::State& state) {
    if (!benchWindows().ok()) {
        state.SkipWithError("no display with a window manager");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bareWindowList());
}

void BM_StatusMenuBuild(benchmark::State& state) {
    if (!benchWindows().ok()) {
        state.SkipWithError("no display with a window manager");
        return;
    }
    std::size_t items = 0;
    for (auto _ : state) {
        const std::vector<StatusMenuItem> menu = statusMenu();
        items = menu.size();
        benchmark::DoNotOptimize(menu);
    }
    state.counters["topItems"] = static_cast<double>(items);
}

// What opening a submenu of 30 windows costs: one picture per window.
void BM_WindowThumbnails30(benchmark::State& state) {
    if (!benchWindows().ok()) {
        state.SkipWithError("no display with a window manager");
        return;
    }
    const std::vector<std::uint32_t> windows(benchWindows().windows().begin(),
                                             benchWindows().windows().end());
    for (auto _ : state)
        benchmark::DoNotOptimize(windowImages(windows));
}

BENCHMARK(BM_BareWindowListBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusMenuBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowThumbnails30)->Unit(benchmark::kMillisecond);

} // namespace
