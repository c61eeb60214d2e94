#pragma once
// The X server the application's windows are on, as the toolkit reaches it; for this library's own
// sources (the X headers are not its users'). Main thread.
#include <xcb/xcb.h>

namespace vtl {

// Null on a platform without X (the offscreen one of the tests).
xcb_connection_t* applicationX11Connection();

xcb_window_t rootWindow(xcb_connection_t* c);

// XCB_ATOM_NONE when the server does not answer, or (onlyIfExists) has no such atom yet.
xcb_atom_t internedAtom(xcb_connection_t* c, const char* name, bool onlyIfExists = false);

} // namespace vtl
