#include "timeline/views/VTLTimeIndicatorView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vtl {

VTLTimeIndicatorView::VTLTimeIndicatorView(QWidget* ruler, Handlers handlers)
    : QWidget(ruler)
    , handlers_(std::move(handlers)) {
    resize(timeIndicatorSize, timeIndicatorSize);
    setCursor(Qt::SizeHorCursor);
    // Moves without a button reach the handle, so a scrub whose release went elsewhere ends.
    setMouseTracking(true);
}

void VTLTimeIndicatorView::paintEvent(QPaintEvent*) {
    // The bounds less 2 px at each side; the apex 1 px above the bottom edge.
    const float width = static_cast<float>(this->width()) - 4;
    const float height = static_cast<float>(this->height());
    const float centreX = width / 2 + 2.5f;
    const float third = height / 3;
    const float apexY = height - 1;
    QPainterPath triangle;
    triangle.moveTo(centreX, apexY);
    triangle.lineTo(centreX - third, apexY - third);
    triangle.lineTo(centreX + third, apexY - third);
    triangle.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, Qt::red);
}

void VTLTimeIndicatorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    if (handlers_.pressed) handlers_.pressed(event->position().x());
}

void VTLTimeIndicatorView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    // A release that never arrived (the grab went elsewhere) ends the scrub here.
    if (!(event->buttons() & Qt::LeftButton)) {
        pressed_ = false;
        if (handlers_.released) handlers_.released();
        return;
    }
    if (handlers_.dragged) handlers_.dragged(mapToParent(event->position()).x());
}

void VTLTimeIndicatorView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (handlers_.released) handlers_.released();
}

} // namespace vtl
