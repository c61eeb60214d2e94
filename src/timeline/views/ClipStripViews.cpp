/*
 * Draws a clip's keyframes as draggable markers on a strip and, when expanded, again on one row
 * per attribute group. The strip content holds the shared state: it observes the clip, asks the
 * keyframestrips functions which states show and where, and makes, reuses and deletes marker items
 * to match. Markers and rows paint themselves and hand their mouse events back to it. A press on a
 * marker starts a KeyframeMarkerDrag that lasts until release, a lost grab or a rebuild of the
 * markers. The lists hold raw item pointers, so an item and its entry must go together.
 */
#include "model/CompositionBaseObject.h"
#include "model/CompositionBaseState.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionRectangularState.h"
#include "model/MediaTrackCapability.h"
#include "model/VisualCapability.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "timeline/KeyframeMarkerDrag.h"
#include "timeline/KeyframeStrips.h"
#include "timeline/views/VTLClipSingleAttributeStateContainer.h"
#include "timeline/views/VTLClipStateView.h"
#include "timeline/views/VTLClipStripContent.h"

#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <tuple>

namespace vtl {

namespace {

// The location comes in separately, in strip coordinates: a marker moves under the pointer while
// dragged, so its own coordinates would shift along with it.
GestureEvent stripGestureOf(const QGraphicsSceneMouseEvent& event, QPointF location) {
    return GestureEvent{Point{location.x(), location.y()}, 1, (event.modifiers() & Qt::ShiftModifier) != 0,
                        (event.modifiers() & Qt::AltModifier) != 0};
}

// Counts images drawn, not images asked for; a hit in the cache leaves it alone.
int& markerImageCount() {
    static int count = 0;
    return count;
}

} // namespace

// --- Marker

VTLClipStateView::VTLClipStateView(std::shared_ptr<CompositionBaseState> state, VTLClipStripContent& strip,
                                   QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , state_(std::move(state))
    , strip_(strip) {
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    // Lifts the strip's markers over the rows, which keep the default level 0.
    setZValue(2);
    // The marker does not move itself. Any change of its state's time, from a drag or from
    // elsewhere, goes to the strip, which places the markers anew. The observation ends with the
    // marker.
    if (state_)
        time_ =
            ScopedKeyObservation::observe(std::static_pointer_cast<ObservableObject>(state_), "time",
                                          [this](const KeyValueChange&) { strip_.relayoutStateView(*this); });
}

void VTLClipStateView::setMarkerShape(Shape shape) {
    if (shape == shape_) return;
    shape_ = shape;
    update();
}

void VTLClipStateView::setRepresentedStateIsSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void VTLClipStateView::setRepresentedStateIsHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    update();
}

void VTLClipStateView::setMarkerOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    // A hidden item gets no mouse events, so a marker faded out completely cannot be grabbed
    // either.
    setVisible(opacity > 0);
    update();
}

int VTLClipStateView::markerImagesMade() {
    return markerImageCount();
}

// All markers share one cache of finished images, which is not emptied. Returning a QImage by
// value is cheap, since copies share their pixels until one is written to.
QImage VTLClipStateView::markerImage(Shape shape, bool selected, bool highlighted, double opacity,
                                     double scale) {
    // Opacity in hundredths: markers fade in steps of 0.2 anyway.
    using Key = std::tuple<int, bool, bool, int, int>;
    static std::map<Key, QImage> cache;
    // Opacity 0.6 on a screen of scale 2 gives 60 and 200 in the key. Rounding to whole numbers
    // keeps tiny floating-point differences from making a second image of the same look.
    const Key key{static_cast<int>(shape), selected, highlighted,
                  static_cast<int>(std::lround(opacity * 100)), static_cast<int>(std::lround(scale * 100))};
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    ++markerImageCount();
    const double w = keyframestrips::markerWidth, h = keyframestrips::markerHeight;
    // Rounded up, so a fractional scale does not cut off the last partial pixel row or column.
    QImage image(QSize(static_cast<int>(std::ceil(w * scale)), static_cast<int>(std::ceil(h * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // From here on the painter works in unscaled marker units, and the shapes below need no
    // scaling of their own.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes in the marker's y-up terms, flipped into the image.
    auto at = [h](double x, double y) { return QPointF(x, h - y); };
    QPainterPath path;
    // With y pointing up, Plain is a triangle with its tip at the top, EffectEnd one with its tip
    // at the left and EffectStart one with its tip at the right.
    switch (shape) {
    case Shape::Plain:
        path.moveTo(at(9, 18));
        path.lineTo(at(4, 6));
        path.lineTo(at(14, 6));
        break;
    case Shape::EffectEnd:
        path.moveTo(at(14, 4));
        path.lineTo(at(14, 20));
        path.lineTo(at(4, 12));
        break;
    case Shape::EffectStart:
        path.moveTo(at(4, 4));
        path.lineTo(at(4, 20));
        path.lineTo(at(14, 12));
        break;
    }
    path.closeSubpath();
    // The outline is drawn before the fill: half of the 5 wide pen, 2.5, sticks out around the
    // shape, and the fill then goes over the inner half.
    if (selected) {
        painter.setPen(
            QPen(QColor::fromRgbF(1, 1, 1, opacity), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    // Highlighting changes the fill and selection the outline, so a marker can show both at once.
    const QColor fill = highlighted ? QColor(220, 40, 30) : QColor(73, 144, 246);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        QColor(fill.red(), fill.green(), fill.blue(), static_cast<int>(std::lround(255 * opacity))));
    painter.drawPath(path);
    // The painter must be done before the image is copied into the cache; a QImage still being
    // painted on is copied in full instead of shared.
    painter.end();
    cache.emplace(key, image);
    return image;
}

void VTLClipStateView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) {
    // Without a widget to ask, the image is made at scale 1.
    const double scale = widget ? widget->devicePixelRatioF() : 1.0;
    painter->drawImage(boundingRect(), markerImage(shape_, selected_, highlighted_, opacity_, scale));
}

void VTLClipStateView::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // An ignored press goes on to the item below and starts no drag.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    strip_.markerPressed(*this, stripGestureOf(*event, mapToItem(&strip_, event->pos())));
}

void VTLClipStateView::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    QPointF location = mapToItem(&strip_, event->pos());
    strip_.markerDragged(stripGestureOf(*event, location));
}

// Qt also sends an ungrab after an ordinary release, so the strip is told twice; the second call
// finds no drag and does nothing.
void VTLClipStateView::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {
    strip_.markerReleased();
}

bool VTLClipStateView::sceneEvent(QEvent* event) {
    // A lost grab ends the drag like a release.
    if (event->type() == QEvent::UngrabMouse) strip_.markerReleased();
    return QGraphicsObject::sceneEvent(event);
}

void VTLClipStateView::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    event->accept();
    strip_.showMarkerMenu(*this, event->screenPos());
}

// --- Row

VTLClipSingleAttributeStateContainer::VTLClipSingleAttributeStateContainer(keyframestrips::RowName name,
                                                                           std::string displayName,
                                                                           VTLClipStripContent& strip,
                                                                           QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , name_(std::move(name))
    , displayName_(QString::fromStdString(displayName))
    , strip_(strip) {
    setObjectName(QString::fromStdString(name_.internalName));
    setAcceptedMouseButtons(Qt::LeftButton);
}

void VTLClipSingleAttributeStateContainer::setWidth(double width) {
    // An unchanged width returns before the geometry call. Otherwise Qt has to hear of the change
    // before it happens, or its item index keeps the old bounds.
    if (width == width_) return;
    prepareGeometryChange();
    width_ = width;
}

void VTLClipSingleAttributeStateContainer::paint(QPainter* painter, const QStyleOptionGraphicsItem*,
                                                 QWidget*) {
    const QRectF band =
        boundingRect().adjusted(keyframestrips::contentInset, 0.5, -keyframestrips::contentInset, -0.5);
    painter->fillRect(band, QColor(200, 200, 200));
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(Qt::white);
    // The name stays in the visible part of a clip scrolled half out of view.
    QRectF text = band.adjusted(4, 0, -4, 0);
    // With the visible part starting at 100 the name starts at 104. If the band's text area ends
    // at 80, the name starts at 80 and gets no width, so the width does not turn negative.
    if (visibleLeft_ > band.left()) text.setLeft(std::min(text.right(), visibleLeft_ + 4));
    painter->drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(displayName_, Qt::ElideRight, static_cast<int>(text.width())));
    painter->restore();
}

void VTLClipSingleAttributeStateContainer::setVisibleLeft(double x) {
    if (x == visibleLeft_) return;
    visibleLeft_ = x;
    update();
}

void VTLClipSingleAttributeStateContainer::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // Accepting the press makes this row the mouse grabber; without that no moves would arrive.
    event->accept();
    dragInitiated_ = true;
}

void VTLClipSingleAttributeStateContainer::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    event->accept();
    // The second press of a double click arrives here and not as a press, so moving the mouse
    // before letting go reorders nothing.
    dragInitiated_ = false;
    strip_.rowDoubleClicked(*this, event->pos().x());
}

void VTLClipSingleAttributeStateContainer::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!dragInitiated_) return;
    const double y = event->pos().y();
    // Both edges still count as inside: y 0 does not leave the row, y -1 leaves it through the
    // top.
    if (y < 0 || y > keyframestrips::rowHeight) {
        // One move per leaving the row: the rows are rebuilt in the new order.
        dragInitiated_ = false;
        // Comes last, with the flag already cleared: the call may rearrange the row views or
        // delete some, so nothing of this row is used afterwards.
        strip_.rowLabelDragged(*this, y);
    }
}

void VTLClipSingleAttributeStateContainer::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {
    dragInitiated_ = false;
}

// --- Strip content

VTLClipStripContent::VTLClipStripContent(const std::shared_ptr<CompositionBaseObject>& object,
                                         const ClipViewContext& context, VTLClipStatesContainerView& strip)
    : QGraphicsObject(&strip)
    , object_(object)
    , context_(context) {
    setObjectName("keyframeStrip");
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    // The first size is read directly, because the signal tells of later changes only.
    size_ = strip.boundingRect().size();
    connect(&strip, &VTLClipStatesContainerView::sizeChanged, this, [this](QSizeF size) { setSize(size); });
    connect(&strip, &VTLClipStatesContainerView::visibleRectChanged, this,
            [this](const QRectF& visible) { setVisibleRect(visible); });
    if (object_) {
        const auto observed = std::static_pointer_cast<ObservableObject>(object_);
        // The strip's markers are rebuilt first, which also ends a running drag; then each open
        // row is refilled.
        statesObservation_ = ScopedKeyObservation::observe(observed, "states", [this](const KeyValueChange&) {
            syncStateViews();
            for (auto* row : rowViews_)
                fillRow(*row);
            // Must follow the refill: freshly made markers sit at the origin until they are
            // placed.
            relayoutAllStateViews();
        });
        // The none-animation state shows while the animation is off.
        animationObservation_ = ScopedKeyObservation::observe(
            observed, "animationEnabled", [this](const KeyValueChange&) { syncStateViews(); });
        // Transitions coming, going or changing their times dim or brighten the markers under them.
        if (const auto* rectangular = dynamic_cast<const CompositionRectangularObject*>(object_.get())) {
            // Listens for this one object as the sender, so transitions of other clips cause no
            // work here.
            NotificationCenter& center = NotificationCenter::defaultCenter();
            transitionsObservation_ = ScopedNotificationObserver(
                center, center.addObserver(objectTransitionTimesChangedNotification,
                                           static_cast<const void*>(rectangular),
                                           [this](const Notification&) { relayoutAllStateViews(); }));
        }
    }
    syncStateViews();
}

VTLClipStripContent::~VTLClipStripContent() {
    // Lets go of the drag while the observations and marker lists still stand, whatever order the
    // members are declared in.
    drag_.reset();
}

// Searches the strip's direct children; null for a null strip or one without keyframe content.
VTLClipStripContent* VTLClipStripContent::of(VTLClipStatesContainerView* strip) {
    if (!strip) return nullptr;
    for (QGraphicsItem* child : strip->childItems())
        if (auto* content = dynamic_cast<VTLClipStripContent*>(child)) return content;
    return nullptr;
}

// Without a scale callback a second is 60 pixels wide.
double VTLClipStripContent::pixelsPerSecond() const {
    return context_.pixelsPerSecond ? context_.pixelsPerSecond() : 60;
}

// Objects that are no media track count from 0.
double VTLClipStripContent::movieStart() const {
    const MediaTrackCapability* media = object_ ? object_->asMediaTrack() : nullptr;
    return media ? media->movieStartTime() : 0;
}

void VTLClipStripContent::setSize(QSizeF size) {
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
    // Marker opacity depends on the strip's bounds and the rows take its width, so both are worked
    // out again.
    relayoutAllStateViews();
}

// Rebuilds the strip's own markers from nothing. Row markers are not deleted wholesale here: the
// relayout at the end matches them to their states, and the states observer refills the rows
// itself.
void VTLClipStripContent::syncStateViews() {
    // The list changed under a drag (its state removed, an undo): the markers are rebuilt, so the
    // drag ends first, as a release, and nothing acts on a marker that is gone.
    markerReleased();
    for (auto* marker : markers_)
        delete marker;
    markers_.clear();
    relayoutAllStateViews();
}

// Brings one marker list in line with the states to show. With markers for A, B and C and states
// B, C and D to show, B and C keep their items, D gets a new one and A's is deleted. A null row
// means the strip itself. New markers are not positioned here; the caller has to place them.
void VTLClipStripContent::syncMarkers(std::vector<VTLClipStateView*>& markers,
                                      const std::vector<std::shared_ptr<CompositionBaseState>>& states,
                                      VTLClipSingleAttributeStateContainer* row,
                                      const VTLClipStateView* keep) {
    // The selected state and that of the marker to keep are named to the selection of shown
    // states, so that crowding does not hide them.
    std::set<const CompositionBaseState*> kept;
    if (selectedState_) kept.insert(selectedState_);
    if (keep) kept.insert(keep->representedState().get());
    const std::vector<std::shared_ptr<CompositionBaseState>> shown = keyframestrips::shownStates(
        states, movieStart(), pixelsPerSecond(),
        visible_ ? std::optional(std::pair{visible_->left(), visible_->right()}) : std::nullopt, kept);
    // Markers stay where their state stays shown: one may be under the pointer or grabbed.
    std::map<const CompositionBaseState*, VTLClipStateView*> had;
    for (auto* marker : markers)
        had.emplace(marker->representedState().get(), marker);
    std::vector<VTLClipStateView*> synced;
    synced.reserve(shown.size());
    for (const auto& state : shown) {
        if (auto found = had.find(state.get()); found != had.end()) {
            synced.push_back(found->second);
            // Reused markers leave the map, so what remains in it after the loop is exactly what
            // no longer shows.
            had.erase(found);
            continue;
        }
        // The marker becomes a child of its row or of the strip, and its position counts from that
        // parent.
        VTLClipStateView* marker = makeMarker(state, row ? static_cast<QGraphicsItem*>(row) : this);
        // The end shape wins where a state is both end and start for the effect. The shape is
        // chosen only when a marker is made, so a reused marker keeps the one it had.
        if (row && row->rowName().isEffect)
            if (auto* keyframe = dynamic_cast<CompositionRectangularState*>(state.get())) {
                if (keyframe->endMarkerForAttributeGroupNamed(row->rowName().effectiveName))
                    marker->setMarkerShape(VTLClipStateView::Shape::EffectEnd);
                else if (keyframe->startMarkerForAttributeGroupNamed(row->rowName().effectiveName))
                    marker->setMarkerShape(VTLClipStateView::Shape::EffectStart);
            }
        synced.push_back(marker);
    }
    for (auto& [state, marker] : had)
        delete marker;
    markers = std::move(synced);
}

// One state can have a marker on the strip and one in each of several rows. The list entry of each
// row is created here if it is not there yet.
void VTLClipStripContent::syncShownMarkers(const VTLClipStateView* keep) {
    if (!object_) return;
    syncMarkers(markers_, keyframestrips::stripStates(*object_), nullptr, keep);
    for (auto* row : rowViews_)
        syncMarkers(rowMarkers_[row], keyframestrips::rowStates(*object_, row->rowName().internalName), row,
                    keep);
}

// Takes over selection and highlight from the stored values, so a marker that scrolls into view
// looks right without another sync.
VTLClipStateView* VTLClipStripContent::makeMarker(const std::shared_ptr<CompositionBaseState>& state,
                                                  QGraphicsItem* parent) {
    auto* marker = new VTLClipStateView(state, *this, parent);
    marker->setRepresentedStateIsSelected(selectedState_ && state.get() == selectedState_);
    marker->setRepresentedStateIsHighlighted(highlightedStates_.count(state.get()) != 0);
    return marker;
}

std::vector<VTLClipStateView*> VTLClipStripContent::stateViews() const {
    return markers_;
}

// Searches the rows only, not the strip's own markers; a state animated in several groups yields
// several.
std::vector<VTLClipStateView*>
VTLClipStripContent::expandedStateViews(const CompositionBaseState& state) const {
    std::vector<VTLClipStateView*> found;
    for (const auto& [row, markers] : rowMarkers_)
        for (auto* marker : markers)
            if (marker->representedState().get() == &state) found.push_back(marker);
    return found;
}

void VTLClipStripContent::syncHighlightedStates(const std::set<const CompositionBaseState*>& highlighted) {
    // Remembered as well as applied, because markers made later read it. These pointers are
    // compared by address and not followed.
    highlightedStates_ = highlighted;
    const auto mark = [this](VTLClipStateView& marker) {
        marker.setRepresentedStateIsHighlighted(highlightedStates_.count(marker.representedState().get()) !=
                                                0);
    };
    for (auto* marker : markers_)
        mark(*marker);
    for (auto& [row, markers] : rowMarkers_)
        for (auto* marker : markers)
            mark(*marker);
}

// Sorts out what a scroll or zoom really changes. Going from 0 to 800 across to 0 to 900 leaves
// the hint where it is but calls for another look at the markers, as more may be in view. A purely
// vertical move needs neither.
void VTLClipStripContent::setVisibleRect(const QRectF& visible) {
    if (visible_ && *visible_ == visible) return;
    const bool hintMoves = mouseIn_ && (!visible_ || visible_->x() != visible.x());
    const bool spanMoves =
        !visible_ || visible_->left() != visible.left() || visible_->right() != visible.right();
    visible_ = visible;
    if (hintMoves) update();
    for (auto* row : rowViews_)
        row->setVisibleLeft(visible.x());
    if (spanMoves) relayoutAllStateViews();
}

void VTLClipStripContent::syncSelectedState(const CompositionBaseState* selected) {
    // A newly selected state shows its marker even where others hid it.
    if (selected != selectedState_) {
        // Stored before the relayout, which reads it to decide which states must show and how new
        // markers look.
        selectedState_ = selected;
        relayoutAllStateViews();
    }
    // Runs after the relayout, since that may make and delete markers; the ones that were kept get
    // their new look here. A null selection clears them all.
    for (auto* marker : markers_)
        marker->setRepresentedStateIsSelected(selected && marker->representedState().get() == selected);
    for (auto& [row, markers] : rowMarkers_)
        for (auto* marker : markers)
            marker->setRepresentedStateIsSelected(selected && marker->representedState().get() == selected);
}

// Needs a marker with a state and a clip that is set. The y given counts from the marker's parent;
// x works for strip and rows alike because the rows sit at x 0.
void VTLClipStripContent::placeMarker(VTLClipStateView& marker, double y,
                                      const keyframestrips::TransitionBounds& transitions) {
    const CompositionBaseState& state = *marker.representedState();
    const Rect frame = keyframestrips::markerFrame(state.time(), movieStart(), pixelsPerSecond(), y);
    marker.setPos(frame.minX(), frame.minY());
    // The none-animation state lies in no time, so in no transition.
    const bool inTransition =
        &state != object_->noneAnimationState().get() && transitions.contains(state.time());
    // Opacity follows from the marker's middle, not its left edge, measured against the strip's
    // own bounds. At 0 the marker also hides.
    marker.setMarkerOpacity(
        keyframestrips::markerOpacity(frame.midX(), Rect{0, 0, size_.width(), size_.height()}, inTransition));
}

void VTLClipStripContent::relayoutAllStateViews() {
    if (!object_) return;
    // First of all, so the loops below also place the markers made just now. No marker needs
    // special protection here.
    syncShownMarkers(nullptr);
    const keyframestrips::TransitionBounds transitions = keyframestrips::transitionBounds(*object_);
    for (auto* marker : markers_)
        placeMarker(*marker, keyframestrips::stripMarkerY, transitions);
    for (auto& [row, markers] : rowMarkers_)
        for (auto* marker : markers)
            placeMarker(*marker, keyframestrips::rowMarkerY(), transitions);
    layoutRows();
}

// Called from the marker's own time observation. A state with markers on the strip and in rows
// gets one call from each of them, and keeping by state, not by item, spares all of them each
// time. Rows stay where they are, as a time moves none.
void VTLClipStripContent::relayoutStateView(VTLClipStateView& marker) {
    if (!object_) return;
    // The moved state may now hide others or come from under them; its own marker stays, for
    // it is the one telling.
    syncShownMarkers(&marker);
    const keyframestrips::TransitionBounds transitions = keyframestrips::transitionBounds(*object_);
    for (auto* shown : markers_)
        placeMarker(*shown, keyframestrips::stripMarkerY, transitions);
    for (auto& [row, markers] : rowMarkers_)
        for (auto* shown : markers)
            placeMarker(*shown, keyframestrips::rowMarkerY(), transitions);
}

// The area that shows the hint and takes the toggling click, in strip coordinates; empty without a
// clip.
Rect VTLClipStripContent::relevantRect() const {
    if (!object_) return Rect{};
    return keyframestrips::relevantRect(*object_, Rect{0, 0, size_.width(), size_.height()},
                                        pixelsPerSecond());
}

QString VTLClipStripContent::hintText() const {
    return QString::fromStdString(localizedString(currentlyShowingIndividualProperties()
                                                      ? "Sequencer_Hide_Individual_Attributes"
                                                      : "Sequencer_Show_Individual_Attributes"));
}

void VTLClipStripContent::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // The hint shows only while the pointer is over the strip, and not on transitions.
    if (!mouseIn_ || !object_ || object_->isTransition()) return;
    // The visible left edge goes in so that the hint can follow a clip scrolled partly out of
    // view; there may be no band at all.
    const std::optional<Rect> hint = keyframestrips::hintBand(
        relevantRect(), visible_ ? std::optional<double>(visible_->x()) : std::nullopt);
    if (!hint) return;
    const QRectF band(hint->minX(), hint->minY(), hint->width(), hint->height());
    // The view does not save the painter's state between items: the rows below must not inherit
    // this clip.
    painter->save();
    // Keeps triangle and text inside the band on short clips.
    painter->setClipRect(band);
    // The disclosure triangle, pointing down when the rows show.
    const QRectF square = QRectF(band.x(), band.y(), band.height(), band.height()).adjusted(4, 4, -4, -4);
    QPainterPath triangle;
    if (currentlyShowingIndividualProperties()) {
        triangle.moveTo(square.topLeft());
        triangle.lineTo(square.topRight());
        triangle.lineTo(square.center().x(), square.bottom());
    } else {
        triangle.moveTo(square.topLeft());
        triangle.lineTo(square.right(), square.center().y());
        triangle.lineTo(square.bottomLeft());
    }
    triangle.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(triangle, QColor(110, 110, 110));
    QFont font = painter->font();
    font.setPointSize(10);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(QColor(110, 110, 110));
    // The text starts one band height, the triangle's square, plus 10 to the right. A band at x
    // 100, 200 wide and 20 high, gives text from 130 with a width of 170.
    const QRectF text(band.x() + 10 + band.height(), band.y(), band.width() - 10 - band.height(),
                      band.height());
    painter->drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(hintText(), Qt::ElideRight, static_cast<int>(text.width())));
    painter->restore();
}

void VTLClipStripContent::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    // Repaints only when the flag really changes, since paint reads nothing else about the
    // pointer.
    if (mouseIn_) return;
    mouseIn_ = true;
    update();
}

void VTLClipStripContent::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    if (!mouseIn_) return;
    mouseIn_ = false;
    update();
}

void VTLClipStripContent::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // Accepted even where the press toggles nothing, so it goes no further than the strip.
    event->accept();
    // Only the strip itself toggles; rows take their own presses.
    if (event->pos().y() > keyframestrips::stripHintHeight || !object_) return;
    const Rect relevant = relevantRect();
    const double x = event->pos().x();
    if (x < relevant.minX() || x > relevant.maxX()) return;
    // Nothing expands here; the callback is told which clip was pressed, and without one the press
    // has no effect.
    if (context_.toggleStripExpansion) context_.toggleStripExpansion(*object_);
}

// --- Rows

std::string VTLClipStripContent::displayNameFor(const keyframestrips::RowName& name) const {
    // Effects are named by the object, all other groups through their own string table. The
    // callers have made sure that there is a clip.
    if (name.isEffect) return object_->localizedNameForEffect(name.effectiveName);
    return localizedString(name.internalName, "AnimatablePropertyGroupNames");
}

// Makes one row view for each row name, in the same order; rowLabelDragged relies on equal
// positions in both lists. When expand returns false, nothing changes.
void VTLClipStripContent::showIndividualProperties() {
    const VisualCapability* visual = object_ ? object_->asVisual() : nullptr;
    if (!visual || !rows_.expand(visual->namesOfGroupedAnimationAttributes())) return;
    for (const keyframestrips::RowName& name : rows_.rows()) {
        auto* row = new VTLClipSingleAttributeStateContainer(name, displayNameFor(name), *this, this);
        rowViews_.push_back(row);
        fillRow(*row);
    }
    // Puts the new rows below one another and places their markers, which sit at the origin until
    // now.
    relayoutAllStateViews();
    update();
}

void VTLClipStripContent::showCondensedAttributes() {
    if (!rows_.isExpanded()) return;
    rows_.collapse();
    // Just forgets the markers: they are children of the row views and are deleted with them, so
    // deleting them here too would free them twice.
    rowMarkers_.clear();
    for (auto* row : rowViews_)
        delete row;
    rowViews_.clear();
    update();
}

// Adapts open rows to a changed list of groups without closing them. If the rows A, B and C become
// B, A and D, the views of B and A are moved over, D gets a new one and C is deleted.
void VTLClipStripContent::syncExpandedAttributes() {
    const VisualCapability* visual = object_ ? object_->asVisual() : nullptr;
    if (!visual || !rows_.isExpanded()) return;
    const keyframestrips::RowSync sync =
        keyframestrips::syncExpandedAttributes(rows_.rows(), visual->namesOfGroupedAnimationAttributes());
    rows_.apply(sync);
    // The row views follow the list, kept where their name stays.
    std::vector<VTLClipSingleAttributeStateContainer*> rebuilt;
    for (const keyframestrips::RowName& name : rows_.rows()) {
        auto found = std::find_if(rowViews_.begin(), rowViews_.end(), [&](auto* row) {
            return row->rowName().internalName == name.internalName;
        });
        if (found != rowViews_.end()) {
            rebuilt.push_back(*found);
            // Taken out of the old list, so that after the loop it holds only rows whose name is
            // gone.
            rowViews_.erase(found);
        } else {
            auto* row = new VTLClipSingleAttributeStateContainer(name, displayNameFor(name), *this, this);
            rebuilt.push_back(row);
            fillRow(*row);
        }
    }
    for (auto* gone : rowViews_) {
        // The entry goes before its key is deleted; the row takes its markers with it as children.
        rowMarkers_.erase(gone);
        delete gone;
    }
    rowViews_ = std::move(rebuilt);
    // Only now, with the new order in place, since the layout takes each row's height from its
    // position in this list.
    relayoutAllStateViews();
}

void VTLClipStripContent::fillRow(VTLClipSingleAttributeStateContainer& row) {
    std::vector<VTLClipStateView*>& markers = rowMarkers_[&row];
    // Starts over instead of reusing, so each marker's shape is chosen again from the changed
    // states. The new ones need a relayout after this.
    for (auto* marker : markers)
        delete marker;
    markers.clear();
    syncMarkers(markers, keyframestrips::rowStates(*object_, row.rowName().internalName), &row, nullptr);
}

// Stacks the rows below the hint: the third, with index 2, begins two row heights under it. Widths
// and the names' visible edge are passed on here too, so new rows get both.
void VTLClipStripContent::layoutRows() {
    for (std::size_t i = 0; i < rowViews_.size(); ++i) {
        rowViews_[i]->setPos(0, keyframestrips::stripHintHeight +
                                    keyframestrips::rowHeight * static_cast<double>(i));
        rowViews_[i]->setWidth(size_.width());
        if (visible_) rowViews_[i]->setVisibleLeft(visible_->x());
    }
}

void VTLClipStripContent::rowDoubleClicked(VTLClipSingleAttributeStateContainer& row, double rowX) {
    CompositionObjectsContainer* container = object_ ? object_->compositionObjectsContainer() : nullptr;
    if (!container) return;
    const auto state =
        addStateFromRow(*container, *object_, row.rowName().internalName, rowX, pixelsPerSecond());
    // When no state was added, selection and current time stay as they are.
    if (!state) return;
    if (context_.selectState) context_.selectState(state);
    // A state's time counts from the clip's start: with a clip starting at 10 and a state at 2.5
    // the current time becomes 12.5.
    if (context_.setCurrentTime) context_.setCurrentTime(object_->startTime() + state->time());
}

void VTLClipStripContent::rowLabelDragged(VTLClipSingleAttributeStateContainer& row, double y) {
    CompositionObjectsContainer* container = object_ ? object_->compositionObjectsContainer() : nullptr;
    const auto found = std::find(rowViews_.begin(), rowViews_.end(), &row);
    if (!container || found == rowViews_.end()) return;
    // The row's place in the view list serves as its index into the row names, so both lists must
    // keep the same order. The views are rearranged only if an effect really moved.
    if (moveEffectFromLabelDrag(*container, *object_, rows_.rows(),
                                static_cast<std::size_t>(found - rowViews_.begin()), y))
        syncExpandedAttributes();
}

// --- Marker gestures

void VTLClipStripContent::markerPressed(VTLClipStateView& marker, const GestureEvent& event) {
    CompositionObjectsContainer* container = object_ ? object_->compositionObjectsContainer() : nullptr;
    if (!container) return;
    // The old drag has to go before the new one is made; assignment alone would build the new one
    // while the old one still lives.
    drag_.reset();
    drag_ = std::make_unique<KeyframeMarkerDrag>(
        *container, object_, marker.representedState(), event, pixelsPerSecond(),
        KeyframeMarkerDrag::Hooks{context_.setCurrentTime, context_.selectState});
    // The marker shows as selected at once, but only if the drag took hold.
    if (drag_->isActive()) syncSelectedState(marker.representedState().get());
}

void VTLClipStripContent::markerDragged(const GestureEvent& event) {
    // The markers of the state follow its time on their own.
    if (drag_) drag_->dragged(event);
}

// Harmless without a drag, which release, lost grab and marker rebuild all count on.
void VTLClipStripContent::markerReleased() {
    if (!drag_) return;
    // Taken out of the member first: the release may change the clip's states, and the rebuild
    // that follows calls this again. It then finds nothing instead of releasing twice.
    std::unique_ptr<KeyframeMarkerDrag> drag = std::move(drag_);
    drag->released();
}

// Builds the menu without showing it. Its actions hold the clip and the state, not the marker, so
// they still work if the marker is deleted while the menu is open.
std::unique_ptr<QMenu> VTLClipStripContent::makeMarkerMenu(VTLClipStateView& marker) {
    const std::shared_ptr<CompositionBaseState> state = marker.representedState();
    auto* keyframe = dynamic_cast<CompositionRectangularState*>(state.get());
    auto menu = std::make_unique<QMenu>();
    // A state that is no rectangular one has no timing; it passes 0, and its curve entries are
    // disabled below.
    const uint32_t kind = keyframe ? static_cast<uint32_t>(keyframe->animationTimingKind()) : 0;
    const bool removable = object_ && object_->canMoveState(state);
    for (const keyframestrips::MarkerMenuItem& item : keyframestrips::markerMenu(kind, removable)) {
        if (item.kind == keyframestrips::MarkerMenuItem::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(localizedString(item.titleKey)));
        action->setEnabled(item.enabled);
        if (item.kind == keyframestrips::MarkerMenuItem::Kind::TimingCurve) {
            action->setCheckable(true);
            action->setChecked(item.checked);
            // Overrides the entry's own enabled flag: for curves it counts only whether there is a
            // keyframe to set.
            action->setEnabled(keyframe != nullptr);
            const uint32_t chosen = item.timingKind;
            std::shared_ptr<CompositionBaseObject> object = object_;
            QObject::connect(action, &QAction::triggered, menu.get(), [object, state, chosen] {
                // Looked up when the entry is chosen, not when the menu is made, because the clip
                // may have left its container in between.
                CompositionObjectsContainer* container =
                    object ? object->compositionObjectsContainer() : nullptr;
                if (!container || !state) return;
                if (Status set = setKeyframeTimingFromMenu(*container, *state, chosen); !set)
                    logMessage("Keyframe: " + set.error());
            });
        } else {
            std::shared_ptr<CompositionBaseObject> object = object_;
            QObject::connect(action, &QAction::triggered, menu.get(), [object, state] {
                CompositionObjectsContainer* container =
                    object ? object->compositionObjectsContainer() : nullptr;
                if (!container) return;
                // A refused removal is written to the log and otherwise leaves no trace for the
                // user.
                if (Status removed = removeKeyframeFromMenu(*container, *object, state); !removed)
                    logMessage("Keyframe: " + removed.error());
            });
        }
    }
    return menu;
}

void VTLClipStripContent::showMarkerMenu(VTLClipStateView& marker, QPoint screenPosition) {
    // Blocks in an event loop of its own until the menu closes, so the marker may be gone
    // afterwards; nothing here touches it again. The menu is deleted on return.
    makeMarkerMenu(marker)->exec(screenPosition);
}

} // namespace vtl

// The classes' own headers are not named after this file, so their meta-object code is made here.
#include "moc_VTLClipSingleAttributeStateContainer.cpp"
#include "moc_VTLClipStateView.cpp"
#include "moc_VTLClipStripContent.cpp"
