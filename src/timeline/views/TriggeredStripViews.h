#pragma once
// What fills a clip's triggered-state strip: one bar per triggered state (zoom and mute phases)
// over the state's time range, and on a video track's strip a dot per recorded mouse click. A
// click selects the bar's state, dragging its middle moves it and dragging one of its 12-point
// ends moves that end, all as one undo step; a right click offers to stretch a lone state over the
// clip. The content is a child of T2's strip item and owned by it.

#include "timeline/ScopedKeyObservation.h"
#include "timeline/TriggeredStateBars.h"
#include "timeline/views/ClipViewContext.h"
#include "timeline/views/VTLClipStatesContainerView.h"

#include <QGraphicsObject>
#include <map>
#include <memory>
#include <vector>

class QMenu;

namespace vtl {

class CompositionBaseObject;
class CompositionBaseTriggeredState;
class CompositionTrackObject;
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

class VTLClipTriggeredStripContent : public QGraphicsObject {
    Q_OBJECT
public:
    VTLClipTriggeredStripContent(const std::shared_ptr<CompositionBaseObject>& object,
                                 const ClipViewContext& context, VTLClipStatesContainerView& strip);
    ~VTLClipTriggeredStripContent() override;

    static VTLClipTriggeredStripContent* of(VTLClipStatesContainerView* strip);

    // Bars of vanished states go, new states get bars; kept bars stay.
    void syncStateViews();
    void repositionAllStateViews();
    void relayoutStateView(VTLClipTriggeredStateView& bar);
    VTLClipTriggeredStateView* viewForState(const CompositionBaseTriggeredState& state) const;
    std::size_t barCount() const { return bars_.size(); }
    // The click dots of a video track's strip; null on other strips.
    VTLMouseClickMarksView* mouseClickMarks() const { return clickMarks_; }
    double pixelsPerSecond() const;
    double movieStart() const;

    // From the bars; locations in scene (timeline) coordinates.
    void barPressed(VTLClipTriggeredStateView& bar, triggeredbars::BarPart part, QPointF scenePosition);
    void barDragged(QPointF scenePosition);
    void barDoubleClicked(VTLClipTriggeredStateView& bar);
    // Opens the inspection popover at the state's bar, made first for a state added a moment ago.
    void showInspectorForState(const std::shared_ptr<CompositionBaseTriggeredState>& state);
    void barReleased();
    // The bar's menu, or null when it would be empty; the caller owns it.
    std::unique_ptr<QMenu> makeBarMenu(VTLClipTriggeredStateView& bar);
    void showBarMenu(VTLClipTriggeredStateView& bar, QPoint screenPosition);

    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    std::shared_ptr<CompositionBaseObject> object_;
    ClipViewContext context_;
    QSizeF size_;
    std::map<const CompositionBaseTriggeredState*, VTLClipTriggeredStateView*> bars_;
    std::unique_ptr<TriggeredStateDrag> drag_;
    VTLMouseClickMarksView* clickMarks_ = nullptr;
    ScopedKeyObservation statesObservation_;
    ScopedKeyObservation movieStartObservation_;
};

} // namespace vtl
