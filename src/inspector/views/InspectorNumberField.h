#pragma once
// A number field of an inspector group. Typing is the user's until it is committed (Return or
// leaving the field) or reverted (Escape): no refresh overwrites it. Text that is not a number
// changes nothing and the field shows the model's value again. A save's commit writes the number
// and leaves the typing going on; a later commit of the same text writes nothing again. While
// nothing is being typed the field leaves Ctrl+Z and Ctrl+Shift+Z to the document's undo. Owned by
// its content view.

#include "inspector/views/TypingAfterCommit.h"
#include "platform/foundation/Result.h"

#include <QLineEdit>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

namespace vtl {

namespace detail {
// Ctrl+Z and Ctrl+Shift+Z, which a field with nothing typed leaves to the document's undo.
bool isDocumentUndoKey(const QKeyEvent& key);
} // namespace detail

class InspectorNumberField final : public QLineEdit {
public:
    InspectorNumberField(std::function<double()> read, std::function<Status(double)> commit, int decimals,
                         QWidget* parent = nullptr);

    // Shows the model's value unless the user is typing.
    void refresh();
    bool hasUncommittedText() const { return editing_; }
    // Commits what was typed, if anything, as one change.
    void commitEditing(TypingAfterCommit after = TypingAfterCommit::Ends);
    void revert();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Whether a save's commit wrote the text as it stands, and the model still holds it.
    bool typingWritten() const;

    std::function<double()> read_;
    std::function<Status(double)> commit_;
    int decimals_;
    bool editing_ = false;
    bool committing_ = false;
    // What a save's commit wrote while the typing went on: the text then, and the model's value
    // after it.
    struct Written {
        QString text;
        double value = 0;
    };
    std::optional<Written> written_;
};

} // namespace vtl
