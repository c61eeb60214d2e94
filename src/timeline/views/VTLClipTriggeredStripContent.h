#pragma once
// What fills a clip's triggered-state strip: one bar per triggered state (zoom and mute phases)
// over the state's time range, and on a video track's strip the recorded mouse clicks. The content
// is a child of T2's strip item and owned by it; the bars and the click marks are its children.

#include "timeline/ScopedKeyObservation.h"
#include "timeline/TriggeredStateBars.h"
#include "timeline/views/ClipViewContext.h"
#include "timeline/views/VTLClipStatesContainerView.h"
#include "timeline/views/VTLClipTriggeredStateView.h"
#include "timeline/views/VTLMouseClickMarksView.h"

#include <QGraphicsObject>
#include <map>
#include <memory>
#include <vector>

class QMenu;

namespace vtl {

class CompositionBaseObject;
class CompositionBaseTriggeredState;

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
