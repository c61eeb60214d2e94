#pragma once
// What fills a clip's keyframe-state strip: one marker per keyframe state at the state's time, for
// the states in the visible part of the timeline and one per point where several meet, the hint
// to show or hide the individual attributes, and, while the strip is expanded, one row per
// attribute group and used effect. The strip's content is a child of T2's strip item and owned by
// it; markers and rows are its children.

#include "platform/foundation/NotificationCenter.h"
#include "timeline/ExpandedRows.h"
#include "timeline/KeyframeMarkerDrag.h"
#include "timeline/KeyframeStrips.h"
#include "timeline/ScopedKeyObservation.h"
#include "timeline/views/ClipViewContext.h"
#include "timeline/views/VTLClipSingleAttributeStateContainer.h"
#include "timeline/views/VTLClipStateView.h"
#include "timeline/views/VTLClipStatesContainerView.h"

#include <QGraphicsObject>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QMenu;

namespace vtl {

class CompositionBaseObject;
class CompositionBaseState;

class VTLClipStripContent : public QGraphicsObject {
    Q_OBJECT
public:
    VTLClipStripContent(const std::shared_ptr<CompositionBaseObject>& object, const ClipViewContext& context,
                        VTLClipStatesContainerView& strip);
    ~VTLClipStripContent() override;

    // The content of a clip's strip, if it has one.
    static VTLClipStripContent* of(VTLClipStatesContainerView* strip);

    void setSize(QSizeF size);
    void syncStateViews();
    void relayoutAllStateViews();
    void relayoutStateView(VTLClipStateView& marker);
    std::vector<VTLClipStateView*> stateViews() const;
    // The markers of a state in the rows.
    std::vector<VTLClipStateView*> expandedStateViews(const CompositionBaseState& state) const;
    // Marks the markers of the window's selected state (strip and rows).
    void syncSelectedState(const CompositionBaseState* selected);
    // Marks the markers of the states in force at the current time (strip and rows); kept for
    // markers made later.
    void syncHighlightedStates(const std::set<const CompositionBaseState*>& highlighted);
    // The part of the timeline that can be seen, in the strip's coordinates.
    void setVisibleRect(const QRectF& visible);

    // Rows; expanding an expanded strip or collapsing a collapsed one does nothing.
    void showIndividualProperties();
    void showCondensedAttributes();
    void syncExpandedAttributes();
    bool currentlyShowingIndividualProperties() const { return rows_.isExpanded(); }
    std::vector<VTLClipSingleAttributeStateContainer*> rowViews() const { return rowViews_; }

    bool mouseCurrentlyIn() const { return mouseIn_; }
    QString hintText() const;

    // From markers and rows.
    void markerPressed(VTLClipStateView& marker, const GestureEvent& event);
    void markerDragged(const GestureEvent& event);
    void markerReleased();
    // A marker's menu, parented to nothing; the caller owns it.
    std::unique_ptr<QMenu> makeMarkerMenu(VTLClipStateView& marker);
    void showMarkerMenu(VTLClipStateView& marker, QPoint screenPosition);
    void rowDoubleClicked(VTLClipSingleAttributeStateContainer& row, double rowX);
    void rowLabelDragged(VTLClipSingleAttributeStateContainer& row, double y);

    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    double pixelsPerSecond() const;
    double movieStart() const;
    Rect relevantRect() const;
    void placeMarker(VTLClipStateView& marker, double y, const keyframestrips::TransitionBounds& transitions);
    VTLClipStateView* makeMarker(const std::shared_ptr<CompositionBaseState>& state, QGraphicsItem* parent);
    // The markers of the strip (no row) or a row, made for the states that show, kept for those
    // that stay, removed for the others; `keep`'s marker stays whatever its place.
    void syncMarkers(std::vector<VTLClipStateView*>& markers,
                     const std::vector<std::shared_ptr<CompositionBaseState>>& states,
                     VTLClipSingleAttributeStateContainer* row, const VTLClipStateView* keep);
    void syncShownMarkers(const VTLClipStateView* keep);
    void layoutRows();
    void fillRow(VTLClipSingleAttributeStateContainer& row);
    std::string displayNameFor(const keyframestrips::RowName& name) const;

    std::shared_ptr<CompositionBaseObject> object_;
    ClipViewContext context_;
    QSizeF size_;
    bool mouseIn_ = false;
    std::vector<VTLClipStateView*> markers_;
    ExpandedRows rows_;
    std::vector<VTLClipSingleAttributeStateContainer*> rowViews_;
    std::map<VTLClipSingleAttributeStateContainer*, std::vector<VTLClipStateView*>> rowMarkers_;
    std::unique_ptr<KeyframeMarkerDrag> drag_;
    const CompositionBaseState* selectedState_ = nullptr;
    std::set<const CompositionBaseState*> highlightedStates_;
    std::optional<QRectF> visible_;
    ScopedKeyObservation statesObservation_;
    ScopedKeyObservation animationObservation_;
    ScopedNotificationObserver transitionsObservation_;
};

} // namespace vtl
