#pragma once
// A window moved by the window manager from a press on its background. The manager holds the
// pointer and the keyboard until it sees the button's release, so a move asked for after the
// release went by would keep both, the window glued to the pointer, until the next click or
// Escape. Main thread.

class QWindow;

namespace vtl {

// Whether a mouse button is down now. Qt's own record can stay pressed when a release never
// reached a window of the application (a popup closed under the press took it along): on X the
// server's word settles it.
bool mouseButtonIsHeld();

// Asks the window manager to move `window` with the pointer, only while a button is still held;
// whether it asked.
bool beginWindowMoveWhileHeld(QWindow* window);

// Ends a move asked for whose release reached the window rather than the manager: the manager
// started it after the release and would wait for another.
void cancelWindowMove(QWindow* window);

} // namespace vtl
