#pragma once
// The text entry of a text or speech group: several lines (Return is a line break). Typing is the
// user's until it is committed (the field loses the focus, or the pane commits): no refresh, no
// layout pass and no time tick overwrite it. While nothing is uncommitted the entry leaves Ctrl+Z
// and Ctrl+Shift+Z to the document's undo. Owned by its content view.

#include "platform/foundation/Result.h"
#include "platform/ui/PlainTextEntry.h"

#include <functional>
#include <string>

namespace vtl {

class InspectorTextEdit final : public PlainTextEntry {
public:
    InspectorTextEdit(std::function<std::string()> read, std::function<Status(const std::string&)> commit,
                      QWidget* parent = nullptr);

    // Shows the model's text unless the user is typing.
    void refresh();
    bool hasUncommittedText() const { return editing_; }
    void commitEditing();
    std::string typedText() const { return toPlainText().toStdString(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<std::string()> read_;
    std::function<Status(const std::string&)> commit_;
    bool editing_ = false;
    bool refreshing_ = false;
    bool committing_ = false;
};

} // namespace vtl
