#include "recordui/views/RecordWindowActionButton.h"

#include <QPointer>

namespace vtl {

void RecordWindowActionButton::mouseDown(const MouseEvent&) {
    // Never passed on: a press on a button does not move the window.
    mouseIsDown_ = true;
}

void RecordWindowActionButton::mouseUp(const MouseEvent& event) {
    const bool fire = mouseIsDown_ && isEnabled() && bounds().containsPoint(event.locationInView) && action_;
    mouseIsDown_ = false;
    if (!fire) return;
    // Called on a copy: the action may let go of this button, and with it of the action.
    const std::function<void(RecordWindowActionButton&)> action = action_;
    action(*this);
}

} // namespace vtl
