/*
 * Draws a clip's triggered states as bars and a video track's recorded clicks as dots, and turns
 * presses on a bar into selection, drags, an inspector or a menu. The bars hand their mouse events
 * to the strip content, which owns the single running drag. The drag works on the model and not on
 * the bar: a changed start or end time comes back through the bar's key observations, which ask
 * the strip to lay that bar out again. A drag runs from barPressed through barDragged to
 * barReleased, and calls without a running drag do nothing.
 */
#include "model/CompositionBaseObject.h"
#include "model/CompositionBaseTriggeredState.h"
#include "model/MediaTrackCapability.h"
#include "platform/foundation/Localization.h"
#include "timeline/views/VTLClipEventTriggeredStatesContainerView.h"
#include "timeline/views/VTLClipTriggeredStateView.h"
#include "timeline/views/VTLClipTriggeredStripContent.h"
#include "timeline/views/VTLMouseClickMarksView.h"
#include "tracks/CompositionTrackObject.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionGraphicsItem>
#include <algorithm>

namespace vtl {

// --- Bar

VTLClipTriggeredStateView::VTLClipTriggeredStateView(std::shared_ptr<CompositionBaseTriggeredState> state,
                                                     VTLClipTriggeredStripContent& strip)
    : QGraphicsObject(&strip)
    , state_(std::move(state))
    , strip_(strip) {
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    // A bar without a state gets no observations, so nothing moves it on its own.
    if (!state_) return;
    const auto observed = std::static_pointer_cast<ObservableObject>(state_);
    // Both keys lead to the same full layout, because the bar's frame depends on the start and the
    // duration together. The lambda holds a plain this; the observations are members of the bar,
    // so they end with it.
    const auto follow = [this](const KeyValueChange&) { strip_.relayoutStateView(*this); };
    startTime_ = ScopedKeyObservation::observe(observed, "startTime", follow);
    endTime_ = ScopedKeyObservation::observe(observed, "endTime", follow);
}

void VTLClipTriggeredStateView::setRepresentedStateIsSelected(bool selected) {
    // An unchanged flag returns early: barPressed calls this for each bar of the strip, and just
    // the bars whose look changes are repainted.
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void VTLClipTriggeredStateView::setWidth(double width) {
    if (width == width_) return;
    // Must come before width_ changes: boundingRect() is computed from width_, and the scene has
    // to learn of the old rectangle before it is replaced.
    prepareGeometryChange();
    width_ = width;
}

QColor VTLClipTriggeredStateView::barColour() const {
    // Selection wins over the kind's colour. The palette is asked at each call, so a changed
    // highlight colour shows at the next paint.
    if (selected_) return QApplication::palette().color(QPalette::Highlight);
    return state_ && state_->className() == "CompositionAudioTrackMutePhase" ? QColor(35, 109, 238)
                                                                             : QColor(238, 109, 35);
}

void VTLClipTriggeredStateView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const Rect band = triggeredbars::barBand(Rect{0, 0, width_, triggeredbars::barHeightPixels});
    const QRectF r(band.minX(), band.minY(), band.width(), band.height());
    const QColor colour = barColour();
    // A bar whose ends do not fade is filled flat. Otherwise three pieces are painted side by
    // side: for a band from x 0 to 40, a fade over 0 to 6, solid colour over 6 to 34 and a fade
    // over 34 to 40.
    if (!triggeredbars::barEndsFade(Rect{0, 0, width_, triggeredbars::barHeightPixels})) {
        painter->fillRect(r, colour);
        return;
    }
    // The same colour with alpha 0, so that the ends fade in opacity and keep their hue.
    QColor clear = colour;
    clear.setAlpha(0);
    QLinearGradient left(r.left(), 0, r.left() + 6, 0);
    left.setColorAt(0, clear);
    left.setColorAt(1, colour);
    painter->fillRect(QRectF(r.left(), r.top(), 6, r.height()), left);
    // Runs inwards from the right edge, so that stop 0 is the clear outer end here as on the left.
    QLinearGradient right(r.right(), 0, r.right() - 6, 0);
    right.setColorAt(0, clear);
    right.setColorAt(1, colour);
    painter->fillRect(QRectF(r.right() - 6, r.top(), 6, r.height()), right);
    painter->fillRect(r.adjusted(6, 0, -6, 0), colour);
}

void VTLClipTriggeredStateView::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // An ignored press does not make the bar the mouse grabber, so no moves or release of another
    // button reach it.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // The part is settled once, at the press, and holds for the whole drag, even when the bar's
    // width changes under the pointer.
    const triggeredbars::BarPart part = triggeredbars::partAt(
        Rect{0, 0, width_, triggeredbars::barHeightPixels}, Point{event->pos().x(), event->pos().y()});
    // Scene coordinates, because the bar itself moves during the drag and positions within it
    // would shift along.
    strip_.barPressed(*this, part, event->scenePos());
}

void VTLClipTriggeredStateView::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    // Qt sends the double click in place of the second press, so the press is handled here first.
    // It selects the state and may start a drag, which barDoubleClicked ends again.
    mousePressEvent(event);
    strip_.barDoubleClicked(*this);
}

void VTLClipTriggeredStateView::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    strip_.barDragged(event->scenePos());
}

void VTLClipTriggeredStateView::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {
    strip_.barReleased();
}

// Qt also sends UngrabMouse after an ordinary release, so barReleased can run twice for one drag;
// the second call finds no drag and returns.
bool VTLClipTriggeredStateView::sceneEvent(QEvent* event) {
    // A lost grab ends the drag like a release.
    if (event->type() == QEvent::UngrabMouse) strip_.barReleased();
    return QGraphicsObject::sceneEvent(event);
}

void VTLClipTriggeredStateView::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    // The same test as in mousePressEvent, so the cursor tells which part a press here would take
    // hold of.
    const triggeredbars::BarPart part = triggeredbars::partAt(
        Rect{0, 0, width_, triggeredbars::barHeightPixels}, Point{event->pos().x(), event->pos().y()});
    setCursor(part == triggeredbars::BarPart::Middle ? Qt::ArrowCursor : Qt::SizeHorCursor);
}

void VTLClipTriggeredStateView::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    // Accepted even when no menu results, so the click does not go on to the items below the bar.
    event->accept();
    strip_.showBarMenu(*this, event->screenPos());
}

// --- Click marks

VTLMouseClickMarksView::VTLMouseClickMarksView(const CompositionTrackObject& track,
                                               VTLClipTriggeredStripContent& strip)
    : QGraphicsObject(&strip)
    , track_(track)
    , strip_(strip) {
    setObjectName("mouseClickMarks");
    // Without buttons the dots let presses through to the bars they cover.
    setAcceptedMouseButtons(Qt::NoButton);
    // Without this flag the option's exposedRect is the whole bounding rectangle, and paint would
    // build a mark for each click of the strip.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    // Over the bars.
    setZValue(1);
}

void VTLMouseClickMarksView::setSize(QSizeF size) {
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
}

std::vector<QRectF> VTLMouseClickMarksView::markRects(double fromSeconds, double toSeconds) const {
    std::vector<QRectF> rects;
    // No snapshot means no marks. The snapshot stays in a local for as long as the span over its
    // times is read.
    const MetadataSnapshot<MouseClickEntry> clicks = track_.mouseClicks();
    if (!clicks) return rects;
    const std::span<const double> times = clicks->times();
    // Two binary searches, which need the times in ascending order. Both limits are included: for
    // clicks at 1, 2, 3 and 4 seconds, a range from 2 to 3 gives the clicks at 2 and 3.
    const auto first = std::lower_bound(times.begin(), times.end(), fromSeconds);
    // Starting at first keeps last from lying before it, so a reversed range gives an empty result
    // instead of a loop past the end.
    const auto last = std::upper_bound(first, times.end(), toSeconds);
    const QSizeF mark = requiredSize();
    const double pps = strip_.pixelsPerSecond();
    const double movieStart = strip_.movieStart();
    for (auto time = first; time != last; ++time) {
        const Rect frame = triggeredbars::clickMarkFrame(*time, movieStart, pps,
                                                         Size{mark.width(), mark.height()}, size_.height());
        rects.emplace_back(frame.minX(), frame.minY(), frame.width(), frame.height());
    }
    return rects;
}

void VTLMouseClickMarksView::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    const double pps = strip_.pixelsPerSecond();
    // Written this way round so that a scale that is not a number is turned away too; the scale is
    // divided by below.
    if (!(pps > 0)) return;
    const QRectF exposed = option->exposedRect.intersected(boundingRect());
    if (exposed.isEmpty()) return;
    // A dot reaches half its width and 2 points beyond its time.
    const double margin = requiredSize().width();
    // Back from pixels to media time. At 100 pixels per second and a movie start of 2 seconds, an
    // exposed part from x 50 to 150 with the margin of 10 asks for the clicks from 2.4 to 3.6
    // seconds.
    const double from = (exposed.left() - margin) / pps + strip_.movieStart();
    const double to = (exposed.right() + margin) / pps + strip_.movieStart();
    // The view does not save the painter's state between items.
    painter->save();
    // The widened range also finds clicks just outside the strip; their dots are cut at its edge.
    painter->setClipRect(boundingRect());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::white, 0.75));
    painter->setBrush(QColor(113, 162, 227));
    // Half a point inwards on each side keeps the outline, which reaches 0.375 beyond the ellipse,
    // within the mark's frame.
    for (const QRectF& mark : markRects(from, to))
        painter->drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

// --- Strip content

VTLClipTriggeredStripContent::VTLClipTriggeredStripContent(
    const std::shared_ptr<CompositionBaseObject>& object, const ClipViewContext& context,
    VTLClipStatesContainerView& strip)
    : QGraphicsObject(&strip)
    , object_(object)
    , context_(context) {
    setObjectName("triggeredStrip");
    setFlag(QGraphicsItem::ItemHasNoContents);
    // Taken over once here, since sizeChanged reports later changes.
    size_ = strip.boundingRect().size();
    connect(&strip, &VTLClipStatesContainerView::sizeChanged, this, [this](QSizeF size) {
        prepareGeometryChange();
        size_ = size;
        if (clickMarks_) clickMarks_->setSize(size);
        repositionAllStateViews();
    });
    // Without an object nothing is observed and syncStateViews returns at once: the strip stays
    // empty.
    if (object_) {
        const auto observed = std::static_pointer_cast<ObservableObject>(object_);
        statesObservation_ = ScopedKeyObservation::observe(
            observed, "triggeredStates", [this](const KeyValueChange&) { syncStateViews(); });
        // Bars and clicks lie at media times: a trim of the media's start moves them all.
        movieStartObservation_ =
            ScopedKeyObservation::observe(observed, "movieStartTime", [this](const KeyValueChange&) {
                repositionAllStateViews();
                if (clickMarks_) clickMarks_->update();
            });
        const auto* track = dynamic_cast<const CompositionTrackObject*>(object_.get());
        // Both must hold: the object is a track and the strip is the one for event-triggered
        // states. The dots keep a plain reference to the track, which object_ keeps alive.
        if (track && dynamic_cast<VTLClipEventTriggeredStatesContainerView*>(&strip)) {
            clickMarks_ = new VTLMouseClickMarksView(*track, *this);
            clickMarks_->setSize(size_);
        }
    }
    // Makes the bars of the states the object already has.
    syncStateViews();
}

VTLClipTriggeredStripContent::~VTLClipTriggeredStripContent() {
    // Drops a running drag without calling released(), while the object and the bars still exist.
    // The bars are child items and go with the base class.
    drag_.reset();
}

VTLClipTriggeredStripContent* VTLClipTriggeredStripContent::of(VTLClipStatesContainerView* strip) {
    if (!strip) return nullptr;
    for (QGraphicsItem* child : strip->childItems())
        if (auto* content = dynamic_cast<VTLClipTriggeredStripContent*>(child)) return content;
    return nullptr;
}

// Read through the context at each call, so a changed zoom counts at once; 60 stands in when the
// context gives no scale.
double VTLClipTriggeredStripContent::pixelsPerSecond() const {
    return context_.pixelsPerSecond ? context_.pixelsPerSecond() : 60;
}

double VTLClipTriggeredStripContent::movieStart() const {
    // An object that is no media track counts its times from 0.
    const MediaTrackCapability* media = object_ ? object_->asMediaTrack() : nullptr;
    return media ? media->movieStartTime() : 0;
}

void VTLClipTriggeredStripContent::syncStateViews() {
    if (!object_) return;
    const auto& states = object_->triggeredStates();
    // States are matched by address. That is reliable because each bar shares ownership of its
    // state: the address in bars_ cannot be taken by a new state while the bar exists.
    for (auto it = bars_.begin(); it != bars_.end();) {
        const bool kept = std::any_of(states.begin(), states.end(),
                                      [&](const auto& state) { return state.get() == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        // Nothing acts on a removed state: its drag ends first.
        if (drag_ && drag_->state().get() == it->first) barReleased();
        delete it->second;
        it = bars_.erase(it);
    }
    for (const auto& state : states)
        if (!bars_.count(state.get()))
            bars_.emplace(state.get(), new VTLClipTriggeredStateView(state, *this));
    // New bars still stand at x 0 with their default width and get their frames here.
    repositionAllStateViews();
}

void VTLClipTriggeredStripContent::repositionAllStateViews() {
    for (auto& [state, bar] : bars_)
        relayoutStateView(*bar);
}

void VTLClipTriggeredStripContent::relayoutStateView(VTLClipTriggeredStateView& bar) {
    // The state is dereferenced unchecked, so the bar must have one. The frame gives x and width;
    // the y position stays 0.
    const CompositionBaseTriggeredState& state = *bar.representedState();
    const Rect frame =
        triggeredbars::barFrame(state.startTime(), state.duration(), movieStart(), pixelsPerSecond());
    bar.setPos(frame.minX(), 0);
    bar.setWidth(frame.width());
}

VTLClipTriggeredStateView*
VTLClipTriggeredStripContent::viewForState(const CompositionBaseTriggeredState& state) const {
    auto found = bars_.find(&state);
    return found == bars_.end() ? nullptr : found->second;
}

void VTLClipTriggeredStripContent::barPressed(VTLClipTriggeredStateView& bar, triggeredbars::BarPart part,
                                              QPointF scenePosition) {
    // An object outside a container can still have its state selected, but no drag starts, since
    // the drag needs the container.
    CompositionObjectsContainer* container = object_ ? object_->compositionObjectsContainer() : nullptr;
    if (context_.selectTriggeredState) context_.selectTriggeredState(bar.representedState());
    for (auto& [state, each] : bars_)
        each->setRepresentedStateIsSelected(each == &bar);
    // A drag left over from an earlier press is dropped without released().
    drag_.reset();
    if (!container) return;
    // The drag counts in seconds on x and ignores y: at 50 pixels per second, scene x 250 becomes
    // 5. barDragged converts the same way, so the two positions can be compared.
    drag_ =
        std::make_unique<TriggeredStateDrag>(*container, object_, bar.representedState(), part,
                                             GestureEvent{Point{scenePosition.x() / pixelsPerSecond(), 0}});
}

void VTLClipTriggeredStripContent::barDoubleClicked(VTLClipTriggeredStateView& bar) {
    // Mute phases of audio clips have nothing to inspect.
    if (!object_ || object_->isAudioObject() || !context_.showTriggeredStateInspector) return;
    // Ends the drag that this double click's own press began, before the inspector opens over the
    // bar.
    barReleased();
    context_.showTriggeredStateInspector(object_, bar.representedState(), bar.sceneBoundingRect());
}

void VTLClipTriggeredStripContent::showInspectorForState(
    const std::shared_ptr<CompositionBaseTriggeredState>& state) {
    if (!state || !object_ || !context_.showTriggeredStateInspector) return;
    // A state that the object does not hold gets no bar from this, and then nothing opens.
    syncStateViews();
    if (VTLClipTriggeredStateView* bar = viewForState(*state))
        context_.showTriggeredStateInspector(object_, state, bar->sceneBoundingRect());
}

void VTLClipTriggeredStripContent::barDragged(QPointF scenePosition) {
    // The bar follows its state's range on its own.
    if (drag_) drag_->dragged(GestureEvent{Point{scenePosition.x() / pixelsPerSecond(), 0}});
}

void VTLClipTriggeredStripContent::barReleased() {
    if (!drag_) return;
    // Moved out of drag_ before released() runs: if ending the drag changes the states and
    // syncStateViews calls back in here, the second call finds no drag.
    std::unique_ptr<TriggeredStateDrag> drag = std::move(drag_);
    drag->released();
}

std::unique_ptr<QMenu> VTLClipTriggeredStripContent::makeBarMenu(VTLClipTriggeredStateView& bar) {
    if (!object_ || !triggeredbars::offersStretchOverObject(object_->triggeredStates().size()))
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    QAction* stretch = menu->addAction(QString::fromStdString(
        localizedString("SequencerView_StretchOneExistingTriggeredStateAllOverObject")));
    // Weak, because the state or its object may be gone by the time the item is chosen; the action
    // then does nothing.
    std::weak_ptr<CompositionBaseObject> weakObject = object_;
    std::weak_ptr<CompositionBaseTriggeredState> weakState = bar.representedState();
    // The menu is the connection's context, so the connection lasts no longer than the menu.
    QObject::connect(stretch, &QAction::triggered, menu.get(), [weakObject, weakState] {
        const auto object = weakObject.lock();
        const auto state = weakState.lock();
        CompositionObjectsContainer* container = object ? object->compositionObjectsContainer() : nullptr;
        if (container && state) stretchTriggeredStateOverObject(*container, *object, *state);
    });
    return menu;
}

void VTLClipTriggeredStripContent::showBarMenu(VTLClipTriggeredStateView& bar, QPoint screenPosition) {
    // exec() returns after the menu has closed, and the menu is destroyed right after. The bar is
    // not touched again here, as the chosen action may have changed the strip.
    if (std::unique_ptr<QMenu> menu = makeBarMenu(bar)) menu->exec(screenPosition);
}

} // namespace vtl

// The classes' own headers are not named after this file, so their meta-object code is made here.
#include "moc_VTLClipTriggeredStateView.cpp"
#include "moc_VTLClipTriggeredStripContent.cpp"
#include "moc_VTLMouseClickMarksView.cpp"
