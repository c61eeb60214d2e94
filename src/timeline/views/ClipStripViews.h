#pragma once
// What fills a clip's keyframe-state strip: one marker per keyframe state at the state's time, for
// the states in the visible part of the timeline and one per point where several meet (a
// click jumps the playhead there and selects it, a drag moves it, a right click sets its timing
// curve or removes it), the hint to show or hide the individual attributes, and, while the strip
// is expanded, one row per attribute group and used effect. The strip's content is a child of
// T2's strip item and owned by it; markers and rows are its children.

#include "platform/foundation/NotificationCenter.h"
#include "timeline/ExpandedRows.h"
#include "timeline/KeyframeMarkerDrag.h"
#include "timeline/KeyframeStrips.h"
#include "timeline/ScopedKeyObservation.h"
#include "timeline/views/ClipViewContext.h"
#include "timeline/views/VTLClipStatesContainerView.h"

#include <QGraphicsObject>
#include <QImage>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QMenu;

namespace vtl {

class CompositionBaseObject;
class CompositionBaseState;
class VTLClipStripContent;

// One keyframe marker, 18 x 24. Its image is drawn once per look and shared. It follows its
// state's time.
class VTLClipStateView : public QGraphicsObject {
    Q_OBJECT
public:
    enum class Shape { Plain, EffectStart, EffectEnd };

    VTLClipStateView(std::shared_ptr<CompositionBaseState> state, VTLClipStripContent& strip,
                     QGraphicsItem* parent);

    const std::shared_ptr<CompositionBaseState>& representedState() const { return state_; }
    void setMarkerShape(Shape shape);
    Shape markerShape() const { return shape_; }
    void setRepresentedStateIsSelected(bool selected);
    bool representedStateIsSelected() const { return selected_; }
    void setRepresentedStateIsHighlighted(bool highlighted);
    bool representedStateIsHighlighted() const { return highlighted_; }
    void setMarkerOpacity(double opacity);
    double markerOpacity() const { return opacity_; }

    // The image of a look, made on first use; for tests, how many were made.
    static QImage markerImage(Shape shape, bool selected, bool highlighted, double opacity, double scale);
    static int markerImagesMade();

    QRectF boundingRect() const override {
        return QRectF(0, 0, keyframestrips::markerWidth, keyframestrips::markerHeight);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    bool sceneEvent(QEvent* event) override;

private:
    std::shared_ptr<CompositionBaseState> state_;
    VTLClipStripContent& strip_;
    Shape shape_ = Shape::Plain;
    bool selected_ = false;
    bool highlighted_ = false;
    double opacity_ = 1;
    ScopedKeyObservation time_;
};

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
