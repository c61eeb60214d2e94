#pragma once
// While a modal sheet or question is open, the window it blocks gets no keys: a window manager that
// activates that window (a click on it, a popup menu closing and giving the focus back to the
// window it opened from, a program of ours bringing it forward) would leave every key the user types
// going nowhere. The sheet takes the activation instead, as it would where sheets hang from their
// windows. Installed once for the application; main thread only.

class QWidget;

namespace vtl {

// The shown modal window that keeps input from `window`, if any: an application-modal one, or a
// window-modal one over it.
QWidget* modalOver(QWidget* window);

// Idempotent.
void keepModalSheetsActive();

} // namespace vtl
