#pragma once
// The text entry of a text or speech group: several lines (Return is a line break). Typing is the
// user's until it is committed (the field loses the focus, or the pane commits): no refresh, no
// layout pass and no time tick overwrite it. An entry given `typed` hands each change on as it is
// typed (the canvas follows), the commit still ending the edit. A save's commit writes the text
// and leaves the typing going on; a later commit of the same text writes nothing again. While
// nothing is being typed the entry leaves Ctrl+Z and Ctrl+Shift+Z to the document's undo. Taking
// the keys from the program or by Tab, it selects its whole text, so that typing replaces it.
// Owned by its content view.

#include "inspector/views/TypingAfterCommit.h"
#include "platform/foundation/Result.h"
#include "platform/ui/PlainTextEntry.h"

#include <functional>
#include <optional>
#include <string>

namespace vtl {

class InspectorTextEdit final : public PlainTextEntry {
public:
    InspectorTextEdit(std::function<std::string()> read, std::function<Status(const std::string&)> commit,
                      QWidget* parent = nullptr);

    void setTyped(std::function<Status(const std::string&)> typed) { typed_ = std::move(typed); }

    // Shows the model's text unless the user is typing.
    void refresh();
    bool hasUncommittedText() const { return editing_; }
    void commitEditing(TypingAfterCommit after = TypingAfterCommit::Ends);
    std::string typedText() const { return toPlainText().toStdString(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<std::string()> read_;
    std::function<Status(const std::string&)> commit_;
    std::function<Status(const std::string&)> typed_;
    bool editing_ = false;
    bool refreshing_ = false;
    bool committing_ = false;
    // The text a save's commit wrote while the typing went on.
    std::optional<std::string> written_;
};

} // namespace vtl
