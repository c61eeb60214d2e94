#include "platform/ui/FieldPaste.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace vtl {

namespace {

// Qt's own paste is an undo step of its own, apart from the typing before and after it. Replacing
// a selection sets a step apart already; a cursor that moves ends the typing's step.
void endTypingStep(QLineEdit& field) {
    if (field.hasSelectedText() || field.text().isEmpty()) return;
    const int at = field.cursorPosition();
    field.setCursorPosition(at > 0 ? at - 1 : at + 1);
    field.setCursorPosition(at);
}

class FieldPasteFilter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto& key = static_cast<QKeyEvent&>(*event);
        if (!key.matches(QKeySequence::Paste)) return false;
        QLineEdit* field = oneLineFieldOf(watched);
        if (!field || field->isReadOnly()) return false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Ctrl+Shift+Insert pastes the selection where the system has one, as Qt's own paste does.
        const bool selection = key.key() == Qt::Key_Insert &&
                               key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                               clipboard->supportsSelection();
        const QString text = clipboard->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
        if (!text.isEmpty()) {
            endTypingStep(*field);
            field->insert(text);
            endTypingStep(*field);
        }
        key.accept();
        return true;
    }
};

} // namespace

QLineEdit* oneLineFieldOf(QObject* receiver) {
    if (auto* field = qobject_cast<QLineEdit*>(receiver)) return field;
    // A spin box takes its field's keys and hands them on past any filter.
    if (auto* box = qobject_cast<QAbstractSpinBox*>(receiver))
        return box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    if (auto* combo = qobject_cast<QComboBox*>(receiver))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    return nullptr;
}

void pasteOnlyTextIntoFields() {
    static QPointer<FieldPasteFilter> installed;
    if (installed || !qApp) return;
    installed = new FieldPasteFilter;
    installed->setParent(qApp);
    qApp->installEventFilter(installed);
}

} // namespace vtl
