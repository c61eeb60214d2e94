#pragma once
// A window of the test's own on the test's X server that tells whether a click reached it: while
// another client holds the pointer grabbed, the click goes to that client instead. For end-to-end
// tests that check a gesture left no grab behind. Header-only.

#include "ipc/PrivateSessionBus.h"
#include "support/Xdotool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace vtl::test {

class ClickProbeWindow {
public:
    static constexpr const char* title = "vistrel-click-probe";

    ClickProbeWindow() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 240, 160, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(std::strlen(title)), title);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
    }
    ~ClickProbeWindow() {
        if (window_) xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }
    ClickProbeWindow(const ClickProbeWindow&) = delete;
    ClickProbeWindow& operator=(const ClickProbeWindow&) = delete;

    // Clicks the middle of the window once it shows; whether the press reached it.
    bool clickReachesIt() {
        if (!window_) return false;
        if (!runXdotool(std::string("search --sync --onlyvisible --name '^") + title +
                        "$' windowactivate --sync mousemove --window %1 120 80 click 1"))
            return false;
        return vtl::testing::processEventsUntil(
            [&] {
                while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                    const bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
                    std::free(event);
                    if (press) return true;
                }
                return false;
            },
            20);
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

} // namespace vtl::test
