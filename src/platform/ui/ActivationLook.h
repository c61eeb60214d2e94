#pragma once
// For widgets that look the same in an active and an inactive window: Qt repaints every widget
// whose palette differs between the two at each activation and deactivation of its window, which
// for a canvas or a timeline of many clips is a long stall for no visible change.

class QWidget;

namespace vtl {

// Gives the widget, and the children that take its palette, an inactive group equal to the
// active one. Main thread.
void keepLookOnActivation(QWidget& widget);

} // namespace vtl
