#pragma once
// A record window button that fires its action when a press in it is released in it while it is
// enabled. Owned by its RecordWindowButtonBar; main thread.

#include "recordui/views/BaseIconAndLabelRecordWindowButton.h"

#include <functional>

namespace vtl {

class RecordWindowActionButton : public BaseIconAndLabelRecordWindowButton {
public:
    void setAction(std::function<void(RecordWindowActionButton&)> action) { action_ = std::move(action); }
    bool hasAction() const { return static_cast<bool>(action_); }

    void mouseDown(const MouseEvent& event) override;
    void mouseDragged(const MouseEvent&) override {}
    void mouseUp(const MouseEvent& event) override;

private:
    std::function<void(RecordWindowActionButton&)> action_;
    bool mouseIsDown_ = false;
};

} // namespace vtl
