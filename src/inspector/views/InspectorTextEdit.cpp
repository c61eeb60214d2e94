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
        if (refreshing_) return;
        editing_ = true;
        if (!typed_) return;
        // The change may end the group and with it this entry's content: nothing of it after.
        std::function<Status(const std::string&)> typed = typed_;
        logIfFailed(typed(typedText()), "inspector: the text typed was refused");
    });
    refresh();
}

void InspectorTextEdit::refresh() {
    if (editing_ || !read_) return;
    const QString text = QString::fromStdString(read_());
    // A text emptied is stored as one space: the entry goes on showing it empty, where the next
    // words typed or pasted go in without it.
    if (text == toPlainText() || (text == QStringLiteral(" ") && toPlainText().isEmpty())) return;
    refreshing_ = true;
    setPlainText(text);
    refreshing_ = false;
}

void InspectorTextEdit::commitEditing(TypingAfterCommit after) {
    if (!editing_ || committing_) return;
    const std::string text = typedText();
    // What a save wrote and the model still holds is not written again.
    if (!written_ || *written_ != text || !read_ || read_() != text) {
        written_.reset();
        committing_ = true;
        // While the typing goes on, the refreshes the change brings leave it alone.
        editing_ = after == TypingAfterCommit::GoesOn;
        std::function<Status(const std::string&)> commit = commit_;
        // The commit may end the group and with it this entry's content: nothing of it after.
        QPointer<InspectorTextEdit> self(this);
        Status done;
        if (commit) done = commit(text);
        logIfFailed(done, "inspector: the typed text was refused");
        if (!self) return;
        committing_ = false;
        // A refused text ends the typing: the entry shows what the model kept.
        if (!done) after = TypingAfterCommit::Ends;
        if (after == TypingAfterCommit::GoesOn) written_ = text;
    }
    if (after == TypingAfterCommit::GoesOn) return;
    editing_ = false;
    written_.reset();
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

void InspectorTextEdit::focusInEvent(QFocusEvent* event) {
    PlainTextEntry::focusInEvent(event);
    // Given the keys by the program (a new text's entry) or by Tab, as a field is: typing replaces
    // the whole text. A click places the cursor; a window or menu giving the keys back keeps it.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::OtherFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        selectAll();
}

void InspectorTextEdit::focusOutEvent(QFocusEvent* event) {
    PlainTextEntry::focusOutEvent(event);
    commitEditing();
}

} // namespace vtl
