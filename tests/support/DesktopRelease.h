#pragma once
// Whether the program under test has let go of the desktop after a gesture: no popup, menu or
// readout of it is left on the screen, it holds no grab of the pointer or the keys, and a click
// on another client's window reaches that window. Every end-to-end test of the real window may
// end with it. Header-only.

#include "ipc/PrivateSessionBus.h"
#include "support/ProgramProbes.h"
#include "support/Xdotool.h"

#include <QRect>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>
#include <xcb/xcb.h>

namespace vtl::test {

// An override-redirect window (a popup, menu, tooltip or readout) shown directly on the root.
struct ShownTransientWindow {
    xcb_window_t id = 0;
    pid_t pid = 0;
    std::string name;
    QRect geometry;
};

namespace detail {

inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::string(name).size()), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Sends what was asked and waits until the server has carried it out. A connection closed just
// after its last request may lose that request: the server can see the hang-up before it reads
// what came with it (a loaded machine lost from one in a hundred to one in seven).
inline bool carriedOut(xcb_connection_t* c) {
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    return reply != nullptr;
}

inline std::string windowName(xcb_connection_t* c, xcb_window_t window) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr),
        &std::free);
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       std::size_t(xcb_get_property_value_length(reply.get())));
}

inline pid_t windowPid(xcb_connection_t* c, xcb_window_t window, xcb_atom_t pidAtom) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
    return pid_t(*static_cast<const uint32_t*>(xcb_get_property_value(reply.get())));
}

} // namespace detail

// The mapped override-redirect windows on the root that name one of `pids` as theirs.
inline std::vector<ShownTransientWindow> shownTransientWindowsOf(xcb_connection_t* c,
                                                                 const std::vector<pid_t>& pids) {
    std::vector<ShownTransientWindow> shown;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = detail::internAtom(c, "_NET_WM_PID");
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!tree) return shown;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr),
            &std::free);
        if (!attributes || !attributes->override_redirect || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const pid_t pid = detail::windowPid(c, children[i], pidAtom);
        if (std::find(pids.begin(), pids.end(), pid) == pids.end()) continue;
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr), &std::free);
        ShownTransientWindow window{children[i], pid, detail::windowName(c, children[i]), {}};
        if (geometry) window.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        shown.push_back(window);
    }
    return shown;
}

// Whether the window's _NET_WM_WINDOW_TYPE names it a tooltip (Qt gives its menus the normal type).
inline bool isTooltipWindow(xcb_connection_t* c, xcb_window_t window) {
    const xcb_atom_t typeAtom = detail::internAtom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t tooltip = detail::internAtom(c, "_NET_WM_WINDOW_TYPE_TOOLTIP");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, typeAtom, XCB_ATOM_ATOM, 0, 16), nullptr),
        &std::free);
    if (!reply || reply->format != 32) return false;
    const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(types, types + count, tooltip) != types + count;
}

// The popups of `pids` that take input (menus, interactive popovers) shown on the root; tooltips
// and readouts left out.
inline std::vector<ShownTransientWindow> shownPopupsOf(xcb_connection_t* c, const std::vector<pid_t>& pids) {
    std::vector<ShownTransientWindow> popups = shownTransientWindowsOf(c, pids);
    popups.erase(
        std::remove_if(popups.begin(), popups.end(),
                       [&](const ShownTransientWindow& window) { return isTooltipWindow(c, window.id); }),
        popups.end());
    return popups;
}

// Whether some client holds an active grab of the pointer (or the keyboard): the test's own grab
// then fails. A grab that succeeds is let go at once.
inline bool pointerIsGrabbed(xcb_connection_t* c) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> reply(
        xcb_grab_pointer_reply(c,
                               xcb_grab_pointer(c, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr),
        &std::free);
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return false;
    }
    return true;
}

inline bool keyboardIsGrabbed(xcb_connection_t* c) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
        xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr),
        &std::free);
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return false;
    }
    return true;
}

// A small window of the test's own (a second X client), above everything at the top left of the
// screen, that notes the clicks it gets.
class ProbeWindow {
public:
    ProbeWindow() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        id_ = xcb_generate_id(c_);
        const uint32_t values[] = {screen->white_pixel, 1,
                                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, 0, 0, sidePixels, sidePixels, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c_, id_);
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c_, id_, XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_flush(c_);
        mapped_ = vtl::testing::processEventsUntil([&] { return readEvents(), mapped_; }, 30);
    }
    ~ProbeWindow() {
        if (id_) xcb_destroy_window(c_, id_);
        xcb_disconnect(c_);
    }
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;

    bool isMapped() const { return mapped_; }
    xcb_connection_t* connection() const { return c_; }
    std::string xdotoolId() const { return std::to_string(id_); }

    // The pointer onto the window, away from the program's windows.
    bool pointAt() { return runXdotool("mousemove --window " + xdotoolId() + " 20 20 sleep 0.2"); }

    // A click in the window; whether one arrived there within the time. The window manager may
    // still be raising the program's window over the probe when the first click goes, so the probe
    // is raised again and clicked again until one arrives.
    bool clickReaches(double seconds) {
        readEvents();
        const int before = clicks_;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c_, id_, XCB_CONFIG_WINDOW_STACK_MODE, above);
            xcb_flush(c_);
            if (!runXdotool("mousemove --window " + xdotoolId() + " 20 20 sleep 0.2 click 1")) return false;
            if (vtl::testing::processEventsUntil([&] { return readEvents(), clicks_ > before; }, 2))
                return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

private:
    static constexpr uint16_t sidePixels = 40;

    void readEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) mapped_ = true;
            if (type == XCB_BUTTON_PRESS) ++clicks_;
            std::free(event);
        }
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t id_ = 0;
    bool mapped_ = false;
    int clicks_ = 0;
};

// Waits up to `seconds` until none of the processes `pids` shows an override-redirect window and
// nobody holds the pointer or the keys; then a click on a second client's window must reach it.
inline ::testing::AssertionResult desktopReleased(const std::vector<pid_t>& pids, double seconds = 30) {
    ProbeWindow probe;
    if (!probe.isMapped()) return ::testing::AssertionFailure() << "the probe window did not show";
    // Hover tooltips go once the pointer leaves the program's windows.
    probe.pointAt();
    xcb_connection_t* c = probe.connection();
    std::vector<ShownTransientWindow> left;
    bool pointerHeld = false, keysHeld = false;
    vtl::testing::processEventsUntil(
        [&] {
            left = shownTransientWindowsOf(c, pids);
            pointerHeld = pointerIsGrabbed(c);
            keysHeld = keyboardIsGrabbed(c);
            return left.empty() && !pointerHeld && !keysHeld;
        },
        seconds);
    std::ostringstream held;
    for (const ShownTransientWindow& window : left)
        held << "\n  a window \"" << window.name << "\" of process " << window.pid << " at "
             << window.geometry.x() << "," << window.geometry.y() << " (" << window.geometry.width() << " x "
             << window.geometry.height() << ")";
    if (pointerHeld) held << "\n  a grab of the pointer";
    if (keysHeld) held << "\n  a grab of the keyboard";
    if (!held.str().empty())
        return ::testing::AssertionFailure() << "the desktop is still held:" << held.str();
    if (!probe.clickReaches(seconds))
        return ::testing::AssertionFailure() << "a click on another client's window did not reach it";
    return ::testing::AssertionSuccess();
}

} // namespace vtl::test
