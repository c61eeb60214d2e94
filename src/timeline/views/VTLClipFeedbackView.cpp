/*
 * Fills its rectangle with one colour and pulses by animating the item's own opacity, in an
 * endless loop that ends with the item, which owns the animation.
 */
#include "timeline/views/VTLClipFeedbackView.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

namespace vtl {

VTLClipFeedbackView::VTLClipFeedbackView(QSizeF size, QColor color, QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , size_(size)
    , color_(color) {
    setAcceptedMouseButtons(Qt::NoButton);
    setOpacity(0);
    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(0.0);
    // The easing spans the whole 800 ms loop: at 200 ms it yields 0.125, a quarter of the way to
    // this key, so the opacity is 0.25.
    pulse_->setKeyValueAt(0.5, 1.0);
    pulse_->setEndValue(0.0);
    pulse_->setDuration(800); // 0.4 s each way
    pulse_->setEasingCurve(QEasingCurve::InOutQuad);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setOpacity(v.toDouble()); });
    pulse_->start();
}

void VTLClipFeedbackView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->fillRect(boundingRect(), color_);
}

} // namespace vtl
