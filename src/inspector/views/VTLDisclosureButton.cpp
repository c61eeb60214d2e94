/*
 * Paints the triangle and turns a left press into a flipped state, a repaint and then a call of
 * the stored action, while setState changes the state without that call.
 */
#include "inspector/views/VTLDisclosureButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vtl {

VTLDisclosureButton::VTLDisclosureButton(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
}

void VTLDisclosureButton::setState(bool expanded) {
    if (state_ == expanded) return;
    state_ = expanded;
    update();
}

void VTLDisclosureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Taking 10 from each side of the 32 by 32 widget leaves a 12 by 12 box, from (10, 10) to (22,
    // 22).
    const QRectF box = QRectF(rect()).adjusted(10, 10, -10, -10);
    QPainterPath triangle;
    if (state_) { // pointing down
        triangle.moveTo(box.topLeft());
        triangle.lineTo(box.topRight());
        triangle.lineTo(box.center().x(), box.bottom());
    } else { // pointing right
        triangle.moveTo(box.topLeft());
        triangle.lineTo(box.right(), box.center().y());
        triangle.lineTo(box.bottomLeft());
    }
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor(128, 128, 128));
}

void VTLDisclosureButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    state_ = !state_;
    update();
    // Runs last, so the action already reads the new state from the button it is handed.
    if (action_) action_(*this);
}

} // namespace vtl
