#include "mainwindow/EditMenuRouting.h"

namespace vtl {

namespace {

// Whether the entry has anything to do for the item, as the platform's own Edit menu asks it.
bool entryCanAct(WindowCommand command, const TextEntryAnswer& entry) {
    switch (command) {
    case WindowCommand::Undo:
        return entry.canUndo;
    case WindowCommand::Redo:
        return entry.canRedo;
    case WindowCommand::Cut:
        return entry.editable && entry.hasSelection;
    case WindowCommand::Copy:
    case WindowCommand::DeselectAll:
        return entry.hasSelection;
    // What the clipboard holds is not asked before the paste: its owner may answer only once.
    case WindowCommand::Paste:
        return entry.editable;
    case WindowCommand::Delete:
        return entry.editable && entry.hasText;
    case WindowCommand::SelectAll:
        return entry.hasText;
    default:
        return false;
    }
}

} // namespace

bool actsInTextEntries(WindowCommand command) {
    switch (command) {
    case WindowCommand::Undo:
    case WindowCommand::Redo:
    case WindowCommand::Cut:
    case WindowCommand::Copy:
    case WindowCommand::Paste:
    case WindowCommand::Delete:
    case WindowCommand::SelectAll:
    case WindowCommand::DeselectAll:
        return true;
    default:
        return false;
    }
}

MenuItemRoute routeMenuItem(WindowCommand command, const std::optional<TextEntryAnswer>& entry,
                            bool compositionEnables) {
    if (entry && entry->takesKey && actsInTextEntries(command))
        return {MenuItemTarget::TextEntry, entryCanAct(command, *entry)};
    return {MenuItemTarget::Composition, compositionEnables};
}

} // namespace vtl
