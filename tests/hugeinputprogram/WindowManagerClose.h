#pragma once
// What the window manager sends when the user clicks the close button of a window's frame.
#include "support/DesktopRelease.h"
#include "support/ProgramSession.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace vtl::test {

inline void closeAsTheWindowManagerDoes(xcb_window_t target) {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr),
                                                                   &xcb_disconnect);
    auto atom = [&](const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                c.get(), xcb_intern_atom(c.get(), 0, std::uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(0);
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c.get(), 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    detail::carriedOut(c.get());
}

// One close of the window manager; whether the window titled `title` goes (one busy with a large
// composition answers late).
inline bool closedByWindowManager(xcb_window_t target, const std::string& title) {
    closeAsTheWindowManagerDoes(target);
    return vtl::testing::processEventsUntil([&] { return !windowShown(title); }, 180);
}

} // namespace vtl::test
