/*
 * Draws a scaled image as a clickable graphics item whose opacity also decides where a press goes.
 * A fully opaque button runs its action; at any lower opacity the press goes to the mouse-up
 * target.
 */
#include "timeline/views/VTLTimeScaleImageButton.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace vtl {

VTLTimeScaleImageButton::VTLTimeScaleImageButton(QGraphicsItem* parent)
    : QGraphicsObject(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
}

void VTLTimeScaleImageButton::setImage(const QPixmap& image) {
    image_ = image;
    update();
}

void VTLTimeScaleImageButton::setSize(QSizeF size) {
    // Must come before size_ changes: the scene still has to find the item by its old bounds, or
    // stale pixels and index entries remain.
    prepareGeometryChange();
    size_ = size;
}

void VTLTimeScaleImageButton::setContentOpacity(double opacity) {
    if (opacity == contentOpacity_) return;
    contentOpacity_ = opacity;
    update();
}

QRectF VTLTimeScaleImageButton::boundingRect() const {
    return QRectF(QPointF(0, 0), size_);
}

void VTLTimeScaleImageButton::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (image_.isNull() || contentOpacity_ <= 0) return;
    painter->setOpacity(contentOpacity_);
    painter->drawPixmap(boundingRect(), image_, QRectF(image_.rect()));
}

void VTLTimeScaleImageButton::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    event->accept();
    if (contentOpacity_ < 1) {
        if (mouseUpTarget_) mouseUpTarget_();
        return;
    }
    if (boundingRect().contains(event->pos()) && action_) action_(*this);
}

} // namespace vtl
