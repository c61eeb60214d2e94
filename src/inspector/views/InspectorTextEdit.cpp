#include "inspector/views/InspectorTextEdit.h"

#include "inspector/views/InspectorNumberField.h"
#include "platform/foundation/Log.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>

namespace vtl {

using detail::isDocumentUndoKey;

InspectorTextEdit::InspectorTextEdit(std::function<std::string()> read,
                                     std::function<Status(const std::string&)> commit, QWidget* parent)
    : PlainTextEntry(parent)
    , read_(std::move(read))
    , commit_(std::move(commit)) {
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!refreshing_) editing_ = true;
    });
    refresh();
}

void InspectorTextEdit::refresh() {
    if (editing_ || !read_) return;
    const QString text = QString::fromStdString(read_());
    if (text == toPlainText()) return;
    refreshing_ = true;
    setPlainText(text);
    refreshing_ = false;
}

void InspectorTextEdit::commitEditing() {
    if (!editing_ || committing_) return;
    committing_ = true;
    editing_ = false;
    const std::string text = typedText();
    std::function<Status(const std::string&)> commit = commit_;
    // The commit may end the group and with it this entry's content: nothing of it after.
    QPointer<InspectorTextEdit> self(this);
    if (commit) logIfFailed(commit(text), "inspector: the typed text was refused");
    if (!self) return;
    committing_ = false;
    refresh();
}

bool InspectorTextEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && !editing_ &&
        isDocumentUndoKey(static_cast<const QKeyEvent&>(*event))) {
        event->ignore();
        return false;
    }
    return PlainTextEntry::event(event);
}

void InspectorTextEdit::keyPressEvent(QKeyEvent* event) {
    if (!editing_ && isDocumentUndoKey(*event)) {
        event->ignore();
        return;
    }
    PlainTextEntry::keyPressEvent(event);
}

void InspectorTextEdit::focusOutEvent(QFocusEvent* event) {
    PlainTextEntry::focusOutEvent(event);
    commitEditing();
}

} // namespace vtl
