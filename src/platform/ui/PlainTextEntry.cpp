#include "platform/ui/PlainTextEntry.h"

#include <QMimeData>

namespace vtl {

PlainTextEntry::PlainTextEntry(QWidget* parent)
    : QPlainTextEdit(parent) {}

bool PlainTextEntry::canInsertFromMimeData(const QMimeData* source) const {
    return source && !isReadOnly() && source->hasText();
}

void PlainTextEntry::insertFromMimeData(const QMimeData* source) {
    if (!canInsertFromMimeData(source)) return;
    // The owner may have gone since it said it had text: what it gave is what is inserted.
    const QString text = source->text();
    if (text.isEmpty()) return;
    textCursor().insertText(text);
    ensureCursorVisible();
}

} // namespace vtl
