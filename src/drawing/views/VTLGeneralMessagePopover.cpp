/*
 * Shows one message in a popover and can close it after a delay. The static entry point creates a
 * controller, sizes its content to the text and hands both to a new popover. The controller points
 * back weakly, since a strong pointer would form a cycle that keeps both alive.
 */
#include "drawing/views/VTLGeneralMessagePopover.h"

#include "drawing/GeometryFunctions.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"

#include <QLabel>
#include <QWidget>
#include <cmath>

namespace vtl {

namespace {
constexpr int padding = 10;
}

VTLGeneralMessagePopover::VTLGeneralMessagePopover() {
    popoverCloseTimer_.setSingleShot(true);
    // The timer is a member and the sender of this connection, so the captured pointer cannot
    // outlive the controller.
    QObject::connect(&popoverCloseTimer_, &QTimer::timeout, [this] { closePopover(); });
}

VTLGeneralMessagePopover::~VTLGeneralMessagePopover() {
    if (view_ && !view_->parent()) delete view_;
}

QWidget* VTLGeneralMessagePopover::view() {
    if (!view_) {
        view_ = new QWidget;
        view_->setObjectName(QString::fromStdString(nibName()));
        messageTextField_ = new QLabel(view_);
        messageTextField_->move(padding, padding);
    }
    return view_;
}

QLabel* VTLGeneralMessagePopover::messageTextField() {
    // Called for its side effect: the label is created together with the view.
    view();
    return messageTextField_;
}

void VTLGeneralMessagePopover::setMessage(const std::string& message) {
    QLabel* field = messageTextField();
    field->setText(QString::fromStdString(message));
    field->adjustSize();
    field->setGeometry(padding, padding, field->width(), field->height());
    // No layout manages the label, so both sizes are set by hand. A label of 100 × 16 gives a view
    // of 120 × 36.
    view_->resize(field->width() + 2 * padding, field->height() + 2 * padding);
}

void VTLGeneralMessagePopover::hideAfter(double seconds) {
    // Converts to whole milliseconds, so 2.5 becomes 2500. Calling it again restarts the delay.
    popoverCloseTimer_.start(static_cast<int>(std::lround(seconds * 1000)));
}

void VTLGeneralMessagePopover::closePopover() {
    // Does nothing if the popover is gone or was never set; otherwise the locked pointer keeps it
    // alive during the call.
    if (auto popover = popover_.lock()) popover->close();
}

void VTLGeneralMessagePopover::popoverWillClose(Popover&) {
    // A popover dismissed early must not leave a close pending.
    popoverCloseTimer_.stop();
}

std::shared_ptr<Popover> VTLGeneralMessagePopover::showMessage(const std::string& message, Point point,
                                                               View* view, double hideAfterSeconds) {
    auto controller = std::make_shared<VTLGeneralMessagePopover>();
    controller->setMessage(message);
    auto popover = Popover::create();
    popover->setContentView(controller->view());
    // The delegate below is a raw pointer, so the popover must also share ownership of the
    // controller, whose local pointer ends with this function.
    popover->setContentOwner(controller);
    // Transient: a click elsewhere closes it.
    popover->setBehavior(PopoverBehavior::Transient);
    popover->setDelegate(controller.get());
    popover->showRelativeToRect(rectFromPoint(point, 2, 2), view, RectEdge::MinY);
    if (hideAfterSeconds > 0) {
        // The back pointer is set only for a timed popover, because the timer's close is what
        // needs it.
        controller->setPopover(popover);
        controller->hideAfter(hideAfterSeconds);
    }
    return popover;
}

} // namespace vtl
