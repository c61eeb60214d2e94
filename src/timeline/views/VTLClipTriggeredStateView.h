#pragma once
// One bar of a clip's triggered-state strip over its state's time range. A click selects the
// state, dragging its middle moves it and dragging one of its 12-point ends moves that end, all as
// one undo step; a right click offers to stretch a lone state over the clip. Owned by the strip's
// content.

#include "timeline/ScopedKeyObservation.h"
#include "timeline/TriggeredStateBars.h"

#include <QColor>
#include <QGraphicsObject>
#include <memory>

namespace vtl {

class CompositionBaseTriggeredState;
class VTLClipTriggeredStripContent;

// One bar; it follows its state's range.
class VTLClipTriggeredStateView : public QGraphicsObject {
    Q_OBJECT
public:
    VTLClipTriggeredStateView(std::shared_ptr<CompositionBaseTriggeredState> state,
                              VTLClipTriggeredStripContent& strip);

    const std::shared_ptr<CompositionBaseTriggeredState>& representedState() const { return state_; }
    void setRepresentedStateIsSelected(bool selected);
    bool representedStateIsSelected() const { return selected_; }
    void setWidth(double width);
    // The bar's colour: blue for a mute phase, orange for the others.
    QColor barColour() const;

    QRectF boundingRect() const override { return QRectF(0, 0, width_, triggeredbars::barHeightPixels); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    bool sceneEvent(QEvent* event) override;

private:
    std::shared_ptr<CompositionBaseTriggeredState> state_;
    VTLClipTriggeredStripContent& strip_;
    double width_ = 10;
    bool selected_ = false;
    ScopedKeyObservation startTime_;
    ScopedKeyObservation endTime_;
};

} // namespace vtl
