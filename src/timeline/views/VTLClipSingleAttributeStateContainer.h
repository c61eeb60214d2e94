#pragma once
// One row of an expanded keyframe strip: a label over a light band and the markers of its
// attribute group or effect. Owned by the strip's content.

#include "timeline/KeyframeStrips.h"

#include <QGraphicsObject>
#include <QString>
#include <string>

namespace vtl {

class VTLClipStripContent;

// One row of an expanded strip: a label over a light band and the markers of its group.
class VTLClipSingleAttributeStateContainer : public QGraphicsObject {
    Q_OBJECT
public:
    VTLClipSingleAttributeStateContainer(keyframestrips::RowName name, std::string displayName,
                                         VTLClipStripContent& strip, QGraphicsItem* parent);
    const keyframestrips::RowName& rowName() const { return name_; }
    void setWidth(double width);
    // Where the visible part of the timeline begins, in the row's coordinates.
    void setVisibleLeft(double x);
    QRectF boundingRect() const override { return QRectF(0, 0, width_, keyframestrips::rowHeight); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    keyframestrips::RowName name_;
    QString displayName_;
    VTLClipStripContent& strip_;
    double width_ = 0;
    double visibleLeft_ = 0;
    bool dragInitiated_ = false;
};

} // namespace vtl
