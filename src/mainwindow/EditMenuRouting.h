#pragma once
// Where an item of a composition window's menus acts while a text entry or field of the window
// has the keys. The editing items (undo, cut, copy, paste, delete, select all ...) act in the entry
// as their keys do there, whenever the entry takes their key; a field with nothing typed leaves
// Ctrl+Z to the composition, and so does its Undo item. Every other item acts on the composition
// wherever the keys are, even where an entry takes its key for an editing key of its own.

#include "mainwindow/CompositionMainWindowController.h"

#include <optional>

namespace vtl {

// What the entry with the keys would do with one item's key, as the window's views read it.
struct TextEntryAnswer {
    // The key reaches the entry instead of the window's items.
    bool takesKey = false;
    bool editable = false;
    bool hasText = false;
    bool hasSelection = false;
    bool canUndo = false;
    bool canRedo = false;
};

enum class MenuItemTarget { Composition, TextEntry };

struct MenuItemRoute {
    MenuItemTarget target = MenuItemTarget::Composition;
    bool enabled = false;
};

// Whether the item is an editing item that acts in a text entry taking its key.
bool actsInTextEntries(WindowCommand command);

// The item's target and whether it is enabled, given the entry with the keys (none: no entry has
// them) and whether the composition would take the item.
MenuItemRoute routeMenuItem(WindowCommand command, const std::optional<TextEntryAnswer>& entry,
                            bool compositionEnables);

} // namespace vtl
