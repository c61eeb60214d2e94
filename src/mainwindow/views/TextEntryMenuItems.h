#pragma once
// The composition window's editing menu items in the text entry or field that has the window's
// keys: asked how they route (EditMenuRouting.h) from what the entry makes of their keys, and
// pressed there as their keys when they act in it. Main thread only.

#include "mainwindow/EditMenuRouting.h"

class QAction;
class QWidget;

namespace vtl {

// The item's route in `window`, whose composition would take it or not.
MenuItemRoute routeMenuItemIn(const QWidget& window, WindowCommand command, const QAction& item,
                              bool compositionEnables);

// Presses the item's key in the window's entry when the item acts there; whether it did.
bool performInTextEntry(const QWidget& window, WindowCommand command, const QAction& item);

} // namespace vtl
