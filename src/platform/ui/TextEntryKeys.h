#pragma once
// The text entry or one-line field that has a window's keys, what it would do with a key, and the
// key pressed in it: a window's editing menu items act there as their keys do, on what the user
// left in it while the menu had the keys. Main thread only.

class QEvent;
class QKeySequence;
class QWidget;

namespace vtl {

struct TextEntryState {
    bool editable = false;
    bool hasText = false;
    bool hasSelection = false;
    bool canUndo = false;
    bool canRedo = false;
};

// The window's line edit, text edit, spin box or editable combo box that has its keys, or that its
// menu bar took them from; null when the keys are elsewhere.
QWidget* textEntryWithKeys(const QWidget& window);

// Whether the entry would take the key (its first chord) before the window's shortcuts see it.
bool entryTakesKey(QWidget& entry, const QKeySequence& key);
// Whether the event is the question entryTakesKey is putting to an entry, not a typed key's: what
// holds a window's keys lets it reach the entry, whose own answer it is.
bool isEntryKeyQuestion(const QEvent& event);

TextEntryState textEntryState(QWidget& entry);

// The key (its first chord) pressed and released in the entry, through the application's filters
// as a typed one.
void pressKeyIn(QWidget& entry, const QKeySequence& key);

// A menu, or the menu bar opened by its keys, only borrows the keys of the entry that has them and
// hands them back when it closes: the entry is told nothing of it, so it neither commits, reverts
// nor ends what the user left in it, nor drops its selection, and the menu's items act on that.
// It hears of losing the keys once they go on from the menu bar to another widget. Installed once
// for the application; idempotent.
void keepEntriesWhileMenusBorrowKeys();

} // namespace vtl
