#pragma once
// The recorded mouse clicks on a video track's triggered-state strip. Owned by the strip's content.

#include <QGraphicsObject>
#include <QRectF>
#include <QSizeF>
#include <vector>

namespace vtl {

class CompositionTrackObject;
class VTLClipTriggeredStripContent;

// The recorded mouse clicks of a video track's strip, one 10-point dot each at the click's media
// time, drawn over the bars. One item paints them all, only those in the exposed part: a
// recording holds thousands.
class VTLMouseClickMarksView : public QGraphicsObject {
    Q_OBJECT
public:
    VTLMouseClickMarksView(const CompositionTrackObject& track, VTLClipTriggeredStripContent& strip);
    static QSizeF requiredSize() { return QSizeF(10, 10); }
    // Where the clicks between those media times are drawn, in the strip, in time order.
    std::vector<QRectF> markRects(double fromSeconds, double toSeconds) const;
    void setSize(QSizeF size);
    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override;

private:
    const CompositionTrackObject& track_;
    VTLClipTriggeredStripContent& strip_;
    QSizeF size_;
};

} // namespace vtl
