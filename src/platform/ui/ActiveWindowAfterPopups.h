#pragma once
// While a popup (a menu, a popover) is open, Qt leaves its active window alone: a window activated
// then, by the window manager or by the program bringing one forward, gets the keys from the window
// system once the popup has closed, but not the shortcuts, which act only in the window Qt thinks
// active. Ctrl+W and every other key of the menus went nowhere until the user switched windows.
// Installed once for the application; main thread only.

namespace vtl {

// Once the last popup has closed, the active window is the one the window system focused.
// Idempotent.
void followFocusAfterPopups();

} // namespace vtl
