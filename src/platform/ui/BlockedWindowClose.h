#pragma once
// The close a window asks of the window manager (its title bar's button, Alt+F4) while a
// window-modal sheet over it blocks it: Qt drops such a request without a word, so a window that
// must still answer it (a composition being exported asks whether to stop) registers here, and
// hears of it on the main thread after the event. Windows that are not blocked get their close
// events as usual. Main thread only.

#include <functional>

class QWidget;

namespace vtl {

// `closeRequested` is called for each close of `window` that a modal sheet blocked, for as long as
// the window lives; a second registration replaces the first.
void hearBlockedCloseRequests(QWidget* window, std::function<void()> closeRequested);

} // namespace vtl
