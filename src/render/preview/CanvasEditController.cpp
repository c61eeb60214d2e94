/*
 * Turns presses, drags, arrow keys and pinches on the preview canvas into edits of the selected
 * objects, and yields the handle marks, snapping lines and menu entries that go with them. A press
 * looks for a helper line, then a handle, then an object, and otherwise starts a selection band or
 * a new helper line; it snapshots the selection into records_. Drag steps compute geometry from
 * those snapshots, snap it to candidate lines and write it inside one transaction, opened by the
 * first step and committed on release. Typed text has a transaction of its own. Pointer positions
 * are converted to canvas coordinates on entry.
 */
#include "render/preview/CanvasEditController.h"

#include "model/CompositionObjectsContainerTrack.h"
#include "model/CompositionRectangularState.h"
#include "model/ShownName.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTextObject.h"
#include "platform/foundation/CornerResize.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vtl {

namespace {

// The corner a resize handle drags; none for the other handles.
std::optional<RectCorner> cornerOfHandle(CanvasHandle handle) {
    // Canvas y grows upward, so the lower handles are the MinY corners. Rotate, the two centre
    // kinds and None have no corner, and resizeOrRotate gives up on a handle without one.
    switch (handle) {
    case CanvasHandle::LowerLeft:
        return RectCorner::MinXMinY;
    case CanvasHandle::LowerRight:
        return RectCorner::MaxXMinY;
    case CanvasHandle::UpperRight:
        return RectCorner::MaxXMaxY;
    case CanvasHandle::UpperLeft:
        return RectCorner::MinXMaxY;
    default:
        return std::nullopt;
    }
}

Point pointPlus(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
Point pointMinus(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}

// A scaling that cannot divide: the view has not been placed yet.
float usableScaling(float scaling) {
    // The comparison is false for NaN as well as for zero and negatives, and isfinite removes
    // infinity. With the fallback of 1 a view unit equals a canvas unit.
    return scaling > 0 && std::isfinite(scaling) ? scaling : 1.0f;
}

Point applyOptional(const std::optional<AffineTransform>& transform, Point p) {
    return transform ? transform->apply(p) : p;
}

// The points may come in either order, so a band can be pulled in any direction: (10, 40) and (4,
// 50) give origin (4, 40) and size 6 by 10.
Rect rectEnclosingPoints(Point a, Point b) {
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

// Compares addresses, so an equal copy of an object does not count as contained.
bool containsObject(const ObjectList& list, const CompositionBaseObject* object) {
    return std::any_of(list.begin(), list.end(), [&](const auto& o) { return o.get() == object; });
}

bool drawsInPreview(const CompositionBaseObject& object) {
    const VisualCapability* visual = object.asVisual();
    return visual && visual->drawsInPreviewView();
}

bool isTransition(const CompositionBaseObject& object) {
    return object.asTransition() != nullptr;
}

} // namespace

CanvasEditController::CanvasEditController(EditingState& state)
    : state_(state) {}

// Calls endGesture and not cancelDrag, so a helper line still held does not fire
// helperLinesChanged_ while the controller is being destroyed.
CanvasEditController::~CanvasEditController() {
    // A drag still held when the canvas goes keeps what it did, as a release would; so does a text
    // edit.
    endGesture();
    endTextEdit();
}

void CanvasEditController::setObjectsContainer(
    const std::shared_ptr<CompositionObjectsContainer>& container) {
    // Setting the same container again must not disturb a running drag or text edit.
    if (container == container_) return;
    // Both transactions were opened on the old container, so they are committed while container_
    // still holds it. The records and candidates go afterwards because they refer to objects of
    // that container.
    if (pressed_) cancelDrag();
    endTextEdit();
    container_ = container;
    records_.clear();
    xCandidates_.clear();
    yCandidates_.clear();
    invalidateAllEdges();
}

// Inverse of viewPointFromCanvasPoint. With an offset of 20 and a scaling of 0.5, view x 120 is
// canvas x (120 - 20) / 0.5 = 200, and 200 * 0.5 + 20 leads back to 120.
Point CanvasEditController::canvasPointFromViewPoint(Point viewPoint) const {
    return {(viewPoint.x - placement_.offsetX) / usableScaling(placement_.displayScalingX),
            (viewPoint.y - placement_.offsetY) / usableScaling(placement_.displayScalingY)};
}

Point CanvasEditController::viewPointFromCanvasPoint(Point canvasPoint) const {
    return {canvasPoint.x * usableScaling(placement_.displayScalingX) + placement_.offsetX,
            canvasPoint.y * usableScaling(placement_.displayScalingY) + placement_.offsetY};
}

// Five view units expressed in canvas units, so the pull feels the same at each zoom: at a scaling
// of 0.5 it reaches 10 canvas units. The x scaling serves both axes.
double CanvasEditController::snapTolerance() const {
    return 5.0 / usableScaling(placement_.displayScalingX);
}

// The effect modes need an effect name to read and write. Without one the mode falls back to
// Objects, and the fallback is stored in mode_, so a name set later does not bring the earlier
// mode back.
CanvasDragMode CanvasEditController::effectiveMode() {
    if (mode_ != CanvasDragMode::Objects && effectName_.empty()) mode_ = CanvasDragMode::Objects;
    return mode_;
}

// An object without a track counts as unlocked.
bool CanvasEditController::isOnLockedTrack(const CompositionBaseObject& object) {
    const auto& track = object.containerTrack();
    return track && track->trackLocked();
}

// Keeps the container's order, which callers walk backwards to meet the topmost object first. Both
// ends are inclusive and widened by slack: with a slack of 0.1 an object spanning 2 to 5 is still
// present at 5.05. With no slack, two objects meeting at exactly 5 are both present at 5.
ObjectList CanvasEditController::objectsPresentAt(double time, double slack, Transitions transitions) const {
    ObjectList present;
    if (!container_) return present;
    const ObjectList& all = transitions == Transitions::Include ? container_->transitionsAndObjects()
                                                                : container_->cachedOnlyObjects();
    for (const auto& object : all) {
        if (object && object->snapStartTime() <= time + slack && object->snapEndTime() >= time - slack)
            present.push_back(object);
    }
    return present;
}

// The rectangle as displayed, for objects whose rect and scaling are held apart. The origin stays
// and the size is multiplied: 100 by 50 with an x scaling of 2 becomes 200 by 50. Hit tests and
// handle marks both start from it, so they must keep using the same rectangle.
Rect CanvasEditController::handleRect(const CompositionRectangularObject& object, double time) const {
    Rect r = object.rectForTime(time);
    if (object.wantsRectSetInsteadOfScaling()) {
        r.size.width *= object.xScalingFactorForTime(time);
        r.size.height *= object.yScalingFactorForTime(time);
    }
    return r;
}

bool CanvasEditController::hitHandle(const Rect& box, Point c) const {
    return box.containsPoint(c);
}

// The point that has to stay in place while the given handle is dragged: the diagonally opposite
// corner, or the centre for the kinds without a corner. resizeOrRotate passes Center here to
// resize around the middle.
Point CanvasEditController::oppositePointForHandle(CanvasHandle handle, const Rect& r) {
    switch (handle) {
    case CanvasHandle::LowerLeft:
        return {r.maxX(), r.maxY()};
    case CanvasHandle::LowerRight:
        return {r.minX(), r.maxY()};
    case CanvasHandle::UpperRight:
        return {r.minX(), r.minY()};
    case CanvasHandle::UpperLeft:
        return {r.maxX(), r.minY()};
    case CanvasHandle::EffectCenter:
    case CanvasHandle::Center:
    case CanvasHandle::Rotate:
        return r.center();
    case CanvasHandle::None:
        break;
    }
    return {};
}

// --- Pointer

void CanvasEditController::mouseDown(Point viewPoint, CanvasModifiers modifiers) {
    // A press without a release first (a lost grab) ends the earlier drag.
    if (pressed_) cancelDrag();
    pressed_ = true;
    // snapDeltaForDraggingObjects subtracts this offset from the pointer movement, so one left
    // over from the previous drag would shift the first step of this one.
    currentDragSnapOffset_ = {};
    clickedHandle_ = CanvasHandle::None;
    clickedHandleObject_.reset();
    const Point c = canvasPointFromViewPoint(viewPoint);
    mouseDownPoint_ = lastMouseDraggedPoint_ = c;

    // Helper lines win over handles and objects, and they can be dragged with no container set.
    // The x lines are tried first, so where two lines cross the x line is taken.
    if (auto index = guideAtPosition(c.x, helperX_)) {
        draggingGuide_ = index;
        draggingGuideIsVertical_ = false;
        return;
    }
    if (auto index = guideAtPosition(c.y, helperY_)) {
        draggingGuide_ = index;
        draggingGuideIsVertical_ = true;
        return;
    }
    if (!container_) return;
    pressHelperLineOrObject(c, modifiers);
}

// Decides what the press has hit and adjusts the selection to it. Returning early means a helper
// line is being dragged; the other ways out end with a fresh snapshot of the selection, which
// therefore has to be settled by then.
void CanvasEditController::pressHelperLineOrObject(Point c, CanvasModifiers modifiers) {
    const double t = state_.currentTime();
    ObjectList sel;
    // A selected object away from the current time shows no handles here, so it is left out of sel
    // while it stays in the selection itself.
    for (const auto& object : state_.selectedObjects()) {
        if (object && object->snapStartTime() <= t + presenceSlackSeconds &&
            object->snapEndTime() >= t - presenceSlackSeconds)
            sel.push_back(object);
    }
    const ObjectList objs = objectsPresentAt(t, presenceSlackSeconds, Transitions::Include);
    const CanvasDragMode mode = effectiveMode();
    // Dividing by the scaling keeps the grab area the same size on screen at each zoom level.
    const double halfW = handleHitHalfSize / usableScaling(placement_.displayScalingX);
    const double halfH = handleHitHalfSize / usableScaling(placement_.displayScalingY);
    auto boxAround = [&](Point p) { return Rect(p.x - halfW, p.y - halfH, 2 * halfW, 2 * halfH); };

    // Handles of the selection, the last drawn first.
    for (auto it = sel.rbegin(); it != sel.rend() && clickedHandle_ == CanvasHandle::None; ++it) {
        auto object = std::dynamic_pointer_cast<CompositionRectangularObject>(*it);
        if (!object || !object->needsToDrawAtTime(t)) continue;
        Rect r;
        if (mode == CanvasDragMode::EffectMask) {
            const Rect mask = object->normalizedMaskEffect(effectName_, t);
            const Rect objectRect = object->rectForTime(t);
            // Despite the name, the mask is not in fractions of the object: its origin is added
            // straight to the object's. A mask at (10, 20) in an object at (100, 200) lies at
            // (110, 220), with its size unchanged.
            r = Rect(objectRect.origin.x + mask.origin.x, objectRect.origin.y + mask.origin.y,
                     mask.size.width, mask.size.height);
        } else {
            r = handleRect(*object, t);
        }
        const auto transform = object->handleTransformAtTime(t, r);
        std::vector<std::pair<CanvasHandle, Point>> handles;
        // The list is searched in order and the first hit wins, so the effect centre goes in ahead
        // of the corners and stays reachable when it lies on top of one.
        if (mode == CanvasDragMode::EffectCenter)
            handles.emplace_back(CanvasHandle::EffectCenter,
                                 pointPlus(r.origin, object->normalizedCenterForEffect(effectName_, t)));
        handles.emplace_back(CanvasHandle::LowerLeft, Point{r.minX(), r.minY()});
        handles.emplace_back(CanvasHandle::LowerRight, Point{r.maxX(), r.minY()});
        handles.emplace_back(CanvasHandle::UpperRight, Point{r.maxX(), r.maxY()});
        handles.emplace_back(CanvasHandle::UpperLeft, Point{r.minX(), r.maxY()});
        if (mode == CanvasDragMode::Objects)
            handles.emplace_back(CanvasHandle::Rotate, Point{r.midX(), r.maxY() + rotateHandleDistance_});
        for (const auto& [kind, point] : handles) {
            const Point centre = applyOptional(transform, point);
            if (!hitHandle(boxAround(centre), c)) continue;
            clickedHandle_ = kind;
            // How far from the handle's middle the press landed. dragObjects subtracts it so that
            // the handle, and not the pointer, meets the snapping line.
            handleHitDelta_ = pointMinus(c, centre);
            clickedHandleObject_ = object;
            // Selecting this object alone makes the records hold just it, so a resize or rotation
            // does not reach the rest of a multiple selection.
            if (mode == CanvasDragMode::Objects && kind != CanvasHandle::EffectCenter)
                state_.setSelectedObjects({object});
            break;
        }
    }

    // Instead of testing against a turned rectangle, takes the point back into the object's own
    // unturned space. A transform that cannot be inverted leaves the point as it is.
    auto bodyHit = [&](const CompositionRectangularObject& object) {
        const Rect r = handleRect(object, t);
        Point p = c;
        if (auto transform = object.handleTransformAtTime(t, r)) {
            if (auto inverse = transform->inverted()) p = inverse->apply(c);
        }
        return r.containsPoint(p);
    };

    if (clickedHandle_ == CanvasHandle::None) {
        bool hit = false;
        // Runs from the end of the list so that the topmost object takes the click. Transitions
        // are passed over, leaving them a chance further down when nothing else is hit.
        for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
            auto object = std::dynamic_pointer_cast<CompositionRectangularObject>(*it);
            if (!object || !drawsInPreview(*object) || isTransition(*object) || !bodyHit(*object)) continue;
            hit = true;
            if (!modifiers.command) {
                // A click on a selected object keeps the selection so that it moves together.
                if (!containsObject(sel, object.get())) state_.setSelectedObjects({object});
            } else {
                // Toggles within the whole selection and not within sel, so that selected objects
                // away from the current time are kept.
                ObjectList selection = state_.selectedObjects();
                auto found = std::find(selection.begin(), selection.end(), *it);
                if (found != selection.end())
                    selection.erase(found);
                else
                    selection.push_back(*it);
                state_.setSelectedObjects(selection);
            }
            break;
        }
        if (!hit) {
            // From here on state_ holds an empty selection, while sel still has what was selected
            // at the current time before the press.
            if (!state_.selectedObjects().empty()) state_.setSelectedObjects({});
            inDragSelection_ = true;
            dragSelectionRect_ = Rect(c.x, c.y, 1, 1);
            // Only a transition can be hit now; it is selected like any object.
            for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
                auto object = std::dynamic_pointer_cast<CompositionRectangularObject>(*it);
                if (!object || !drawsInPreview(*object) || !bodyHit(*object)) continue;
                const bool inSel = containsObject(sel, object.get());
                if (modifiers.command) {
                    // Builds on sel because the selection in state_ has just been emptied.
                    ObjectList next = sel;
                    if (inSel)
                        next.erase(std::find(next.begin(), next.end(), *it));
                    else
                        next.push_back(*it);
                    state_.setSelectedObjects(next);
                } else if (modifiers.shift) {
                    if (inSel) continue;
                    ObjectList next = sel;
                    next.push_back(*it);
                    state_.setSelectedObjects(next);
                } else {
                    state_.setSelectedObjects({*it});
                }
                break;
            }
            const Size shown = placement_.representedBoundsSize;
            const double canvasW = shown.width / usableScaling(placement_.displayScalingX);
            const double canvasH = shown.height / usableScaling(placement_.displayScalingY);
            if (c.x < 0 || c.y < 0 || c.x > canvasW || c.y > canvasH) {
                // Beside the canvas: a new helper line, dragged at once.
                inDragSelection_ = false;
                // The vertical test comes first, so a press diagonally beyond a corner of the
                // canvas creates a y line. The new line is last in its list, which is why its
                // index is the size minus one.
                if (c.y < 0 || c.y > canvasH) {
                    helperY_.push_back({float(c.y), nullptr});
                    draggingGuide_ = helperY_.size() - 1;
                    draggingGuideIsVertical_ = true;
                } else {
                    helperX_.push_back({float(c.x), nullptr});
                    draggingGuide_ = helperX_.size() - 1;
                    draggingGuideIsVertical_ = false;
                }
                return;
            }
        }
    }
    collectMouseDownObjectAttributes();
}

void CanvasEditController::collectMouseDownObjectAttributes() {
    collectSelectionRecords();
    ensureSnappingCandidates();
}

// Freezes the geometry at the moment of the press. Drag steps start from these values and not from
// the last result, so rounding does not pile up and moving the pointer back restores the old
// place.
void CanvasEditController::collectSelectionRecords() {
    records_.clear();
    xCandidates_.clear();
    yCandidates_.clear();
    // The candidates depend on the selection and the current time, so they are dropped here and
    // gathered again by ensureSnappingCandidates.
    candidatesStale_ = true;
    if (!container_) return;
    const double t = state_.currentTime();
    const CanvasDragMode mode = effectiveMode();
    const ObjectList& selection = state_.selectedObjects();
    for (const auto& selected : selection) {
        auto object = std::dynamic_pointer_cast<CompositionRectangularObject>(selected);
        if (!object) continue;
        CanvasSelectionRecord record;
        record.object = object;
        record.startRect = object->rectForTime(t);
        // The identity stands in when the object has no transform or one that cannot be inverted,
        // so resizeOrRotate can apply this field without a check.
        record.inverseTransform = AffineTransform::identity();
        if (auto transform = object->handleTransformAtTime(t, record.startRect)) {
            if (auto inverse = transform->inverted()) record.inverseTransform = *inverse;
        }
        record.rotation = object->rotationForTime(t);
        record.scale = float(object->scalingFactorForTime(t));
        // The mask stays empty in the other modes, and the drag code tests for it before changing
        // a mask.
        if (mode == CanvasDragMode::EffectMask) record.mask = object->normalizedMaskEffect(effectName_, t);
        records_.push_back(std::move(record));
    }
}

// Fills the two candidate lists on first use after they were marked stale. The flag is cleared
// before the container check, so without a container the lists stay empty and are not gathered on
// each call.
void CanvasEditController::ensureSnappingCandidates() const {
    if (!candidatesStale_) return;
    candidatesStale_ = false;
    xCandidates_.clear();
    yCandidates_.clear();
    if (!container_) return;
    const double t = state_.currentTime();
    const ObjectList& selection = state_.selectedObjects();
    for (const auto& candidate : container_->cachedOnlyObjects()) {
        if (!candidate || candidate->isAudioObject()) continue;
        if (!(candidate->snapStartTime() <= t && candidate->snapEndTime() >= t)) continue;
        // A dragged object must not offer its own edges, or it would stick to the place it is
        // leaving.
        if (containsObject(selection, candidate.get())) continue;
        auto object = std::dynamic_pointer_cast<CompositionRectangularObject>(candidate);
        if (!object) continue;
        for (const SnappingGuide& guide : object->horizontalSnappingGuidesAtTime(t))
            xCandidates_.push_back(guide);
        for (const SnappingGuide& guide : object->verticalSnappingGuidesAtTime(t))
            yCandidates_.push_back(guide);
    }
    // The canvas edges and middle lines snap too: a width of 1920 gives x lines at 0, 1920 and
    // 960. Their null object marks them as belonging to no object. They follow the objects'
    // guides, which matters to snapDeltaForPoint because it takes the first match.
    const Size canvas = container_->canvasSize();
    for (double x : {0.0, canvas.width, canvas.width * 0.5})
        xCandidates_.push_back({float(x), nullptr});
    for (double y : {0.0, canvas.height, canvas.height * 0.5})
        yCandidates_.push_back({float(y), nullptr});
}

void CanvasEditController::mouseDragged(Point viewPoint, CanvasModifiers modifiers) {
    // Moves without a press, or after cancelDrag has ended one, are ignored.
    if (!pressed_) return;
    const Point c = canvasPointFromViewPoint(viewPoint);

    // A helper line follows the pointer directly. It is no part of the composition, so no
    // transaction is opened for it.
    if (draggingGuide_) {
        auto& list = draggingGuideIsVertical_ ? helperY_ : helperX_;
        if (*draggingGuide_ < list.size())
            list[*draggingGuide_].position = float(draggingGuideIsVertical_ ? c.y : c.x);
        lastMouseDraggedPoint_ = c;
        return;
    }
    if (!container_) return;

    if (inDragSelection_) {
        const double t = state_.currentTime();
        // Measured from the press point, so the band can shrink again, and objects it no longer
        // touches drop out of the selection.
        dragSelectionRect_ = rectEnclosingPoints(c, mouseDownPoint_);
        ObjectList next;
        for (const auto& object : objectsPresentAt(t, presenceSlackSeconds, Transitions::Include)) {
            const VisualCapability* visual = object->asVisual();
            if (visual &&
                visual->enclosingRectAtTime(t, RotationHandling::Respect).intersects(dragSelectionRect_))
                next.push_back(object);
        }
        // The selection is set just when the band's contents change, not on each pointer move.
        if (next != state_.selectedObjects()) state_.setSelectedObjects(next);
        lastMouseDraggedPoint_ = c;
        return;
    }

    // Opened by the first drag step, so a plain click leaves no transaction behind. Later steps
    // reuse it, which makes the whole drag one edit under the name chosen now.
    if (!gesture_) gesture_ = std::make_unique<EditTransaction>(*container_, dragActionName());
    // A refused or ended transaction (an export began, an undo closed it) leaves the model alone.
    gesture_->step([&]() -> Status {
        dragObjects(c, modifiers);
        return {};
    });
    // Updated after the step because dragObjects needs the previous point to work out how far the
    // pointer has moved.
    lastMouseDraggedPoint_ = c;
    // Has to follow the step, since it compares the candidates with the positions the objects have
    // just been given.
    if (effectiveMode() == CanvasDragMode::Objects && clickedHandle_ != CanvasHandle::Rotate)
        redoSnappingIndexes();
}

std::string CanvasEditController::dragActionName() {
    const bool mask = effectiveMode() == CanvasDragMode::EffectMask;
    switch (clickedHandle_) {
    case CanvasHandle::None:
        return mask ? "Move Mask" : "Move";
    case CanvasHandle::EffectCenter:
        return "Effect Centre";
    case CanvasHandle::Rotate:
        return "Rotate";
    default:
        return mask ? "Resize Mask" : "Resize";
    }
}

// Carries out one step of a drag: snaps the pointer first, then moves the effect centre, moves the
// objects or masks, or resizes and rotates, depending on the pressed handle. Snapping applies in
// Objects mode with shift up; otherwise snapped is the raw pointer position. Objects on locked
// tracks are passed over in each branch.
void CanvasEditController::dragObjects(Point c, CanvasModifiers modifiers) {
    const double t = state_.currentTime();
    const CanvasDragMode mode = effectiveMode();
    const bool fromCentre = modifiers.command && mode != CanvasDragMode::EffectMask;
    Point snapped = c;
    if (!modifiers.shift && mode == CanvasDragMode::Objects) {
        if (clickedHandle_ == CanvasHandle::None) {
            currentDragSnapOffset_ = snapDeltaForDraggingObjects(t, pointMinus(c, lastMouseDraggedPoint_));
            snapped = pointPlus(c, currentDragSnapOffset_);
        } else if (clickedHandle_ != CanvasHandle::Rotate) {
            // Snaps the handle's own position. With a handle at 100 pressed at 102, a pointer at
            // 199 puts the handle at 197; a line at 200 adds 3, the pointer counts as 202, and the
            // handle has moved by 202 - 102 = 100 to land on 200.
            currentDragSnapOffset_ = snapDeltaForPoint(pointMinus(c, handleHitDelta_));
            snapped = pointPlus(c, currentDragSnapOffset_);
        }
    }

    if (clickedHandle_ == CanvasHandle::EffectCenter) {
        // Held weakly, so an object that has gone away during the drag simply ends the step.
        auto object = clickedHandleObject_.lock();
        if (!object || isOnLockedTrack(*object)) return;
        const Rect r = handleRect(*object, t);
        // The centre is stored relative to the unturned rectangle's origin, so the pointer is
        // first taken out of the object's transform and the origin then subtracted.
        Point p = snapped;
        if (auto transform = object->handleTransformAtTime(t, r)) {
            if (auto inverse = transform->inverted()) p = inverse->apply(snapped);
        }
        object->setNormalizedEffectCenter(pointMinus(p, r.origin), effectName_, t);
        return;
    }

    if (clickedHandle_ == CanvasHandle::None) {
        // The total movement since the press, added to the rectangle stored at the press.
        // Repeating a step with the same pointer position therefore gives the same result.
        const Point d = pointMinus(snapped, mouseDownPoint_);
        for (const auto& record : records_) {
            auto& object = *record.object;
            if (!object.needsToDrawAtTime(t) || isOnLockedTrack(object)) continue;
            if (mode == CanvasDragMode::EffectMask && record.mask) {
                // The mask lives in the object's unturned space, so both ends of the movement go
                // through the inverse before they are subtracted. In an object turned by 90
                // degrees a sideways pull thus moves the mask along its own y axis.
                Point p = snapped, q = mouseDownPoint_;
                if (auto transform = object.handleTransformAtTime(t, object.rectForTime(t))) {
                    if (auto inverse = transform->inverted()) {
                        p = inverse->apply(p);
                        q = inverse->apply(q);
                    }
                }
                const Rect mask = record.mask->offsetBy(p.x - q.x, p.y - q.y);
                object.setNormalizedMask(mask, effectName_, t);
            } else {
                object.setXPosition(float(record.startRect.origin.x + d.x), t);
                object.setYPosition(float(record.startRect.origin.y + d.y), t);
            }
        }
        return;
    }

    for (const auto& record : records_) {
        if (isOnLockedTrack(*record.object)) continue;
        resizeOrRotate(record, snapped, modifiers, fromCentre, t);
    }
}

// Applies the pressed handle to one recorded object. Works in the object's unturned space from the
// geometry stored at the press, then shifts the result so that the anchor point stays put on the
// canvas.
void CanvasEditController::resizeOrRotate(const CanvasSelectionRecord& record, Point snapped,
                                          CanvasModifiers modifiers, bool fromCentre, double t) {
    CompositionRectangularObject& object = *record.object;
    const bool maskMode = displayAndDragMode() == CanvasDragMode::EffectMask;
    if (maskMode && !record.mask) return;

    double fx = 1, fy = 1;
    if (object.requiresScalingToBeRespectedForHandleInteraction()) {
        // States are looked up by time within the object: at 6.5 an object starting at 4 is asked
        // for 2.5. Without a matching state the object's own scaling at that moment is used.
        auto state =
            std::dynamic_pointer_cast<CompositionRectangularState>(object.stateForTimeForAttributeGroupNamed(
                t - object.startTime(), TimeTolerance::Loose, "hasRectOrScaling"));
        fx = float(state ? state->xScalingFactor() : object.xScalingFactorForTime(t));
        fy = float(state ? state->yScalingFactor() : object.yScalingFactorForTime(t));
        // A zero or broken scaling cannot be divided out again.
        if (!(fx > 0) || !std::isfinite(fx)) fx = 1;
        if (!(fy > 0) || !std::isfinite(fy)) fy = 1;
    }
    Rect r = maskMode ? *record.mask : record.startRect;
    const bool freeAspect = maskMode || object.wantsNonProportionalResizingByDefault();

    // Both points go through the inverse stored at the press. The live transform changes as the
    // object is resized or turned, so using it here would feed each step back into the next.
    const Point now = record.inverseTransform.apply(snapped);
    const Point down = record.inverseTransform.apply(mouseDownPoint_);
    Point delta = pointMinus(now, down);
    if (!modifiers.option && !freeAspect) {
        const Size original = object.originalSize();
        const float ratio = float(original.width) / float(original.height);
        // Without a usable natural size the aspect stays free.
        if (original.width > 0 && original.height > 0 && std::isfinite(ratio) && ratio > 0) {
            // The x movement sets the y movement. For a natural size of 200 by 100 the ratio is 2,
            // so 10 across gives 5 up.
            delta.y = delta.x / ratio;
            // At these two corners growing means x and y moving in opposite directions. Pulling
            // the upper left corner by -10 in x must raise it by 5, not lower it.
            if (clickedHandle_ == CanvasHandle::LowerRight || clickedHandle_ == CanvasHandle::UpperLeft)
                delta.y = -delta.y;
        }
    }

    if (clickedHandle_ == CanvasHandle::Rotate) {
        if (std::sqrt(delta.x * delta.x + delta.y * delta.y) <= rotateDeadZone) return;
        const Point centre = record.startRect.center();
        const float a = float(snapped.x - centre.x);
        const float b = float(snapped.y - centre.y);
        double angle;
        // The angle runs from straight up towards the right, for a pointer a to the side of the
        // centre and b above it. Below the centre 180 is added because the arctangent covers half
        // a turn: (10, -10) gives -45 + 180 = 135. The level case is handled apart to avoid
        // dividing by zero.
        if (b == 0)
            angle = a > 0 ? 90 : 270;
        else
            angle = std::atan(a / b) * 57.29577951308232 + (b < 0 ? 180 : 0);
        // Holds the angle to steps of 15 degrees: 52 / 15 is about 3.47, which rounds to 3 and
        // gives 45.
        if (modifiers.option) angle = std::round(angle / 15) * 15;
        object.setRotation(float(angle), t);
        return;
    }

    // The pointer moves in displayed units, so the size is brought to the displayed one first and
    // the factors are taken out again below. A width of 100 at a factor of 2 is 200; widened by 50
    // it is 250, which is stored as 125.
    if (!maskMode) {
        r.size.width *= fx;
        r.size.height *= fy;
    }
    const CanvasHandle anchorKind = fromCentre ? CanvasHandle::Center : clickedHandle_;
    // The transform depends on the rectangle, so after the resize the opposite corner of a turned
    // object would land elsewhere. Its place is taken here with the old rectangle and again below
    // with the new one, and the difference corrects the origin.
    const Point anchor =
        applyOptional(object.handleTransformAtTime(t, r), oppositePointForHandle(anchorKind, r));
    const std::optional<RectCorner> corner = cornerOfHandle(clickedHandle_);
    if (!corner) return;
    r = rectResizedAtCorner(r, *corner, delta.x, delta.y);
    const Point moved =
        applyOptional(object.handleTransformAtTime(t, r), oppositePointForHandle(anchorKind, r));
    if (!maskMode) {
        r.size.width /= fx;
        r.size.height /= fy;
        // The anchor keeps its place on screen, rotated or not.
        r.origin.x += anchor.x - moved.x;
        r.origin.y += anchor.y - moved.y;
    }
    // Refuses sizes under one unit, which also stops a corner pulled past its opposite. Written as
    // a negated test so that NaN is refused too. The object keeps the result of the last accepted
    // step.
    if (!(r.size.width >= 1.0 && r.size.height >= 1.0)) return;
    if (maskMode)
        object.setNormalizedMask(r, effectName_, t);
    else
        object.setRect(r, t);
}

// Commits the drag's transaction if there is one, so calling it twice does no harm. gesture_ is
// emptied before the commit, and a call that comes back in during the commit returns at once. A
// failed commit is logged and not passed on.
void CanvasEditController::endGesture() {
    if (!gesture_) return;
    std::unique_ptr<EditTransaction> gesture = std::move(gesture_);
    if (Status committed = gesture->commit(); !committed)
        logMessage("The canvas drag changed nothing: " + committed.error());
}

// Moving to another object, or to null, commits the text typed so far. Setting the same object
// again keeps the edit open.
void CanvasEditController::setCurrentlyRenamingTextObject(const CompositionBaseObject* object) {
    if (object != renamingObject_) endTextEdit();
    renamingObject_ = object;
}

// The first real change opens the transaction and later ones join it, so typing becomes one edit
// that lasts until endTextEdit. Text equal to the object's own opens nothing.
void CanvasEditController::editedTextChanged(CompositionTextObject& object, const std::string& text) {
    if (text == object.text() || !container_) return;
    if (!textEdit_) textEdit_ = std::make_unique<EditTransaction>(*container_, "Text");
    // An undo in the middle ends the transaction; the view then ends the edit too.
    textEdit_->step([&] {
        object.setText(text);
        return Status{};
    });
}

void CanvasEditController::endTextEdit() {
    if (!textEdit_) return;
    std::unique_ptr<EditTransaction> edit = std::move(textEdit_);
    if (Status committed = edit->commit(); !committed)
        logMessage("The text edit changed nothing: " + committed.error());
}

// pressed_ is cleared first, so a cancelDrag arriving during the commit does nothing. The release
// point matters for a helper line alone; objects keep the position of the last drag step.
void CanvasEditController::mouseUp(Point viewPoint) {
    if (!pressed_) return;
    pressed_ = false;
    endGesture();
    inDragSelection_ = false;
    if (draggingGuide_) {
        finishHelperLineDrag(canvasPointFromViewPoint(viewPoint));
        return;
    }
    clickedHandle_ = CanvasHandle::None;
    clickedHandleObject_.reset();
    invalidateAllEdges();
}

// Ends the drag as a release at the last known pointer position would. Despite the name, the
// changes made so far are committed and not taken back.
void CanvasEditController::cancelDrag() {
    if (!pressed_) return;
    mouseUp(viewPointFromCanvasPoint(lastMouseDraggedPoint_));
}

// Needs draggingGuide_ to be set, as it is read without a check. It is reset before the callback
// runs, so the callback finds no line being dragged.
void CanvasEditController::finishHelperLineDrag(Point c) {
    const std::size_t index = *draggingGuide_;
    draggingGuide_.reset();
    auto& list = draggingGuideIsVertical_ ? helperY_ : helperX_;
    const double p = draggingGuideIsVertical_ ? c.y : c.x;
    // The visible length in canvas units: 960 view units at a scaling of 0.5 reach to 1920.
    const double extent =
        draggingGuideIsVertical_
            ? placement_.representedBoundsSize.height / usableScaling(placement_.displayScalingY)
            : placement_.representedBoundsSize.width / usableScaling(placement_.displayScalingX);
    // Dragged off the canvas: the line goes.
    if (!(p >= 0 && p <= extent) && index < list.size()) list.erase(list.begin() + std::ptrdiff_t(index));
    notifyHelperLines();
}

void CanvasEditController::notifyHelperLines() {
    if (helperLinesChanged_) helperLinesChanged_();
}

// --- Snapping

Point CanvasEditController::snapDeltaForDraggingObjects(double time, Point delta) const {
    // Finds the shift that brings the selection onto the nearest candidate line, for x and y
    // separately. An axis with no line in reach gets 0.
    ensureSnappingCandidates();
    // The objects still stand where the last step snapped them, so that offset is taken out again.
    // With an edge held at 100 by an offset of 3, a pointer moving by 1 gives 1 - 3 = -2: the free
    // edge is at 98, and the line at 100 now asks for 2. Without this the objects could not be
    // pulled off a line.
    const Point moved = pointMinus(delta, currentDragSnapOffset_);
    const double tol = snapTolerance();
    struct Best {
        bool found = false;
        double value = 0;
        // Keeps the smallest shift within the tolerance; on a tie the first stays. For an edge at
        // 102, lines at 100 and 103 offer -2 and 1, and 1 wins.
        void offer(double e, double tolerance) {
            if (std::fabs(e) > tolerance) return;
            if (!found || std::fabs(e) < std::fabs(value)) {
                found = true;
                value = e;
            }
        }
    };
    // The dragged objects' own guides, asked once per event.
    struct Dragged {
        const CompositionBaseObject* object;
        std::vector<SnappingGuide> x, y;
    };
    std::vector<Dragged> dragged;
    for (const auto& selected : state_.selectedObjects()) {
        auto object = std::dynamic_pointer_cast<CompositionRectangularObject>(selected);
        if (!object || !object->drawsInPreviewView()) continue;
        dragged.push_back({object.get(), object->horizontalSnappingGuidesAtTime(time),
                           object->verticalSnappingGuidesAtTime(time)});
    }
    Best bestY, bestX;
    for (const SnappingGuide& g : yCandidates_) {
        for (const Dragged& o : dragged) {
            // An object is not compared with a line of its own. Canvas lines have a null object,
            // so they are compared with the whole dragged set.
            if (o.object == g.object) continue;
            for (const SnappingGuide& h : o.y)
                bestY.offer(g.position - (h.position + moved.y), tol);
        }
    }
    for (const SnappingGuide& g : xCandidates_) {
        for (const Dragged& o : dragged) {
            if (o.object == g.object) continue;
            for (const SnappingGuide& h : o.x)
                bestX.offer(g.position - (h.position + moved.x), tol);
        }
    }
    return {bestX.value, bestY.value};
}

std::vector<double> CanvasEditController::guideLinePixels(const std::vector<SnappingGuide>& guides,
                                                          double pixelsPerPoint, double pointsPerUnit) {
    // Lines closer than a pixel are merged: at 2 pixels per point and 0.5 points per unit,
    // positions 20, 10.3 and 10 become 10 and 20. The sort has to come first, since unique drops
    // neighbouring duplicates.
    std::vector<double> pixels;
    pixels.reserve(guides.size());
    for (const SnappingGuide& g : guides)
        pixels.push_back(std::round(g.position * pixelsPerPoint * pointsPerUnit));
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    return pixels;
}

// Shift for a single point, used for resize handles. Unlike the search for whole objects it takes
// the first line in reach on each axis, in list order, and not the nearest.
Point CanvasEditController::snapDeltaForPoint(Point point) const {
    ensureSnappingCandidates();
    const double tol = snapTolerance();
    Point result;
    for (const SnappingGuide& g : yCandidates_) {
        if (std::fabs(g.position - point.y) <= tol) {
            result.y = g.position - point.y;
            break;
        }
    }
    for (const SnappingGuide& g : xCandidates_) {
        if (std::fabs(g.position - point.x) <= tol) {
            result.x = g.position - point.x;
            break;
        }
    }
    return result;
}

// Rebuilds the lists of lines that the selection currently meets. Clearing first means that
// leaving Objects mode also removes the lines found before.
void CanvasEditController::redoSnappingIndexes() {
    ensureSnappingCandidates();
    invalidateAllEdges();
    if (effectiveMode() != CanvasDragMode::Objects) return;
    const double t = state_.currentTime();
    std::vector<float> xs, ys;
    for (const auto& selected : state_.selectedObjects()) {
        auto object = std::dynamic_pointer_cast<CompositionRectangularObject>(selected);
        if (!object || !object->needsToDrawAtTime(t)) continue;
        for (const SnappingGuide& h : object->horizontalSnappingGuidesAtTime(t))
            xs.push_back(h.position);
        for (const SnappingGuide& h : object->verticalSnappingGuidesAtTime(t))
            ys.push_back(h.position);
    }
    const double tol = snapTolerance();
    // A line counts as met within the snapping tolerance, not just on an exact match, so it can
    // also show while shift keeps the objects from snapping.
    auto matches = [tol](const SnappingGuide& g, const std::vector<float>& own) {
        return std::any_of(own.begin(), own.end(),
                           [&](float h) { return g.position >= h - tol && g.position <= h + tol; });
    };
    for (const SnappingGuide& g : xCandidates_)
        if (matches(g, xs)) activeX_.push_back(g);
    for (const SnappingGuide& g : yCandidates_)
        if (matches(g, ys)) activeY_.push_back(g);
}

void CanvasEditController::invalidateAllEdges() {
    activeX_.clear();
    activeY_.clear();
}

// --- Helper lines

void CanvasEditController::setHelperLines(const std::vector<double>& horizontal,
                                          const std::vector<double>& vertical) {
    // A line being dragged keeps its index only while its list stays as it is.
    draggingGuide_.reset();
    // Replaces both lists without calling helperLinesChanged_, so a listener that feeds lines back
    // in does not set off another round. Positions that are not finite are dropped.
    helperX_.clear();
    helperY_.clear();
    for (double x : horizontal)
        if (std::isfinite(x)) helperX_.push_back({float(x), nullptr});
    for (double y : vertical)
        if (std::isfinite(y)) helperY_.push_back({float(y), nullptr});
}

std::vector<double> CanvasEditController::horizontalHelperLinePositions() const {
    std::vector<double> positions;
    for (const SnappingGuide& g : helperX_)
        positions.push_back(g.position);
    return positions;
}

std::vector<double> CanvasEditController::verticalHelperLinePositions() const {
    std::vector<double> positions;
    for (const SnappingGuide& g : helperY_)
        positions.push_back(g.position);
    return positions;
}

std::optional<std::size_t>
CanvasEditController::guideAtPosition(double position, const std::vector<SnappingGuide>& guides) const {
    // Two view units in canvas units, so 4 at a scaling of 0.5. The x scaling is used for both
    // kinds of line.
    const double tol = 2.0 / usableScaling(placement_.displayScalingX);
    std::optional<std::size_t> found;
    // The search runs to the end, so of several lines in reach the one added last is found.
    for (std::size_t i = 0; i < guides.size(); ++i)
        if (std::fabs(guides[i].position - position) < tol) found = i;
    return found;
}

// --- Overlays

std::vector<CanvasHandleMark> CanvasEditController::handleMarksForObject(const CompositionBaseObject& base) {
    // Gives the marks for one object in canvas coordinates, already turned with it. Transitions
    // and objects that are not rectangular get none. The rotate mark must stay at the same
    // distance as in pressHelperLineOrObject, or clicks would miss what is shown.
    std::vector<CanvasHandleMark> marks;
    const auto* object = dynamic_cast<const CompositionRectangularObject*>(&base);
    if (!object || isTransition(base)) return marks;
    const double t = state_.currentTime();
    Rect r = handleRect(*object, t);
    const auto transform = object->handleTransformAtTime(t, r);
    // The object is recognised by its address; renamingObject_ is not read through here.
    CanvasHandleKind kind =
        &base == renamingObject_ ? CanvasHandleKind::EditedTextCorner : CanvasHandleKind::Corner;
    const CanvasDragMode mode = effectiveMode();
    if (mode == CanvasDragMode::EffectCenter) {
        marks.push_back(
            {CanvasHandleKind::EffectCenter,
             applyOptional(transform, pointPlus(r.origin, object->normalizedCenterForEffect(effectName_, t))),
             0});
        return marks;
    }
    if (mode == CanvasDragMode::EffectMask) {
        const Rect mask = object->normalizedMaskEffect(effectName_, t);
        r = Rect(r.origin.x + mask.origin.x, r.origin.y + mask.origin.y, mask.size.width, mask.size.height);
        kind = CanvasHandleKind::MaskCorner;
    }
    for (Point corner : {Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()}, Point{r.maxX(), r.maxY()},
                         Point{r.minX(), r.maxY()}})
        marks.push_back({kind, applyOptional(transform, corner), 0});
    if (mode == CanvasDragMode::Objects)
        marks.push_back({CanvasHandleKind::Rotate,
                         applyOptional(transform, Point{r.midX(), r.maxY() + rotateHandleDistance_}),
                         object->rotationForTime(t)});
    return marks;
}

// --- Keys and gestures

void CanvasEditController::nudge(ArrowKey key, CanvasModifiers modifiers) {
    // Moves the selection by one canvas unit, or five with shift. Up is positive because canvas y
    // grows upward.
    double dx = 0, dy = 0;
    switch (key) {
    case ArrowKey::Left:
        dx = -1;
        break;
    case ArrowKey::Right:
        dx = 1;
        break;
    case ArrowKey::Down:
        dy = -1;
        break;
    case ArrowKey::Up:
        dy = 1;
        break;
    }
    if (modifiers.shift) {
        dx *= 5;
        dy *= 5;
    }
    const double t = state_.currentTime();
    // Works on a copy, so the loop does not depend on the selection list in state_ staying
    // unchanged while the objects are edited.
    const ObjectList selection = state_.selectedObjects();
    if (!container_ || selection.empty()) return;
    // Each press is a step of its own, as a drag is.
    EditTransaction edit(*container_, "Move");
    edit.step([&] {
        for (const auto& selected : selection) {
            auto object = std::dynamic_pointer_cast<CompositionRectangularObject>(selected);
            // Locked tracks stay put here as for every other edit.
            if (!object || isOnLockedTrack(*object)) continue;
            if (dx != 0) object->increaseXBy(float(dx), t);
            if (dy != 0) object->increaseYBy(float(dy), t);
        }
        return Status{};
    });
    if (Status committed = edit.commit(); !committed)
        logMessage("The nudge changed nothing: " + committed.error());
}

// Wraps one gesture event in its own transaction and commits it at once, unlike a pointer drag,
// which keeps its transaction open between events.
void CanvasEditController::gestureStep(const char* actionName, const std::function<void()>& change) {
    if (!container_) return;
    EditTransaction edit(*container_, actionName);
    edit.step([&] {
        change();
        return Status{};
    });
    if (Status committed = edit.commit(); !committed)
        logMessage("The gesture changed nothing: " + committed.error());
}

// Turns the objects recorded by the last snapshot, not the current selection. A positive angle
// lowers the stored rotation.
void CanvasEditController::rotateGesture(double degrees, CanvasModifiers modifiers) {
    const double t = state_.currentTime();
    gestureStep("Rotate", [&] {
        for (auto& record : records_) {
            if (isOnLockedTrack(*record.object)) continue;
            // The unrounded angle is what accumulates. With option held, two steps of -4 from 0
            // give 4, shown as 0, and then 8, shown as 15. Storing the rounded value instead would
            // lose each small step and the object would not turn.
            record.rotation = float(record.rotation - degrees);
            const float applied =
                modifiers.option ? float(std::round(record.rotation / 15.0) * 15.0) : record.rotation;
            record.object->setRotation(applied, t);
        }
    });
}

void CanvasEditController::magnifyGesture(double magnification, CanvasModifiers modifiers) {
    // An infinite value would stay in record.scale, because later steps add to it.
    if (!std::isfinite(magnification)) return;
    const double t = state_.currentTime();
    gestureStep("Scale", [&] {
        for (auto& record : records_) {
            if (isOnLockedTrack(*record.object)) continue;
            // A pinch never takes the object to nothing or turns it inside out.
            record.scale = float(std::max(minimumPinchScale, double(record.scale) + magnification));
            // With option the scaling goes in halves, 1.3 becoming round(2.6) / 2 = 1.5, and not
            // below 0.5, since 0.2 would round to 0. record.scale keeps the unrounded value, so
            // slow pinches still add up.
            const double applied =
                modifiers.option ? std::max(0.5, std::round(2.0 * record.scale) / 2.0) : record.scale;
            record.object->setScalingFactor(applied, t);
        }
    });
}

bool CanvasEditController::wheelScrollsCanvas(double zoomFactor, CanvasModifiers modifiers) {
    return zoomFactor != 0 && !modifiers.option;
}

// Follows the axis that moved further, the vertical one on a tie. For 30 across and -10 down the
// candidates are -0.3 and -0.1, and -0.3 is returned.
double CanvasEditController::wheelTimeDelta(double deltaX, double deltaY) {
    const float a = float(-0.01 * deltaX);
    const float b = float(0.01 * deltaY);
    return std::fabs(b) < std::fabs(a) ? a : b;
}

// --- Context menu

std::vector<CanvasMenuItem> CanvasEditController::contextMenuItems(const std::string& selectTitle,
                                                                   const std::string& removeTitle,
                                                                   const std::string& copyTitle) const {
    // Lists the objects at the current time, transitions included, below a disabled title. With
    // nothing there the list is empty, title and all.
    std::vector<CanvasMenuItem> items;
    const ObjectList objs = objectsPresentAt(state_.currentTime(), 0, Transitions::Include);
    if (objs.empty()) return items;
    items.push_back({CanvasMenuItem::Action::None, selectTitle, false, 0, nullptr});
    bool anySelected = false;
    for (const auto& object : objs) {
        items.push_back({CanvasMenuItem::Action::SelectObject, shownName(object->name()), true, 1, object});
        // Just the objects listed here count, so a selection elsewhere in time does not bring up
        // the remove and copy entries.
        anySelected = anySelected || containsObject(state_.selectedObjects(), object.get());
    }
    if (anySelected) {
        // With no validator installed both commands are shown disabled.
        auto available = [&](CanvasDocumentCommand command) {
            return commandValidator_ && commandValidator_(command);
        };
        items.push_back({CanvasMenuItem::Action::Separator, {}, false, 0, nullptr});
        items.push_back({CanvasMenuItem::Action::Remove, removeTitle,
                         available(CanvasDocumentCommand::Delete), 0, nullptr});
        items.push_back(
            {CanvasMenuItem::Action::Copy, copyTitle, available(CanvasDocumentCommand::Copy), 0, nullptr});
    }
    return items;
}

// --- Drops

std::shared_ptr<CompositionRectangularObject>
CanvasEditController::dropTargetAtViewPoint(Point viewPoint, bool skipLockedTracks) const {
    // Finds the topmost non-transition object under the pointer, testing in the object's unturned
    // space as the press does.
    const Point c = canvasPointFromViewPoint(viewPoint);
    const double t = state_.currentTime();
    const ObjectList objs = objectsPresentAt(t, 0, Transitions::Exclude);
    for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
        auto object = std::dynamic_pointer_cast<CompositionRectangularObject>(*it);
        if (!object || !object->drawsInPreviewView()) continue;
        // A locked object is skipped and does not block the drop, so an unlocked one beneath it
        // can be returned.
        if (skipLockedTracks && isOnLockedTrack(*object)) continue;
        const Rect r = object->rectForTime(t);
        Point p = c;
        if (auto transform = object->handleTransformAtTime(t, r)) {
            if (auto inverse = transform->inverted()) p = inverse->apply(c);
        }
        if (r.containsPoint(p)) return object;
    }
    return nullptr;
}

std::optional<EffectRefusal> CanvasEditController::dropRefusal(const CompositionBaseObject& object,
                                                               const EffectApplication& what) const {
    return effectRefusal(object, what, state_.currentTime());
}

// True means that at least one effect was added. A run that succeeds but adds nothing returns
// false without a log line, whereas a failure is logged.
bool CanvasEditController::dropOnObject(const std::shared_ptr<CompositionBaseObject>& target,
                                        const EffectApplication& what) {
    if (!container_ || !target) return false;
    const Result<std::size_t> added = applyEffectToTargets(*container_, {target}, what, state_.currentTime());
    if (!added) logMessage("The drop changed nothing: " + added.error());
    return added && added.value() > 0;
}

} // namespace vtl
