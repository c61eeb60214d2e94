#pragma once
// The pulsing overlay over a clip's body: red for a clip in the way, white for a snap target.
// Owned by the body (a child item); main thread only.

#include <QColor>
#include <QGraphicsObject>
#include <QRectF>
#include <QSizeF>

class QVariantAnimation;

namespace vtl {

class VTLClipFeedbackView : public QGraphicsObject {
    Q_OBJECT
public:
    VTLClipFeedbackView(QSizeF size, QColor color, QGraphicsItem* parent);
    QColor feedbackColor() const { return color_; }
    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QSizeF size_;
    QColor color_;
    QVariantAnimation* pulse_ = nullptr;
};

} // namespace vtl
