/*
 * Routes an editing menu item by asking the text entry that has the window's keys what it makes of
 * the item's shortcut. Both functions build the same answer and pass it to routeMenuItem;
 * performInTextEntry then presses the key only if the route ends in the entry.
 */
#include "mainwindow/views/TextEntryMenuItems.h"

#include "platform/ui/TextEntryKeys.h"

#include <QAction>
#include <QWidget>

namespace vtl {

namespace {

std::optional<TextEntryAnswer> answerOf(QWidget* entry, const QAction& item) {
    // No answer at all, which differs from an entry that answers no to everything.
    if (!entry) return std::nullopt;
    const TextEntryState state = textEntryState(*entry);
    return TextEntryAnswer{entryTakesKey(*entry, item.shortcut()),
                           state.editable,
                           state.hasText,
                           state.hasSelection,
                           state.canUndo,
                           state.canRedo};
}

} // namespace

MenuItemRoute routeMenuItemIn(const QWidget& window, WindowCommand command, const QAction& item,
                              bool compositionEnables) {
    // Only the editing items are asked of the entry: it may take other items' keys as its own.
    if (!actsInTextEntries(command)) return routeMenuItem(command, std::nullopt, compositionEnables);
    return routeMenuItem(command, answerOf(textEntryWithKeys(window), item), compositionEnables);
}

bool performInTextEntry(const QWidget& window, WindowCommand command, const QAction& item) {
    if (!actsInTextEntries(command)) return false;
    QWidget* entry = textEntryWithKeys(window);
    // Only a TextEntry target counts here, so the composition is simply taken as enabling the
    // item. The dereference below relies on that target being chosen only when there is an entry.
    if (routeMenuItem(command, answerOf(entry, item), true).target != MenuItemTarget::TextEntry) return false;
    pressKeyIn(*entry, item.shortcut());
    return true;
}

} // namespace vtl
