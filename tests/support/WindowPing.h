#pragma once
// Whether a program still answers: a window manager's ping (_NET_WM_PING) sent to one of its
// windows, answered by its main thread when it next handles its events. A program that has hung
// (a loop that never ends, a wait for ever) does not answer, however long it is given; a busy one
// answers once its work is done. Header-only.

#include "ipc/PrivateSessionBus.h"
#include "support/DesktopRelease.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace vtl::test {

// Sends the ping to `window` and waits up to `seconds` for its answer, handling the test's own
// events meanwhile. False when the window gave none, or the X server could not be reached.
inline bool windowAnswersPing(xcb_window_t window, double seconds) {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c) || window == 0) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t protocols = detail::internAtom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = detail::internAtom(c, "_NET_WM_PING");
    // The answer is sent to the root, to those who watch its changes or its children's (toolkits
    // differ in which they name).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    // A stamp of this ping's own, told apart from the window manager's pings.
    static std::uint32_t stamps = 0;
    const std::uint32_t stamp = 0x7e570000u + (++stamps & 0xffffu);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = ping;
    event.data.data32[1] = stamp;
    event.data.data32[2] = window;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    if (!detail::carriedOut(c)) return false;
    bool answered = false;
    vtl::testing::processEventsUntil(
        [&] {
            for (;;) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> next(xcb_poll_for_event(c),
                                                                                &std::free);
                if (!next) break;
                if ((next->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
                const auto* reply = reinterpret_cast<const xcb_client_message_event_t*>(next.get());
                if (reply->type == protocols && reply->data.data32[0] == ping &&
                    reply->data.data32[1] == stamp && reply->data.data32[2] == window)
                    answered = true;
            }
            return answered || xcb_connection_has_error(c) != 0;
        },
        seconds);
    return answered;
}

// Whether `window` is still there at the X server: a ping to a window its program closes before
// reading the ping goes unanswered by a program that is well.
inline bool windowExists(xcb_window_t window) {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return false;
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return attributes != nullptr;
}

} // namespace vtl::test
