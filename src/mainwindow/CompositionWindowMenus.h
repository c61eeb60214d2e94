#pragma once
// The menus of a composition window as data: titles (localized-string keys), commands and key
// equivalents. The window's views build their menu bar from it, and ask the controller whether
// each command is enabled. Ctrl+Alt+R/F/S/P/C are the global recording keys: no item uses them.

#include "mainwindow/CompositionMainWindowController.h"

#include <string>
#include <vector>

namespace vtl {

struct WindowMenuItem {
    std::string titleKey;
    WindowCommand command;
    // Qt's portable key text ("Ctrl+Shift+S"); empty for none.
    std::string shortcut;
    // A second key for the same command; empty for none.
    std::string alternateShortcut;
};

struct WindowMenu {
    std::string titleKey;
    std::vector<WindowMenuItem> items;
};

// File, Edit and Composition.
const std::vector<WindowMenu>& compositionWindowMenus();

} // namespace vtl
