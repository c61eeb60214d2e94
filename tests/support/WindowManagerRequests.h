#pragma once
// What the desktop's window manager is asked to do with a window, as its title bar's buttons and
// a task bar ask it: close it, minimize it. Header-only.

#include "support/DesktopRelease.h"
#include "support/Xdotool.h"

#include <string>
#include <xcb/xcb.h>

namespace vtl::test {

// Asks the window manager to close the window, as its close button or Alt+F4 does (the test's
// window manager binds no keys).
inline bool closeThroughWindowManager(const std::string& window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool sent = false;
    if (!xcb_connection_has_error(c) && !window.empty()) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(std::stoul(window));
        event.type = detail::internAtom(c, "_NET_CLOSE_WINDOW");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = 2; // asked for by the user
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        sent = detail::carriedOut(c);
    }
    xcb_disconnect(c);
    return sent;
}

// Asks the window manager to minimize the window, as its title bar's button does (the ICCCM's
// request, which xdotool sends).
inline bool minimizeThroughWindowManager(const std::string& window) {
    return !window.empty() && runXdotool("windowminimize " + window);
}

} // namespace vtl::test
