#pragma once
// The keys are the user's: the application moves them to one of its windows only in answer to the
// user's own input to it (a click or key in one of its windows, its hot keys, its tray icon and
// menu, a second start handing it files), or to hand them on from a window of its own that had
// them and closes. Every request the application makes of the desktop to take the keys passes this
// gate, the toolkit's own included (it asks for them for every modal window it shows); a request
// refused asks for the user's attention instead. Installed once for the application; main thread.

class QWidget;

namespace vtl {

// Idempotent. Counts the program's start as the user's input.
void keepKeysWhereTheUserPutThem();

// Input that reached the application outside its windows' own events (a hot key, files handed over
// by a second start): what it brings up may take the keys.
void noteUserInputToApplication();

// `leaving`, a window of the application, goes out of the way of another of its windows that comes
// in a moment in answer to the same input (the record window before the area selection or the
// countdown): if it has the keys, the window manager's choice of a window meanwhile is not the
// user's.
void keepKeysForOwnWindowComing(const QWidget* leaving);

// Whether a window of the application may take the keys now: one of its windows has them, or the
// user has given it input since they last went to another program's window.
bool applicationMayTakeKeys();

// The window's task-bar entry and the window itself ask for the user (the desktop's urgency hint);
// nothing moves the keys.
void askForAttention(QWidget* window);

} // namespace vtl
