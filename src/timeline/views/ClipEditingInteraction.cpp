/*
 * Turns mouse phases and key commands on timeline clips into edits, and shows their progress on
 * the scene. A press creates a gesture object from the host's current context, drag steps feed it,
 * and a release or lost grab ends it; a body drag and a clip edge trim are never started over each
 * other. Drag steps return a preview that is compared with the marks already shown, so only
 * differences touch the scene. A drop that offers an insertion outlives its gesture: the offer and
 * the dragged clips wait until the popover is answered or closed.
 */
#include "timeline/views/ClipEditingInteraction.h"

#include "editing/EditingState.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/ui/Popover.h"
#include "platform/ui/PopoverDelegate.h"
#include "timeline/ClipDetails.h"
#include "timeline/KeyboardEditing.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/TransitionClipRules.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLClipTrimmingView.h"
#include "timeline/views/VTLSequencerInsertPopoverController.h"
#include "timeline/views/VTLSequencerView.h"
#include "timeline/views/VTLSnapIndicatorView.h"
#include "timeline/views/VTLTimeScaleImageButton.h"
#include "timeline/views/VTLTrimPopoverViewController.h"

#include <QGraphicsView>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// Dragged clips draw above every other clip.
constexpr double draggedClipZ = 1000;
constexpr double draggedClipOpacity = 0.5;
// Limits each autoscroll tick on each axis, in scene units: a pointer 7 past the edge scrolls by
// 7, one 50 past it by 20.
constexpr double autoscrollMaximumStep = 20;

// Three passes on the x offset, each out and back: 10 px three times, 6 px twice, 3 px once.
struct ShakePass {
    int repeats;
    double distance;
    double seconds;
};
// The seconds are for one way only, so a repeat takes double: 3 x 0.1 s, then 2 x 0.12 s, then 1 x
// 0.14 s, which makes a whole shake 0.68 s long.
constexpr ShakePass shakePasses[] = {{3, 10, 0.05}, {2, 6, 0.06}, {1, 3, 0.07}};

// Marks a drag step as running for as long as it runs.
class StepScope {
public:
    // Takes hold of the flag only for a Dragged phase. A release that arrives while a step is
    // still running therefore leaves the flag alone, and the outer step clears it when it returns.
    StepScope(bool& running, ClipMousePhase phase)
        : running_(phase == ClipMousePhase::Dragged ? &running : nullptr) {
        if (running_) *running_ = true;
    }
    ~StepScope() {
        if (running_) *running_ = false;
    }
    // A copy would clear the flag in its own destructor while the step is still running.
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    bool* running_;
};

// A translucent band over part of a clip body: where a transition or an insertion would go.
class ClipHintItem final : public QGraphicsObject {
public:
    ClipHintItem(QColor color, QGraphicsItem* parent)
        : QGraphicsObject(parent)
        , color_(color) {
        // The band lies over the clip body, so it must not accept presses, or it would take them
        // from the clip under it.
        setAcceptedMouseButtons(Qt::NoButton);
        setZValue(10);
    }
    void setRect(const QRectF& rect) {
        if (rect == rect_) return;
        // Must come before rect_ changes, because the scene still has to find and repaint the area
        // under the old bounds. It also schedules the repaint, so no update() call follows.
        prepareGeometryChange();
        rect_ = rect;
    }
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->fillRect(rect_, color_);
    }

private:
    QColor color_;
    QRectF rect_;
};

QColor hintColor(ClipEditingInteraction::HintKind kind) {
    switch (kind) {
    case ClipEditingInteraction::HintKind::Transition:
        return QColor(255, 255, 255, 150);
    case ClipEditingInteraction::HintKind::Insertion:
        return QColor(73, 144, 246, 180);
    case ClipEditingInteraction::HintKind::PossibleBeginning:
    case ClipEditingInteraction::HintKind::PossibleEnd:
        return QColor(255, 255, 255, 80);
    }
    return Qt::white;
}

// Passes the popover's own closing on to a callback, so that dismissing the popover counts as an
// answer to the insert offer.
class InsertPopoverDelegate final : public PopoverDelegate {
public:
    explicit InsertPopoverDelegate(std::function<void()> closed)
        : closed_(std::move(closed)) {}
    void popoverDidClose(Popover&) override {
        if (closed_) closed_();
    }

private:
    std::function<void()> closed_;
};

} // namespace

ClipEditingInteraction::ClipEditingInteraction(VTLSequencerView& scene, ClipEditingHost host, QObject* parent)
    : QObject(parent)
    , scene_(scene)
    , host_(std::move(host)) {
    autoscroll_.setInterval(autoscrollIntervalMs);
    connect(&autoscroll_, &QTimer::timeout, this, [this] { autoscrollStep(); });
}

// --- Lost releases

void ClipEditingInteraction::watchForLostRelease() {
    // The filter sits on the application object and sees the events of every object in it, so it
    // is installed once and kept only while a clip drag or trim needs it.
    if (watchingForLostRelease_) return;
    watchingForLostRelease_ = true;
    qApp->installEventFilter(this);
}

void ClipEditingInteraction::stopWatchingForLostRelease() {
    // The filter stays as long as either gesture lives, so callers must reset their own gesture
    // before calling this, or the watch goes on.
    if (!watchingForLostRelease_ || trim_ || drag_) return;
    watchingForLostRelease_ = false;
    qApp->removeEventFilter(this);
}

bool ClipEditingInteraction::eventFilter(QObject* watched, QEvent* event) {
    bool lost = event->type() == QEvent::ApplicationStateChange &&
                QGuiApplication::applicationState() != Qt::ApplicationActive;
    // The type check makes the cast below valid. Losing activation matters only when the widget is
    // the top-level window of a view that shows this scene; other windows and child widgets are
    // passed over.
    if (event->type() == QEvent::WindowDeactivate && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        for (QGraphicsView* view : scene_.views())
            lost = lost || (widget->isWindow() && view->window() == widget);
    }
    // The window no longer sees the pointer: the release will not come, so the gesture ends here,
    // as it stands, as a release would end it.
    if (lost) QTimer::singleShot(0, this, [this] { endGestureAsReleased(); });
    // The filter only watches, so each event goes on to its receiver. The ending itself is queued
    // with a zero timer and runs after this event has been dealt with; it is dropped if this
    // object is gone by then.
    return false;
}

void ClipEditingInteraction::endGestureAsReleased() {
    // Ungrabbing tells the pressed item, which ends its gesture with its own state put back.
    if (QGraphicsItem* grabber = scene_.mouseGrabberItem()) grabber->ungrabMouse();
    // Still set only if the ungrab above did not already end the trim through trimMouse(). The
    // trim is completed with mouseUp(), so what was trimmed so far is kept, and a failure is heard
    // as a beep.
    if (trim_) {
        closeTrimPopover();
        const Status done = trim_->mouseUp();
        trim_.reset();
        if (!done && host_.beep) host_.beep();
    }
    if (drag_) {
        autoscroll_.stop();
        finishDrop(drag_->grabLost());
    }
    stopWatchingForLostRelease();
}

// Ending a live drag here takes marks off the scene, so the scene must outlive this object.
ClipEditingInteraction::~ClipEditingInteraction() {
    windowWillClose();
}

// Where the model puts the clip, whatever place its item is drawn at just now. The result is empty
// without a document or geometry, which glideToModel() takes as a reason to leave the item alone.
Rect ClipEditingInteraction::modelFrame(const CompositionBaseObject& object) const {
    const ClipEditingContext context = host_.context();
    if (!context.container || !context.geometry) return {};
    return SequencerGeometry::clipViewFrame(
        context.geometry->rectForObject(*context.container, object, ClipRectPart::WholeClip));
}

// --- Body

void ClipEditingInteraction::bodyMouse(VTLClipBaseContentView& body, ClipMousePhase phase,
                                       const GestureEvent& pointer) {
    // A drag step that arrives inside another one is dropped, so the gesture does not change under
    // the outer step. Down, Up and GrabLost still get through.
    if (phase == ClipMousePhase::Dragged && draggedStepRunning_) return;
    const StepScope scope(draggedStepRunning_, phase);
    switch (phase) {
    case ClipMousePhase::Down: {
        const ClipEditingContext context = host_.context();
        if (!context.container || trim_) return;
        // The second press of a double click never starts a drag. It first ends a drag that is
        // still open, then shows the details if the clip's rules allow it.
        if (pointer.clickCount >= 2) {
            if (drag_) finishDrop(drag_->grabLost());
            if (host_.showClipDetails && clipShowsDetailsOnDoubleClick(*body.sharedObject()))
                host_.showClipDetails(body.sharedObject());
            return;
        }
        // A drag left open by a press whose end never came is finished as a lost grab. Replacing
        // it directly would leave its clips dimmed and raised and its marks on the scene.
        if (drag_) finishDrop(drag_->grabLost());
        drag_ = std::make_unique<ClipDragGesture>(context);
        pressedBody_ = &body;
        lastPointer_ = pointer;
        // When the gesture refuses the press, drag_ is emptied again, and the Dragged and Up
        // phases that follow return at once.
        if (!drag_->mouseDown(body.sharedObject(), pointer))
            drag_.reset();
        else
            watchForLostRelease();
        return;
    }
    case ClipMousePhase::Dragged: {
        if (!drag_) return;
        lastPointer_ = pointer;
        body.cancelPendingMenuShowing();
        if (VTLTimeScaleImageButton* button = body.contextMenuButton()) button->fadeOut();
        // No preview means this step has nothing to show, and then the autoscroll timer is left as
        // it is too.
        if (auto preview = drag_->mouseDragged(pointer)) {
            applyPreview(*preview);
            const Rect visible = host_.visibleRect ? host_.visibleRect() : Rect();
            // Scrolling starts once the pointer leaves the visible part. From then on the timer
            // drives it, so it continues while the pointer rests outside; coming back inside stops
            // it.
            if (!visible.isEmpty() && !visible.containsPoint(pointer.location)) {
                if (!autoscroll_.isActive()) autoscroll_.start();
            } else {
                autoscroll_.stop();
            }
        }
        return;
    }
    case ClipMousePhase::Up:
    case ClipMousePhase::GrabLost: {
        if (!drag_) return;
        autoscroll_.stop();
        const ClipDropResult result =
            phase == ClipMousePhase::Up ? drag_->mouseUp(pointer) : drag_->grabLost();
        finishDrop(result);
        return;
    }
    }
}

void ClipEditingInteraction::applyPreview(const ClipDragPreview& preview) {
    // Runs on the first preview of a drag only, so a plain click never dims a clip. The height is
    // added to the item's own z rather than set, which keeps the dragged clips in order among
    // themselves and lets clearDragMarks() subtract it again: 3 becomes 1003, then 3.
    if (draggedShown_.empty()) {
        draggedShown_ = drag_->draggedClips();
        for (const auto& object : draggedShown_) {
            if (VTLClipBaseView* item = scene_.clipItem(*object)) {
                item->setOpacity(draggedClipOpacity);
                item->setZValue(item->zValue() + draggedClipZ);
            }
        }
    }
    // Placed without animation, so the clips keep up with the pointer.
    for (const DraggedClipPreview& clip : preview.clips)
        if (VTLClipBaseView* item = scene_.clipItem(*clip.object))
            item->setFrame(clip.frame, Animation::None);
    syncFlags(preview.objectsInTheWay, preview.snapObjects);
    syncSnapLines(preview.snapXPositions);

    const ClipEditingContext context = host_.context();
    const double pps = context.geometry ? context.geometry->pixelsPerSecond() : initialPixelsPerSecond;
    // Collects the full set of hints this preview wants; syncHints() then removes, adds or resizes
    // to match. The key is clip and kind together, so one clip can carry several kinds at once.
    std::map<HintKey, Rect> hints;
    // Hint frames are measured in the content view's own coordinates, since the hints become its
    // children. A clip without an item or content view yields nothing and gets no hint.
    const auto boundsOf = [&](const CompositionBaseObject& object) -> std::optional<Rect> {
        VTLClipBaseView* item = scene_.clipItemAsIs(object);
        if (!item || !item->contentView()) return std::nullopt;
        const QRectF bounds = item->contentView()->boundingRect();
        return Rect{bounds.x(), bounds.y(), bounds.width(), bounds.height()};
    };
    for (const DraggedClipPreview& clip : preview.clips)
        if (clip.showsTransitionHint)
            if (const auto bounds = boundsOf(*clip.object))
                hints[{clip.object.get(), HintKind::Transition}] =
                    transitionHintFrame(*bounds, clip.hintFromSeconds, clip.hintToSeconds, pps);
    if (preview.insertionTarget)
        if (const auto bounds = boundsOf(*preview.insertionTarget))
            hints[{preview.insertionTarget.get(), HintKind::Insertion}] =
                insertionHintFrame(*bounds, preview.insertionAtSeconds, pps);
    for (const auto& object : preview.possibleTransitionsBeginning)
        if (const auto bounds = boundsOf(*object))
            hints[{object.get(), HintKind::PossibleBeginning}] = possibleTransitionHintFrame(*bounds, true);
    for (const auto& object : preview.possibleTransitionsEnd)
        if (const auto bounds = boundsOf(*object))
            hints[{object.get(), HintKind::PossibleEnd}] = possibleTransitionHintFrame(*bounds, false);
    syncHints(hints);
}

void ClipEditingInteraction::syncHints(const std::map<HintKey, Rect>& wanted) {
    for (auto it = hints_.begin(); it != hints_.end();) {
        // A hint is a child of a clip's content view and is destroyed with it, which leaves a null
        // pointer here. Such an entry is erased even if still wanted, and the loop below makes it
        // anew.
        if (wanted.count(it->first) && it->second) {
            ++it;
            continue;
        }
        delete it->second.data();
        it = hints_.erase(it);
    }
    for (const auto& [key, frame] : wanted) {
        QPointer<QGraphicsObject>& hint = hints_[key];
        if (!hint) {
            VTLClipBaseView* item = scene_.clipItemAsIs(*key.first);
            // Leaves the entry just made in hints_ with a null pointer; showsHint() counts it as
            // not shown and the next sync erases it.
            if (!item || !item->contentView()) continue;
            hint = new ClipHintItem(hintColor(key.second), item->contentView());
        }
        static_cast<ClipHintItem*>(hint.data())
            ->setRect(QRectF(frame.minX(), frame.minY(), frame.width(), frame.height()));
    }
}

bool ClipEditingInteraction::showsHint(const CompositionBaseObject& object, HintKind kind) const {
    const auto found = hints_.find({&object, kind});
    return found != hints_.end() && found->second;
}

void ClipEditingInteraction::syncFlags(const ObjectList& inTheWay, const ObjectList& snapTargets) {
    const ClipEditingContext context = host_.context();
    std::set<const CompositionBaseObject*> way;
    for (const auto& object : inTheWay)
        way.insert(object.get());
    std::set<const CompositionBaseObject*> snap;
    // Being in the way wins over being a snap target. With A and B in the way and B and C as snap
    // targets, the sets become {A, B} and {C}, so B carries one flag, not two.
    for (const auto& object : snapTargets)
        if (!way.count(object.get())) snap.insert(object.get());
    const auto itemOf = [&](const CompositionBaseObject* object) { return scene_.clipItemAsIs(*object); };
    // Old flags are taken off before new ones are set, and clips whose state did not change are
    // not touched. Empty lists therefore clear everything.
    for (const auto* object : inTheWay_)
        if (!way.count(object))
            if (auto* item = itemOf(object)) item->setObjectIsInTheWay(false);
    for (const auto* object : snapTargets_)
        if (!snap.count(object))
            if (auto* item = itemOf(object)) item->setObjectWouldSnapTo(false);
    for (const auto* object : way)
        if (!inTheWay_.count(object))
            if (auto* item = itemOf(object)) item->setObjectIsInTheWay(true);
    for (const auto* object : snap)
        if (!snapTargets_.count(object))
            if (auto* item = itemOf(object)) item->setObjectWouldSnapTo(true);
    inTheWay_ = std::move(way);
    snapTargets_ = std::move(snap);
}

void ClipEditingInteraction::syncSnapLines(const std::set<int>& xs) {
    for (auto it = snapLines_.begin(); it != snapLines_.end();) {
        if (xs.count(it->first)) {
            ++it;
            continue;
        }
        VTLSnapIndicatorView* line = it->second;
        // The line leaves the map before its fade begins. If the same x is wanted again meanwhile,
        // a fresh line is made, while the old one fades on and deletes itself at the end.
        it = snapLines_.erase(it);
        auto* fade = new QPropertyAnimation(line, "opacity", line);
        // Without a start value the fade begins at the line's present opacity, so a line removed
        // halfway through fading in does not jump to full strength first.
        fade->setDuration(snapLineFadeMs);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, line, &QObject::deleteLater);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    const double height = std::max(scene_.sceneRect().height(), 1.0);
    for (const int x : xs) {
        if (snapLines_.count(x)) continue;
        auto* line = new VTLSnapIndicatorView(height);
        line->setModelX(x);
        line->setPos(x, 0);
        line->setZValue(draggedClipZ * 2);
        line->setOpacity(0);
        scene_.addItem(line);
        auto* fade = new QPropertyAnimation(line, "opacity", line);
        fade->setDuration(snapLineFadeMs);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        snapLines_[x] = line;
    }
}

// Undoes what applyPreview() put on the scene except the clips' positions, which finishDrop()
// settles through glideToModel(). It works from draggedShown_, and emptying that list lets the
// next drag dim its clips afresh.
void ClipEditingInteraction::clearDragMarks() {
    syncFlags({}, {});
    syncSnapLines({});
    syncHints({});
    for (const auto& object : draggedShown_) {
        if (VTLClipBaseView* item = scene_.clipItemAsIs(*object)) {
            item->setOpacity(1.0);
            item->setZValue(item->zValue() - draggedClipZ);
        }
    }
    draggedShown_.clear();
}

void ClipEditingInteraction::glideToModel(const ObjectList& objects, bool animated) {
    for (const auto& object : objects) {
        VTLClipBaseView* item = scene_.clipItemAsIs(*object);
        const Rect frame = modelFrame(*object);
        if (!item || frame.isEmpty()) continue;
        item->setFrame(frame, animated ? Animation::Animated : Animation::None);
    }
}

void ClipEditingInteraction::finishDrop(const ClipDropResult& result) {
    clearDragMarks();
    // Copied before pressedBody_ is cleared, since an insert offer needs the body to place its
    // popover. It is null if the view was destroyed in the meantime.
    QPointer<VTLClipBaseContentView> body = pressedBody_;
    // Reset before stopWatchingForLostRelease(), which keeps the event filter for as long as drag_
    // is set.
    drag_.reset();
    pressedBody_.clear();
    stopWatchingForLostRelease();
    switch (result.outcome) {
    case ClipMouseUp::Nothing:
    case ClipMouseUp::Click:
        return;
    case ClipMouseUp::Moved:
        glideToModel(result.draggedClips, false);
        return;
    case ClipMouseUp::Refused:
        // Only a refusal that comes with an error beeps; one without it just sends the clips
        // gliding back.
        if (!result.error.empty() && host_.beep) host_.beep();
        glideToModel(result.draggedClips, true);
        return;
    case ClipMouseUp::InsertOffered:
        // The clips stay where they were dropped until the popover is answered. If the pressed
        // body is gone there is nothing to anchor a popover to, and the drop ends like a refusal.
        if (result.offer && body) {
            insertDragged_ = result.draggedClips;
            showInsertPopover(*result.offer, *body);
        } else {
            glideToModel(result.draggedClips, true);
        }
        return;
    }
}

void ClipEditingInteraction::autoscrollStep() {
    // The timer also stops itself here, in case the drag ended or cannot scroll.
    if (!drag_ || !drag_->isDragging() || !host_.visibleRect || !host_.scrollTo) return autoscroll_.stop();
    const Rect visible = host_.visibleRect();
    const Point p = lastPointer_.location;
    // Signed distance beyond the nearer edge, capped. With 100 to 500 visible, 530 gives 20, 507
    // gives 7, 95 gives -5 and 300 gives 0.
    const auto overshoot = [](double value, double low, double high) {
        if (value < low) return std::max(value - low, -autoscrollMaximumStep);
        if (value > high) return std::min(value - high, autoscrollMaximumStep);
        return 0.0;
    };
    const double dx = overshoot(p.x, visible.minX(), visible.maxX());
    const double dy = overshoot(p.y, visible.minY(), visible.maxY());
    if (dx == 0 && dy == 0) return autoscroll_.stop();
    host_.scrollTo(Point{visible.minX() + dx, visible.minY() + dy});
    // Read again because the host may scroll less than asked, for example at the end of the
    // timeline. If 20 was asked and 8 happened, the pointer must move by 8.
    const Rect after = host_.visibleRect();
    // The pointer stays where it is on the screen, so over the timeline it moved with the scroll.
    lastPointer_.location.x += after.minX() - visible.minX();
    lastPointer_.location.y += after.minY() - visible.minY();
    // Nothing moved, so the edge is reached and further ticks would do nothing.
    if (after.origin == visible.origin) return autoscroll_.stop();
    // The mouse sends no event while it rests, so the drag step is made here with the shifted
    // point; otherwise the clips would stay behind as the timeline scrolls.
    if (auto preview = drag_->mouseDragged(lastPointer_)) applyPreview(*preview);
}

// --- Insert popover

void ClipEditingInteraction::showInsertPopover(const InsertOffer& offer, VTLClipBaseContentView& body) {
    closeInsertPopover();
    insertOffer_ = offer;
    auto* content = new VTLSequencerInsertPopoverController(
        {[this] { insertFromPopover(InsertVariant::WithTransitions); },
         [this] { insertFromPopover(InsertVariant::WithoutTransitions); },
         [this] { cancelInsertFromPopover(); }});
    insertPopover_ = Popover::create();
    insertPopover_->setContentView(content);
    insertPopover_->setBehavior(PopoverBehavior::Semitransient);
    // The popover is given a plain pointer, so insertDelegate_ holds the delegate for as long as
    // the popover may call it.
    auto delegate = std::make_shared<InsertPopoverDelegate>([this] { cancelInsertFromPopover(); });
    insertDelegate_ = delegate;
    insertPopover_->setDelegate(delegate.get());
    // A 10 px wide rectangle over the middle of the dragged clip's body.
    const QRectF bounds = body.mapRectToScene(body.boundingRect());
    const Rect anchorRect{bounds.center().x() - 5, bounds.top(), 10, bounds.height()};
    if (host_.popoverAnchor) {
        auto [view, rect] = host_.popoverAnchor(anchorRect);
        if (view) insertPopover_->showRelativeToRect(rect, view, RectEdge::MaxY);
    }
}

VTLSequencerInsertPopoverController* ClipEditingInteraction::insertPopoverController() const {
    return insertPopover_ ? qobject_cast<VTLSequencerInsertPopoverController*>(insertPopover_->contentView())
                          : nullptr;
}

void ClipEditingInteraction::insertFromPopover(InsertVariant variant) {
    if (!insertOffer_) return;
    // Copied because cancelInsertFromPopover() empties the member.
    const InsertOffer offer = *insertOffer_;
    const ClipEditingContext context = host_.context();
    if (context.container) {
        const Status done = InsertInto(context).insert(offer, variant);
        if (!done) {
            if (host_.beep) host_.beep();
            if (host_.showMessage) {
                const Rect frame = modelFrame(*offer.target);
                host_.showMessage(done.error(), Point{frame.midX(), frame.midY()});
            }
        }
    }
    // Shared by success and failure: it drops the offer, closes the popover and glides the dragged
    // clips to wherever the model now has them, their new place or their old one.
    cancelInsertFromPopover();
}

void ClipEditingInteraction::cancelInsertFromPopover() {
    // Reached from the cancel button, after an insertion and from the popover's own closing. The
    // offer is cleared first, so a second call during the closing returns here.
    if (!insertOffer_) return;
    insertOffer_.reset();
    const ObjectList dragged = std::move(insertDragged_);
    insertDragged_.clear();
    glideToModel(dragged, true);
    closeInsertPopover();
}

void ClipEditingInteraction::closeInsertPopover() {
    if (!insertPopover_) return;
    // Moved out of the member first, so a call that comes back during close() finds no popover.
    // The delegate is taken off as well, which keeps a close made here from being reported as a
    // cancellation.
    auto popover = std::move(insertPopover_);
    insertPopover_.reset();
    popover->setDelegate(nullptr);
    popover->close();
    insertDelegate_.reset();
}

// --- Trim

void ClipEditingInteraction::trimMouse(VTLClipBaseContentView& body, bool beginning, ClipMousePhase phase,
                                       const GestureEvent& pointer) {
    if (phase == ClipMousePhase::Dragged && draggedStepRunning_) return;
    const StepScope scope(draggedStepRunning_, phase);
    // Transitions have a gesture of their own. The branch comes after the step guard, so nested
    // drag steps are dropped for them too.
    if (body.object() && body.object()->isTransition())
        return transitionTrimMouse(body, beginning, phase, pointer);
    switch (phase) {
    case ClipMousePhase::Down: {
        const ClipEditingContext context = host_.context();
        if (!context.container || drag_) return;
        trim_ = std::make_unique<TrimGesture>(context);
        if (!trim_->mouseDown(body.sharedObject(), beginning ? TrimEdge::Beginning : TrimEdge::End, pointer))
            trim_.reset();
        else
            watchForLostRelease();
        return;
    }
    case ClipMousePhase::Dragged: {
        if (!trim_) return;
        const auto step = trim_->mouseDragged(pointer);
        if (!step) return;
        if (host_.hideAllMenus) host_.hideAllMenus();
        body.cancelPendingMenuShowing();
        if (step->openPopover) {
            closeTrimPopover();
            trimPopover_ = Popover::create();
            // Shown mid-drag: a window that took the pointer would take the drag's release.
            trimPopover_->setInput(PopoverInput::None);
            trimPopover_->setContentView(new VTLTrimPopoverViewController);
            VTLClipTrimmingView* handle = beginning ? body.beginningTrimView() : body.endTrimView();
            const QRectF handleRect = handle ? handle->mapRectToScene(handle->boundingRect())
                                             : body.mapRectToScene(body.boundingRect());
            // The popover sits on the outer side of the dragged edge: left of the beginning
            // handle, right of the end handle. The anchor is a point in width, and without a
            // handle the body's edge serves instead.
            const double x = beginning ? handleRect.left() : handleRect.right();
            if (host_.popoverAnchor) {
                auto [view, rect] = host_.popoverAnchor(Rect{x, handleRect.top(), 0, 0});
                if (view)
                    trimPopover_->showRelativeToRect(rect, view, beginning ? RectEdge::MinX : RectEdge::MaxX);
            }
        }
        // Set after the popover may have been made, so a new one has its duration from its first
        // step. Without a popover there is no controller and the value is skipped.
        if (auto* controller = trimPopoverController()) controller->setDuration(step->durationSeconds);
        return;
    }
    case ClipMousePhase::Up:
    case ClipMousePhase::GrabLost: {
        if (!trim_) return;
        // A lost grab ends a trim just as a release does, through mouseUp(), so it is not rolled
        // back. Only windowWillClose() cancels one.
        closeTrimPopover();
        body.resizeTrimViews();
        const Status done = trim_->mouseUp();
        trim_.reset();
        stopWatchingForLostRelease();
        if (!done && host_.beep) host_.beep();
        return;
    }
    }
}

void ClipEditingInteraction::transitionTrimMouse(VTLClipBaseContentView& body, bool beginning,
                                                 ClipMousePhase phase, const GestureEvent& pointer) {
    switch (phase) {
    case ClipMousePhase::Down: {
        const ClipEditingContext context = host_.context();
        if (!context.container || drag_ || trim_) return;
        transitionTrim_ = std::make_unique<TransitionTrimGesture>(context);
        if (!transitionTrim_->mouseDown(body.sharedObject(), beginning, pointer)) transitionTrim_.reset();
        return;
    }
    case ClipMousePhase::Dragged:
        if (!transitionTrim_ || !transitionTrim_->mouseDragged(pointer)) return;
        if (host_.hideAllMenus) host_.hideAllMenus();
        body.cancelPendingMenuShowing();
        body.resizeTrimViews();
        body.update();
        return;
    case ClipMousePhase::Up:
    case ClipMousePhase::GrabLost: {
        if (!transitionTrim_) return;
        const Status done = transitionTrim_->mouseUp();
        transitionTrim_.reset();
        // Done after mouseUp(), successful or not, so handles and body are drawn from the state it
        // left.
        body.resizeTrimViews();
        body.update();
        if (!done && host_.beep) host_.beep();
        return;
    }
    }
}

VTLTrimPopoverViewController* ClipEditingInteraction::trimPopoverController() const {
    return trimPopover_ ? qobject_cast<VTLTrimPopoverViewController*>(trimPopover_->contentView()) : nullptr;
}

void ClipEditingInteraction::closeTrimPopover() {
    if (!trimPopover_) return;
    auto popover = std::move(trimPopover_);
    trimPopover_.reset();
    popover->close();
}

// --- Keys

bool ClipEditingInteraction::moveLeft() {
    const ClipEditingContext context = host_.context();
    return context.container && KeyboardEditing(context).moveLeft();
}

bool ClipEditingInteraction::moveRight() {
    const ClipEditingContext context = host_.context();
    return context.container && KeyboardEditing(context).moveRight();
}

// Returns whether the clips moved. When they did not, the objects named in the result shake as an
// answer to the key.
bool ClipEditingInteraction::moveByTrack(int32_t delta) {
    const ClipEditingContext context = host_.context();
    if (!context.container) return false;
    const TrackMove move = KeyboardEditing(context).moveSelectedObjectsByTrackDelta(delta);
    if (!move.moved) shake(move.shake);
    return move.moved;
}

bool ClipEditingInteraction::deleteBackward() {
    const ClipEditingContext context = host_.context();
    return context.container && KeyboardEditing(context).deleteBackward();
}

void ClipEditingInteraction::shake(const ObjectList& objects) {
    for (const auto& object : objects) {
        VTLClipBaseView* item = scene_.clipItem(*object);
        // A clip still shaking is skipped: its position now is mid-swing, and taking that as the
        // base would leave the clip off its place.
        if (!item || isShaking(*object)) continue;
        auto* group = new QSequentialAnimationGroup(item);
        const QPointF base = item->pos();
        for (const ShakePass& pass : shakePasses) {
            auto* animation = new QVariantAnimation(group);
            // Each repeat goes out and back (auto-reversing), so it lasts two passes' time.
            animation->setDuration(int(std::lround(pass.seconds * 2000)));
            animation->setLoopCount(pass.repeats);
            animation->setStartValue(0.0);
            // The halfway key makes one loop swing out and back, 0 to 10 to 0 in the first pass,
            // so each loop starts and ends at the base.
            animation->setKeyValueAt(0.5, pass.distance);
            animation->setEndValue(0.0);
            animation->setEasingCurve(QEasingCurve::InOutQuad);
            QPointer<VTLClipBaseView> target = item;
            connect(animation, &QVariantAnimation::valueChanged, item, [target, base](const QVariant& value) {
                if (target) target->setPos(base.x() + value.toDouble(), base.y());
            });
            group->addAnimation(animation);
        }
        QPointer<VTLClipBaseView> target = item;
        connect(group, &QAbstractAnimation::finished, item, [target, base] {
            if (target) target->setPos(base);
        });
        shakes_[object.get()] = group;
        group->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Ended shakes are not taken out of shakes_, so finding an entry is not enough; the animation must
// also be running.
bool ClipEditingInteraction::isShaking(const CompositionBaseObject& object) const {
    const auto found = shakes_.find(&object);
    return found != shakes_.end() && found->second && found->second->state() == QAbstractAnimation::Running;
}

// Cancels gestures instead of completing them, so nothing is dropped or trimmed by closing. Each
// part checks for its gesture or popover first, so the destructor can run this again after the
// window has closed.
void ClipEditingInteraction::windowWillClose() {
    autoscroll_.stop();
    if (drag_) {
        drag_->cancel();
        clearDragMarks();
        drag_.reset();
    }
    if (trim_) {
        trim_->cancel();
        trim_.reset();
    }
    if (transitionTrim_) {
        transitionTrim_->cancel();
        transitionTrim_.reset();
    }
    closeTrimPopover();
    stopWatchingForLostRelease();
    // Cleared before the popover closes, so no clip glides while the window goes away.
    insertOffer_.reset();
    insertDragged_.clear();
    closeInsertPopover();
}

} // namespace vtl
