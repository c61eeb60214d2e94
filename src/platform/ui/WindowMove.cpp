/*
 * Checks with the X server that a button is really down before handing a window to the window
 * manager, and withdraws a move with a client message to the root window. Without an X connection
 * the check rests on Qt's state and the withdrawal does nothing.
 */
#include "platform/ui/WindowMove.h"

#include "platform/ui/X11Session.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <memory>

namespace vtl {

bool mouseButtonIsHeld() {
    if (QGuiApplication::mouseButtons() == Qt::NoButton) return false;
    xcb_connection_t* c = applicationX11Connection();
    if (!c) return true;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow(c)), nullptr), &std::free);
    if (!pointer) return true;
    // Only buttons 1 to 3 count; when the server reports none of them, its answer overrules Qt's.
    return (pointer->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
}

bool beginWindowMoveWhileHeld(QWindow* window) {
    if (!window || !mouseButtonIsHeld()) return false;
    return window->startSystemMove();
}

void cancelWindowMove(QWindow* window) {
    xcb_connection_t* c = applicationX11Connection();
    if (!window || !c) return;
    const xcb_atom_t moveResize = internedAtom(c, "_NET_WM_MOVERESIZE", true);
    if (moveResize == XCB_ATOM_NONE) return;
    // Zeroed, so data32[0], [1] and [3], which are not set below, go out as 0.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = moveResize;
    constexpr std::uint32_t moveResizeCancel = 11;
    constexpr std::uint32_t sourceApplication = 1;
    message.data.data32[2] = moveResizeCancel;
    message.data.data32[4] = sourceApplication;
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb only queues the event; the flush sends it now.
    xcb_flush(c);
}

} // namespace vtl
