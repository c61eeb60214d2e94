/*
 * Runs one trim of a clip edge, from press to release, inside a single transaction. The press
 * records how far the pointer is from the edge; each drag turns the pointer into an edge time,
 * checks it, snaps it and hands it to the model's trim. The release adds a needed transition and
 * commits, or rolls back if nothing moved. object_, transaction_ and trim_ are set together at the
 * press and cleared together at the end.
 */
#include "timeline/TrimGesture.h"

#include "editing/EditingState.h"
#include "editing/timeline/ClipEditingObjects.h"
#include "editing/timeline/TimelineModel.h"
#include "editing/timeline/TransitionRules.h"
#include "platform/foundation/Log.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/TimeSnapper.h"

#include <algorithm>
#include <cmath>

namespace vtl {

TrimGesture::TrimGesture(const ClipEditingContext& context)
    : context_(context) {}

TrimGesture::~TrimGesture() {
    cancel();
}

double TrimGesture::pixelsPerSecond() const {
    return context_.geometry ? context_.geometry->pixelsPerSecond() : initialPixelsPerSecond;
}

bool TrimGesture::mouseDown(const std::shared_ptr<CompositionBaseObject>& object, TrimEdge edge,
                            const GestureEvent& pointer) {
    VTL_ASSERT(object != nullptr, "represented object was nil");
    if (!object || !context_.container || !context_.editingState) return false;
    // A trim still running is rolled back before its members are replaced.
    cancel();
    // Runs before the transaction opens, so edits it makes do not become part of the "Trim" step.
    if (context_.takeValuesFromInspector) context_.takeValuesFromInspector();
    object_ = object;
    edge_ = edge;
    transaction_.emplace(*context_.container, "Trim");
    trim_.emplace(TimelineModel(*context_.container).trim(object));
    // Holds the grab offset, not a time of day: at 50 pixels per second a press at x 520 on an end
    // at 10 s gives 0.4, and a drag to x 620 then asks for 12.4 - 0.4 = 12 s.
    mouseDownTime_ = pointer.location.x / pixelsPerSecond() -
                     (edge == TrimEdge::Beginning ? object->snapStartTime() : object->snapEndTime());
    context_.editingState->setSelectedObjects({object});
    return true;
}

// The first clip in the container's order with an edge in range wins, its end before its start.
double TrimGesture::snapped(double t) const {
    // The snap distance is fixed in pixels, so in seconds it shrinks as the timeline is zoomed in.
    const double w = snapDistancePixels / pixelsPerSecond();
    const CompositionBaseObject* before = nullptr;
    const CompositionBaseObject* after = nullptr;
    if (const auto* media = object_->asMediaTrack()) {
        before = media->beforeAnchoredObject().get();
        after = media->afterAnchoredObject().get();
    }
    for (const auto& other : context_.container->allObjects()) {
        // The clip itself would match its own edge, and a media clip's anchored neighbours on
        // either side are left out as well.
        if (!other || other == object_ || other.get() == before || other.get() == after) continue;
        // Its dependents follow the edge: snapping to them would hold it where it was.
        if (object_->isDependentTrack(other.get())) continue;
        if (std::abs(other->snapEndTime() - t) < w) return other->snapEndTime();
        if (std::abs(other->snapStartTime() - t) < w) return other->snapStartTime();
    }
    return t;
}

std::optional<TrimStep> TrimGesture::mouseDragged(const GestureEvent& pointer) {
    if (!object_ || !transaction_) return std::nullopt;
    double t = pointer.location.x / pixelsPerSecond() - mouseDownTime_;
    // The check sees the time before snapping, and a refusal leaves the transaction untouched so
    // the drag can go on.
    const EdgeCheck check = canDragEdge(edge_, *object_, t);
    if (!check.allowed) return std::nullopt;
    TrimStep step;
    if (check.other) {
        const bool objectIsLater = edge_ == TrimEdge::Beginning;
        const CompositionBaseObject& later = objectIsLater ? *object_ : *check.other;
        const CompositionBaseObject& earlier = objectIsLater ? *check.other : *object_;
        step.showsTransitionHint = true;
        step.hintOther = check.other;
        // The overlap runs from the later clip's start to the earlier clip's end, relative to the
        // trimmed clip. Dragging the end of a clip at 0 to 10 s over one starting at 8 s gives 8
        // to 10.
        step.hintFromSeconds = later.snapStartTime() - object_->startTime();
        step.hintToSeconds = earlier.snapEndTime() - object_->startTime();
    }
    // The clamp follows the snapping, so a snapped time cannot fall below 0 either.
    t = std::max(snapped(t), 0.0);
    double edgeOffset = 0;
    transaction_->step([&] {
        step.edgeMoved = trim_->moveEdge(edge_, t, edgeOffset);
        return Status{};
    });
    if (!transaction_->status()) return std::nullopt;
    if (step.edgeMoved) {
        changed_ = true;
        // moveEdge() fills edgeOffset, which is measured from the clip's start time; the start is
        // read after the move.
        context_.editingState->setCurrentTime(object_->startTime() + edgeOffset);
    }
    step.openPopover = !popoverOpened_;
    popoverOpened_ = true;
    step.durationSeconds = object_->snapDuration();
    return step;
}

Status TrimGesture::mouseUp() {
    if (!object_ || !transaction_) return {};
    Status done;
    if (changed_) {
        // The transition is made inside the same transaction, so one undo takes back both it and
        // the trim.
        transaction_->step([&] {
            TransitionRules(*context_.container).insertIfNecessaryTransitionForClip(object_);
            return Status{};
        });
        done = transaction_->commit();
    } else {
        // A trim that moved nothing leaves no empty undo step.
        transaction_->rollback();
        if (!transaction_->status()) done = transaction_->status();
    }
    // The members are cleared even when the commit failed, so the gesture is ready for another
    // press and the caller gets the failure through the result.
    transaction_.reset();
    trim_.reset();
    object_.reset();
    popoverOpened_ = false;
    changed_ = false;
    return done;
}

void TrimGesture::cancel() {
    if (transaction_) transaction_->rollback();
    transaction_.reset();
    trim_.reset();
    object_.reset();
    popoverOpened_ = false;
    changed_ = false;
}

} // namespace vtl
