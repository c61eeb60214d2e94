#pragma once
// One-line fields (line edits, and the fields of spin boxes, editable combo boxes and file panels)
// paste only the text the clipboard holds, and nothing where it holds none: Qt's own paste replaces
// the selected text with whatever text it finds, so a clipboard owned by nobody, or holding only a
// picture, erased the selection. The clipboard is read once per paste, since its owner may answer
// one question and quit. Installed once for the application; main thread only.

class QLineEdit;
class QObject;

namespace vtl {

// The one-line field that a key sent to `receiver` edits, if any.
QLineEdit* oneLineFieldOf(QObject* receiver);

// Idempotent.
void pasteOnlyTextIntoFields();

} // namespace vtl
