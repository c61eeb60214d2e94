/*
 * Fills a strip one unit wide and height_ tall with a single colour, and takes no mouse buttons,
 * so presses go to the items beneath.
 */
#include "timeline/views/VTLSnapIndicatorView.h"

#include <QPainter>

namespace vtl {

VTLSnapIndicatorView::VTLSnapIndicatorView(double height, QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , height_(height) {
    setAcceptedMouseButtons(Qt::NoButton);
}

void VTLSnapIndicatorView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void VTLSnapIndicatorView::setHeight(double height) {
    if (height == height_) return;
    // Must run while boundingRect() still returns the old height, or the scene's index keeps a
    // stale rectangle.
    prepareGeometryChange();
    height_ = height;
}

QRectF VTLSnapIndicatorView::boundingRect() const {
    return QRectF(0, 0, 1, height_);
}

void VTLSnapIndicatorView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->fillRect(boundingRect(), color_);
}

} // namespace vtl
