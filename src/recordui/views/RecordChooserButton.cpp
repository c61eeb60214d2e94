/*
 * Turns mouse events into two flags and a call to the subclass: a left press sets the down flag,
 * and a release acts only when that flag is set.
 */
#include "recordui/views/RecordChooserButton.h"

#include <QMouseEvent>

namespace vtl {

RecordChooserButton::RecordChooserButton(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void RecordChooserButton::enterEvent(QEnterEvent*) {
    mouseIsInside_ = true;
    update();
}

void RecordChooserButton::leaveEvent(QEvent*) {
    mouseIsInside_ = false;
    update();
}

void RecordChooserButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    mouseIsDown_ = true;
    update();
}

void RecordChooserButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!mouseIsDown_) return;
    const bool inside = rect().contains(event->position().toPoint());
    // Cleared before clicked runs, so the subclass's action already finds the button released.
    mouseIsDown_ = false;
    update();
    // A release outside the button cancels the press.
    if (inside) clicked();
}

} // namespace vtl
