// The menu items of a composition window while a text entry or field has the keys: the editing
// items act in the entry where it takes their key, enabled by what it can do; every other item,
// and an editing item whose key the entry leaves to the window, acts on the composition.

#include "mainwindow/EditMenuRouting.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

// An entry holding text, part of it selected, with typing to take back and nothing to do again.
constexpr TextEntryAnswer typedInto{true, true, true, true, true, false};

TEST(EditMenuRouting, EditingItemsActInTheEntryThatTakesTheirKey) {
    struct Case {
        const char* what;
        WindowCommand command;
        std::optional<TextEntryAnswer> entry;
        bool compositionEnables;
        MenuItemRoute expected;
    };
    constexpr auto inEntry = MenuItemTarget::TextEntry;
    constexpr auto onComposition = MenuItemTarget::Composition;
    TextEntryAnswer readOnly = typedInto;
    readOnly.editable = false;
    TextEntryAnswer empty{true, true, false, false, false, false};
    // A field with nothing typed leaves Ctrl+Z to the composition.
    TextEntryAnswer leavesUndo = empty;
    leavesUndo.takesKey = false;
    const Case cases[] = {
        {"paste with no entry", WindowCommand::Paste, std::nullopt, true, {onComposition, true}},
        {"paste in an entry", WindowCommand::Paste, typedInto, true, {inEntry, true}},
        {"paste in an empty entry", WindowCommand::Paste, empty, true, {inEntry, true}},
        {"paste in a read-only entry", WindowCommand::Paste, readOnly, true, {inEntry, false}},
        {"cut of a selection", WindowCommand::Cut, typedInto, false, {inEntry, true}},
        {"cut from a read-only entry", WindowCommand::Cut, readOnly, true, {inEntry, false}},
        {"copy from a read-only entry", WindowCommand::Copy, readOnly, false, {inEntry, true}},
        {"copy with nothing selected", WindowCommand::Copy, empty, true, {inEntry, false}},
        {"select all", WindowCommand::SelectAll, typedInto, true, {inEntry, true}},
        {"select all of nothing", WindowCommand::SelectAll, empty, true, {inEntry, false}},
        {"deselect all", WindowCommand::DeselectAll, typedInto, false, {inEntry, true}},
        {"delete", WindowCommand::Delete, typedInto, false, {inEntry, true}},
        {"delete in an empty entry", WindowCommand::Delete, empty, true, {inEntry, false}},
        {"undo of typing", WindowCommand::Undo, typedInto, false, {inEntry, true}},
        {"redo with nothing undone", WindowCommand::Redo, typedInto, true, {inEntry, false}},
        {"undo left to the composition", WindowCommand::Undo, leavesUndo, true, {onComposition, true}},
        {"undo left to a composition with nothing to undo",
         WindowCommand::Undo,
         leavesUndo,
         false,
         {onComposition, false}},
        // A field takes Ctrl+K (delete to the line's end) for its own editing.
        {"animation marks", WindowCommand::AddAnimationMarks, typedInto, true, {onComposition, true}},
        {"split", WindowCommand::Split, typedInto, false, {onComposition, false}},
        {"save", WindowCommand::Save, typedInto, true, {onComposition, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MenuItemRoute route = routeMenuItem(c.command, c.entry, c.compositionEnables);
        EXPECT_EQ(route.target, c.expected.target);
        EXPECT_EQ(route.enabled, c.expected.enabled);
    }
}

} // namespace
} // namespace vtl
