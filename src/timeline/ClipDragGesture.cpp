/*
 * Press, move and release become a selection change, a committed move, a refusal or an insert
 * offer. The press is only remembered; the first move past the threshold fixes the dragged group
 * and opens a transaction, and each later step computes a fresh preview from the press point. A
 * snapped time found by the last preview is kept for the release, which otherwise derives its
 * deltas from the pointer. Each way out of a gesture ends in reset, which drops the transaction
 * and the press.
 */
#include "timeline/ClipDragGesture.h"

#include "document/UsageStatistics.h"
#include "editing/EditingState.h"
#include "editing/timeline/ClipEditingObjects.h"
#include "editing/timeline/DragValidator.h"
#include "editing/timeline/TransitionRules.h"
#include "platform/foundation/Log.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/TimeSnapper.h"

#include <algorithm>
#include <cmath>

namespace vtl {

ClipDragGesture::ClipDragGesture(const ClipEditingContext& context)
    : context_(context) {}

// A gesture still under way is rolled back here, so the container its transaction was opened on
// must still exist.
ClipDragGesture::~ClipDragGesture() {
    cancel();
}

double ClipDragGesture::pixelsPerSecond() const {
    return context_.geometry ? context_.geometry->pixelsPerSecond() : initialPixelsPerSecond;
}

// A group dragged below the last row makes one new track, the lowest clip landing on it.
int32_t ClipDragGesture::trackDeltaAt(double y) const {
    // Example: with 3 tracks, a press on track 0 and the lowest dragged clip on track 1, a pointer
    // over row 3 gives 3. The lowest clip would land on 4, past the limit of 3, so the delta
    // becomes 3 - 1 = 2.
    const int32_t delta = SequencerGeometry::trackIndexAtY(*context_.container, y) - mouseDownTrack_;
    int32_t lowest = mouseDownTrack_;
    for (const auto& object : dragging_)
        lowest = std::max(lowest, detail::trackNumberOf(*object).value_or(0));
    const auto limit = static_cast<int32_t>(context_.container->countOfTracks());
    return lowest + delta > limit ? limit - lowest : delta;
}

// The drop reads the time a pointer stands for with the clip view's outset taken off; the hint
// during the drag uses the same mapping, so what is hinted is what the drop offers.
double ClipDragGesture::insertTimeAt(double x) const {
    return (x - clipViewOutset) / pixelsPerSecond();
}

bool ClipDragGesture::mouseDown(const std::shared_ptr<CompositionBaseObject>& object,
                                const GestureEvent& pointer) {
    VTL_ASSERT(object != nullptr, "object was nil");
    // The later steps dereference the container and the editing state without a test of their own;
    // they rely on this refusal, since without a press they return early.
    if (!object || !context_.container || !context_.editingState) return false;
    if (context_.takeValuesFromInspector) context_.takeValuesFromInspector();
    // A double click belongs to the clip details; it starts no gesture.
    if (pointer.clickCount >= 2) return false;
    // Ends a gesture that never got its release. It must come before the fields below are set,
    // because it clears the pressed clip.
    cancel();
    pressed_ = object;
    mouseDownTrack_ = detail::trackNumberOf(*object).value_or(0);
    dragStartPoint_ = pointer.location;
    lastPointer_ = pointer;
    dragInitiated_ = false;
    return true;
}

void ClipDragGesture::beginDrag() {
    dragInitiated_ = true;
    EditingState& editing = *context_.editingState;
    // A press on a clip outside the selection drags that clip instead of the selected ones.
    ObjectList group = editing.selectedObjects();
    if (!detail::listContains(group, pressed_.get())) group = {pressed_};
    // Every dragged clip's dependent clips keep time with it, not only the pressed one's.
    group = TimelineModel(*context_.container).movingGroup(group);
    if (detail::hasMask(*pressed_)) {
        const auto mask = detail::maskObjectOf(*pressed_);
        if (mask && !detail::listContains(group, mask.get())) group.push_back(mask);
    }
    // A transition between two moving clips moves with them.
    ObjectPointerSet inGroup;
    for (const auto& object : group)
        inGroup.insert(object.get());
    // Walked by index because the loop appends to the list it reads, which would invalidate
    // iterators. A transition is added only when the clip on its other side moves too, and the set
    // insertion keeps it from being added twice.
    for (std::size_t i = 0; i < group.size(); ++i) {
        const auto transition = detail::fromTransitionOf(*group[i]);
        if (!transition) continue;
        const auto from = detail::transitionFromObject(*transition);
        if (from && inGroup.count(from.get()) && inGroup.insert(transition.get()).second)
            group.push_back(transition);
    }
    if (group != editing.selectedObjects()) editing.setSelectedObjects(group);
    // Read back from the editing state, so the dragged clips are the selection as it now stands.
    // The set and the list of clips that stay are built from it and must be rebuilt whenever it
    // changes.
    dragging_ = editing.selectedObjects();
    draggingSet_.clear();
    for (const auto& object : dragging_)
        draggingSet_.insert(object.get());
    notDragging_.clear();
    for (const auto& object : context_.container->objectsIgnoringVisibility())
        if (!draggingSet_.count(object.get())) notDragging_.push_back(object);
    // Opened when the drag starts, but its only step runs at the release; until then a rollback
    // has no move to undo.
    transaction_.emplace(*context_.container, "Move");
}

std::optional<ClipDragPreview> ClipDragGesture::mouseDragged(const GestureEvent& pointer) {
    if (!pressed_) return std::nullopt;
    // A pressed transition never starts a drag, so its release counts as a click. It can still
    // move as part of a group begun on another clip.
    if (pressed_->isTransition()) return std::nullopt;
    // Kept below the threshold as well, since a lost grab ends the gesture at this position.
    lastPointer_ = pointer;
    if (!dragInitiated_) {
        const double dx = pointer.location.x - dragStartPoint_.x;
        const double dy = pointer.location.y - dragStartPoint_.y;
        // The two distances are added: 2 px across and 1 px down reach 3 and start the drag, 2 px
        // across alone do not. Once started, the drag goes on even if the pointer returns to the
        // press point.
        if (std::abs(dx) + std::abs(dy) < dragThresholdPixels) return std::nullopt;
        beginDrag();
    }
    return preview(pointer);
}

ClipDragPreview ClipDragGesture::preview(const GestureEvent& pointer) {
    CompositionObjectsContainer& container = *context_.container;
    const double pps = pixelsPerSecond();
    ClipDragPreview result;
    // Measured from the press, so the clip stays under the pointer.
    result.timeDelta = (pointer.location.x - dragStartPoint_.x) / pps;
    result.trackDelta = trackDeltaAt(pointer.location.y);
    // Cleared on each step, so the release can't use a snap from an earlier pointer position.
    overrideValid_ = false;

    // Only a single clip can be inserted. With a target found, the move checks and snapping below
    // are skipped, and the preview stays not droppable.
    if (dragging_.size() == 1 && pointer.command) {
        const int32_t track = detail::trackNumberOf(*dragging_.front()).value_or(0) + result.trackDelta;
        const double time = insertTimeAt(pointer.location.x);
        if (auto target = InsertInto::objectForInsertion(container, *dragging_.front(), time, track)) {
            result.insertionTarget = target;
            result.insertionAtSeconds = time - target->snapStartTime();
        }
    }

    const DragValidator validator(container);
    // The clips that stay, read once for this step's questions about what is near each dragged one.
    const ClipTimeIndex staying(container, draggingSet_);
    const TransitionRules rules(container, staying);
    if (!result.insertionTarget) {
        const DragCheck check = validator.canDragClips(dragging_, result.trackDelta, result.timeDelta);
        // Example: a clip at 1 s dragged by -3 s is 2 s too far left, so the delta becomes -1 and
        // the clip is shown at 0.
        result.timeDelta += check.tooFarLeftOfZero;
        result.droppable = check.allowed;
        if (!check.allowed) {
            result.objectsInTheWay = check.objectsInTheWay;
        } else if (!pointer.shift) {
            TimeSnap snap = TimeSnapper::snap(dragging_, notDragging_, result.timeDelta, pps);
            if (snap.snapped) {
                const double snapped = result.timeDelta - snap.correction;
                // The check above covered the unsnapped time only, and the snapped one may run
                // into another clip. If it is refused, the clips stay at the unsnapped time and no
                // override is kept.
                if (validator.canDragClips(dragging_, result.trackDelta, snapped).allowed) {
                    result.timeDelta = snapped;
                    deltaOverride_ = snapped;
                    overrideValid_ = true;
                }
            }
            result.snapXPositions = std::move(snap.xPositions);
            result.snapObjects = std::move(snap.highlightObjects);
        }
    }

    // Rows: a group refused above the top row stays pinned to it.
    int32_t mostNegative = 0;
    // Example: clips on tracks 0 and 2 moved up by 1 have targets -1 and 1, so this becomes -1. If
    // the drop is refused they are drawn on rows 0 and 2, keeping their spacing.
    for (const auto& object : dragging_)
        mostNegative = std::min(mostNegative, detail::trackNumberOf(*object).value_or(0) + result.trackDelta);
    const SequencerGeometry& geometry = *context_.geometry;
    for (const auto& object : dragging_) {
        DraggedClipPreview clip;
        clip.object = object;
        const int32_t target = detail::trackNumberOf(*object).value_or(0) + result.trackDelta;
        int32_t row = target;
        if (!result.droppable && mostNegative < 0)
            row = target - mostNegative;
        else
            row = std::max(row, 0);
        const double start = object->snapStartTime() + result.timeDelta;
        clip.frame = SequencerGeometry::clipViewFrame(
            geometry.objectRect(container, start, object->snapDuration(), row, ClipRectPart::WholeClip,
                                object.get(), ClipRowSource::TrackNumber));
        if (result.droppable && !result.insertionTarget && detail::transitionsToOtherObjects(*object)) {
            const double end = object->snapEndTime() + result.timeDelta;
            if (auto partner = rules.clipRequiresTransition(*object, start, end, target, draggingSet_)) {
                const auto& other = partner->partner;
                if (!other || detail::transitionsToOtherObjects(*other)) {
                    clip.showsTransitionHint = true;
                    clip.hintOther = other;
                    if (partner->atBeginning) {
                        // Seconds count from the dragged clip's start. A clip at 10 s moved by 1
                        // s, with a neighbour ending at 12 s, shows the hint from 0 to 12 - 1 - 10
                        // = 1.
                        clip.hintFromSeconds = 0;
                        clip.hintToSeconds =
                            other->snapEndTime() - result.timeDelta - object->snapStartTime();
                    } else {
                        // A 4 s clip at 10 s moved by 1 s, with a neighbour starting at 14 s,
                        // shows the hint from 14 - 1 - 10 = 3 to its own end at 4.
                        clip.hintFromSeconds =
                            other->snapStartTime() - result.timeDelta - object->snapStartTime();
                        clip.hintToSeconds = object->snapDuration();
                    }
                }
            }
        }
        result.clips.push_back(std::move(clip));
    }

    // Several dragged clips can find the same neighbour; these sets let it into each result list
    // once.
    ObjectPointerSet beginnings, ends;
    for (const auto& object : dragging_) {
        const int32_t target = detail::trackNumberOf(*object).value_or(0) + result.trackDelta;
        const double start = object->snapStartTime() + result.timeDelta;
        const double end = object->snapEndTime() + result.timeDelta;
        // A clip with no outgoing transition has a free end, which could meet a neighbour's
        // beginning. The test further down does the same for a free start and a neighbour's end.
        if (!detail::toTransitionOf(*object)) {
            for (const auto& found : rules.transitionableObjectsInVicinityOf(
                     *object, start, end, target, possibleTransitionSeconds, possibleTransitionTracks,
                     CandidateEdge::Beginning, draggingSet_))
                if (beginnings.insert(found.get()).second)
                    result.possibleTransitionsBeginning.push_back(found);
        }
        if (!detail::fromTransitionOf(*object)) {
            for (const auto& found : rules.transitionableObjectsInVicinityOf(
                     *object, start, end, target, possibleTransitionSeconds, possibleTransitionTracks,
                     CandidateEdge::End, draggingSet_))
                if (ends.insert(found.get()).second) result.possibleTransitionsEnd.push_back(found);
        }
    }
    return result;
}

ClipDropResult ClipDragGesture::mouseUp(const GestureEvent& pointer) {
    ClipDropResult result;
    if (!pressed_) return result;
    lastPointer_ = pointer;
    EditingState& editing = *context_.editingState;
    // The threshold was never passed, so this is a click. With the command modifier it toggles the
    // pressed clip in the selection; otherwise that clip becomes the whole selection.
    if (!dragInitiated_) {
        ObjectList selection = editing.selectedObjects();
        const std::string className = pressed_->className();
        std::string key = "Recording_Clip_Select" + className + "_Composition";
        if (pointer.command) {
            const auto found = std::find(selection.begin(), selection.end(), pressed_);
            if (found != selection.end()) {
                selection.erase(found);
                key = "Recording_Clip_Deselect" + className + "_Composition";
            } else {
                selection.push_back(pressed_);
            }
        } else {
            selection = {pressed_};
        }
        if (context_.usage) context_.usage->count(key);
        editing.setSelectedObjects(selection);
        result.outcome = ClipMouseUp::Click;
        // For a click this holds the selection after the change, not clips that were dragged.
        result.draggedClips = editing.selectedObjects();
        reset();
        return result;
    }

    CompositionObjectsContainer& container = *context_.container;
    // Copied now, because reset empties the list before the result is returned.
    result.draggedClips = dragging_;
    const int32_t trackDelta = trackDeltaAt(pointer.location.y);
    // A snapped time from the last preview wins over the pointer, so the clips land where they
    // were shown. Without one, the raw distance from the press is used and checked below.
    double timeDelta =
        overrideValid_ ? deltaOverride_ : (pointer.location.x - dragStartPoint_.x) / pixelsPerSecond();

    if (dragging_.size() == 1 && pointer.command) {
        const int32_t track = detail::trackNumberOf(*dragging_.front()).value_or(0) + trackDelta;
        const double time = insertTimeAt(pointer.location.x);
        if (auto target = InsertInto::objectForInsertion(container, *dragging_.front(), time, track)) {
            // The popover's answer is an undo step of its own; the drag leaves none.
            if (transaction_) transaction_->rollback();
            result.outcome = ClipMouseUp::InsertOffered;
            result.offer = InsertOffer{dragging_.front(), target, time};
            if (context_.usage) context_.usage->count("Sequencer_ShowInsertIntoPopover");
            reset();
            return result;
        }
    }

    // A snapped time was already accepted by the validator during the preview, so only an
    // unsnapped one is checked here, with the same push to the right of 0.
    bool allowed = overrideValid_;
    MoveSnapped snapped = overrideValid_ ? MoveSnapped::Yes : MoveSnapped::No;
    if (!overrideValid_) {
        const DragCheck check = DragValidator(container).canDragClips(dragging_, trackDelta, timeDelta);
        allowed = check.allowed;
        timeDelta += check.tooFarLeftOfZero;
    }
    // Stays the outcome unless the commit succeeds. The error text is filled only by a failed
    // commit, so it is empty when the validator refused the move.
    result.outcome = ClipMouseUp::Refused;
    if (allowed && transaction_) {
        transaction_->step([&] {
            return TimelineModel(container).move(ClipMove{dragging_, trackDelta, timeDelta, snapped});
        });
        if (Status done = transaction_->commit(); done)
            result.outcome = ClipMouseUp::Moved;
        else
            result.error = done.error();
    }
    reset();
    return result;
}

ClipDropResult ClipDragGesture::grabLost() {
    // The remembered event carries its modifiers too, so a drag can still end as a move, a refusal
    // or an insert offer. Without a press the result is Nothing.
    return mouseUp(lastPointer_);
}

void ClipDragGesture::cancel() {
    if (transaction_) transaction_->rollback();
    reset();
}

void ClipDragGesture::reset() {
    // Also reached after a commit or an earlier rollback, so rolling back a finished transaction
    // has to do nothing. The press position, track and last pointer are left as they are, since
    // the next press overwrites them.
    if (transaction_) transaction_->rollback();
    transaction_.reset();
    pressed_.reset();
    dragInitiated_ = false;
    dragging_.clear();
    draggingSet_.clear();
    notDragging_.clear();
    overrideValid_ = false;
}

double ClipDragGesture::thumbScrubTime(Point inClip, double pixelsPerSecond, double movieStartSeconds) {
    // The negated tests also turn away NaN. Both the top edge and the full row height count as
    // outside, while x is not limited.
    if (!(inClip.y > 0 && inClip.y < defaultTrackRowHeight) || !(pixelsPerSecond > 0)) return 0;
    // Example: x = 120 at 60 pixels per second, in a clip whose media starts at 5 s, gives 120 /
    // 60 + 5 = 7 s.
    return inClip.x / pixelsPerSecond + movieStartSeconds;
}

} // namespace vtl
