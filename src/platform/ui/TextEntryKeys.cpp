#include "platform/ui/TextEntryKeys.h"

#include "platform/ui/FieldPaste.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>

namespace vtl {

namespace {

TextEntryState stateOfDocument(const QTextDocument& document, bool readOnly, bool hasSelection) {
    return {!readOnly, !document.isEmpty(), hasSelection, document.isUndoAvailable(),
            document.isRedoAvailable()};
}

} // namespace

QWidget* textEntryWithKeys(const QWidget& window) {
    QWidget* focus = window.focusWidget();
    if (!focus || !focus->hasFocus()) return nullptr;
    if (oneLineFieldOf(focus) || qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus))
        return focus;
    return nullptr;
}

bool entryTakesKey(QWidget& entry, const QKeySequence& key) {
    if (key.isEmpty()) return false;
    const QKeyCombination chord = key[0];
    // Asked as the shortcut map asks before it lets a shortcut act: ignored unless taken.
    QKeyEvent asked(QEvent::ShortcutOverride, chord.key(), chord.keyboardModifiers());
    asked.ignore();
    QCoreApplication::sendEvent(&entry, &asked);
    return asked.isAccepted();
}

TextEntryState textEntryState(QWidget& entry) {
    if (const QLineEdit* field = oneLineFieldOf(&entry))
        return {!field->isReadOnly(), !field->text().isEmpty(), field->hasSelectedText(),
                field->isUndoAvailable(), field->isRedoAvailable()};
    if (const auto* plain = qobject_cast<QPlainTextEdit*>(&entry))
        return stateOfDocument(*plain->document(), plain->isReadOnly(), plain->textCursor().hasSelection());
    if (const auto* rich = qobject_cast<QTextEdit*>(&entry))
        return stateOfDocument(*rich->document(), rich->isReadOnly(), rich->textCursor().hasSelection());
    return {};
}

void pressKeyIn(QWidget& entry, const QKeySequence& key) {
    if (key.isEmpty()) return;
    const QKeyCombination chord = key[0];
    // The press may end the entry (a commit that rebuilds its pane): no release to a dead one.
    QPointer<QWidget> alive(&entry);
    QKeyEvent press(QEvent::KeyPress, chord.key(), chord.keyboardModifiers());
    QCoreApplication::sendEvent(&entry, &press);
    if (!alive) return;
    QKeyEvent release(QEvent::KeyRelease, chord.key(), chord.keyboardModifiers());
    QCoreApplication::sendEvent(alive.data(), &release);
}

} // namespace vtl
