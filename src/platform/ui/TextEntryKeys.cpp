#include "platform/ui/TextEntryKeys.h"

#include "platform/ui/FieldPaste.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <utility>

namespace vtl {

namespace {

// The question entryTakesKey is putting to an entry (main thread only).
const QEvent* questionAsked = nullptr;

// The widget a menu bar took the keys from, opened by them: it gets them back when the menu closes,
// before the item chosen acts.
class KeysBeforeMenuBar final : public QObject {
public:
    explicit KeysBeforeMenuBar(QMenuBar* bar)
        : QObject(bar) {
        setObjectName(name);
    }
    // Found by name and type: the class has no meta-object of its own for findChild to tell it by.
    static KeysBeforeMenuBar* of(const QMenuBar& bar) {
        return dynamic_cast<KeysBeforeMenuBar*>(bar.findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
    }
    QPointer<QWidget> widget;

private:
    static constexpr const char* name = "vtlKeysBeforeMenuBar";
};

void followKeysIntoMenuBars() {
    static QPointer<QObject> follower;
    if (follower || !qApp) return;
    follower = new QObject(qApp);
    QObject::connect(qApp, &QApplication::focusChanged, follower, [](QWidget* from, QWidget* to) {
        auto* bar = qobject_cast<QMenuBar*>(to);
        if (!bar || !from || from->window() != bar->window()) return;
        KeysBeforeMenuBar* before = KeysBeforeMenuBar::of(*bar);
        if (!before) before = new KeysBeforeMenuBar(bar);
        before->widget = from;
    });
}

bool isTextEntry(QWidget* widget) {
    return oneLineFieldOf(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
           qobject_cast<QTextEdit*>(widget);
}

TextEntryState stateOfDocument(const QTextDocument& document, bool readOnly, bool hasSelection) {
    return {!readOnly, !document.isEmpty(), hasSelection, document.isUndoAvailable(),
            document.isRedoAvailable()};
}

// Whether the keys leave only for a menu: a menu popping up sends the focus out with no new focus
// widget, the menu bar opened by its keys takes the focus itself, and each gives it back as it
// closes.
bool keysGoToMenu(const QFocusEvent& event) {
    switch (event.reason()) {
    case Qt::PopupFocusReason:
        return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
    case Qt::MenuBarFocusReason:
        return qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr;
    default:
        return false;
    }
}

class EntriesWhileMenusBorrowKeys final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::FocusIn && type != QEvent::FocusOut) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        if (type == QEvent::FocusIn) {
            if (widget == lender_) lender_ = nullptr;
            return false;
        }
        const auto& out = static_cast<const QFocusEvent&>(*event);
        if (isTextEntry(widget) && keysGoToMenu(out)) {
            lender_ = widget;
            return true;
        }
        // The menu bar hands the keys on to another widget than the entry's: the entry has lost
        // them after all, as it would have to that widget.
        if (lender_ && qobject_cast<QMenuBar*>(widget) && widget->window() == lender_->window() &&
            QApplication::focusWidget() != lender_) {
            const QPointer<QWidget> entry = std::exchange(lender_, nullptr);
            QFocusEvent lost(QEvent::FocusOut, out.reason());
            if (entry) QCoreApplication::sendEvent(entry.data(), &lost);
        }
        return false;
    }

private:
    // The entry whose keys a menu has now.
    QPointer<QWidget> lender_;
};

} // namespace

QWidget* textEntryWithKeys(const QWidget& window) {
    followKeysIntoMenuBars();
    QWidget* focus = window.focusWidget();
    if (!focus || !focus->hasFocus()) return nullptr;
    if (auto* bar = qobject_cast<QMenuBar*>(focus)) {
        const KeysBeforeMenuBar* before = KeysBeforeMenuBar::of(*bar);
        focus =
            before && before->widget && before->widget->window() == &window ? before->widget.data() : nullptr;
    }
    return isTextEntry(focus) ? focus : nullptr;
}

bool entryTakesKey(QWidget& entry, const QKeySequence& key) {
    if (key.isEmpty()) return false;
    const QKeyCombination chord = key[0];
    // Asked as the shortcut map asks before it lets a shortcut act: ignored unless taken.
    QKeyEvent asked(QEvent::ShortcutOverride, chord.key(), chord.keyboardModifiers());
    asked.ignore();
    const QEvent* outer = std::exchange(questionAsked, &asked);
    QCoreApplication::sendEvent(&entry, &asked);
    questionAsked = outer;
    return asked.isAccepted();
}

bool isEntryKeyQuestion(const QEvent& event) {
    return &event == questionAsked;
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

void keepEntriesWhileMenusBorrowKeys() {
    static QPointer<EntriesWhileMenusBorrowKeys> installed;
    if (installed || !qApp) return;
    installed = new EntriesWhileMenusBorrowKeys;
    installed->setParent(qApp);
    qApp->installEventFilter(installed);
}

} // namespace vtl
