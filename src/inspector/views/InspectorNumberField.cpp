#include "inspector/views/InspectorNumberField.h"

#include "inspector/InspectorNumberInput.h"
#include "platform/foundation/Log.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QKeySequence>

namespace vtl {

namespace detail {

bool isDocumentUndoKey(const QKeyEvent& key) {
    return key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo);
}

} // namespace detail

using detail::isDocumentUndoKey;

InspectorNumberField::InspectorNumberField(std::function<double()> read, std::function<Status(double)> commit,
                                           int decimals, QWidget* parent)
    : QLineEdit(parent)
    , read_(std::move(read))
    , commit_(std::move(commit))
    , decimals_(decimals) {
    // Digits of equal width keep a column of values from jittering while they change.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(11);
    setFont(font);
    setAlignment(Qt::AlignRight);
    connect(this, &QLineEdit::textEdited, this, [this] { editing_ = true; });
    connect(this, &QLineEdit::returnPressed, this, [this] { commitEditing(); });
    refresh();
}

void InspectorNumberField::refresh() {
    if (editing_ || !read_) return;
    const QString text = QString::number(read_(), 'f', decimals_);
    if (text != this->text()) setText(text);
}

bool InspectorNumberField::typingWritten() const {
    return written_ && written_->text == text() && read_ && read_() == written_->value;
}

void InspectorNumberField::commitEditing(TypingAfterCommit after) {
    if (!editing_ || committing_) return;
    const bool goesOn = after == TypingAfterCommit::GoesOn;
    if (!typingWritten()) {
        written_.reset();
        const std::optional<double> value = parseInspectorNumber(text().toStdString());
        // Half a number ("-", "1e") is the user's to finish.
        if (goesOn && !value) return;
        committing_ = true;
        // While the typing goes on, the refreshes the change brings leave it alone.
        editing_ = goesOn;
        Status done;
        if (value && commit_) done = commit_(*value);
        committing_ = false;
        logIfFailed(done, "inspector: the typed number was refused");
        if (goesOn && done && read_) written_ = Written{text(), read_()};
        // A refused number ends the typing: the field shows what the model kept.
        if (goesOn && !done) after = TypingAfterCommit::Ends;
    }
    if (after == TypingAfterCommit::GoesOn) return;
    editing_ = false;
    written_.reset();
    // Whatever the model kept (or refused) is what the field shows.
    refresh();
}

void InspectorNumberField::revert() {
    editing_ = false;
    written_.reset();
    refresh();
}

bool InspectorNumberField::event(QEvent* event) {
    // With nothing typed, undo belongs to the document, not to the field's own text.
    if (event->type() == QEvent::ShortcutOverride && !editing_ &&
        isDocumentUndoKey(static_cast<const QKeyEvent&>(*event))) {
        event->ignore();
        return false;
    }
    return QLineEdit::event(event);
}

void InspectorNumberField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && editing_) {
        revert();
        return;
    }
    if (!editing_ && isDocumentUndoKey(*event)) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void InspectorNumberField::focusOutEvent(QFocusEvent* event) {
    commitEditing();
    QLineEdit::focusOutEvent(event);
}

} // namespace vtl
