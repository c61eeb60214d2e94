#pragma once
// The keyframe-state strip below a clip's body; its states are placed by the strips' own work, so
// it is empty here. Owned by the clip's root item; main thread only.

#include <QGraphicsObject>
#include <QRectF>
#include <QSizeF>

namespace vtl {

class VTLClipStatesContainerView : public QGraphicsObject {
    Q_OBJECT
public:
    explicit VTLClipStatesContainerView(QGraphicsItem* parent = nullptr);
    void setSize(QSizeF size);
    // The part of the timeline that can be seen, in the strip's coordinates.
    void setVisibleRect(const QRectF& visible) { emit visibleRectChanged(visible); }
    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

signals:
    // The strips' content follows.
    void sizeChanged(QSizeF size);
    void visibleRectChanged(const QRectF& visible);

private:
    QSizeF size_;
};

} // namespace vtl
