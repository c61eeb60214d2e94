/*
 * Drags one edge of a transition to change its length, as a single undo step. mouseDown opens the
 * transaction and records how far the pointer is from the edge, mouseDragged clamps the wanted
 * time and trims through TransitionRules, and mouseUp commits if an edge ever moved. cancel rolls
 * back instead; the destructor and a new accepted press use it too. Transaction, transition and
 * changed flag are cleared together, so each gesture starts fresh.
 */
#include "timeline/TransitionTrimGesture.h"

#include "editing/timeline/TransitionRules.h"
#include "objects/CompositionTransition.h"
#include "timeline/SequencerGeometry.h"

#include <algorithm>
#include <cmath>

namespace vtl {

TransitionTrimGesture::TransitionTrimGesture(const ClipEditingContext& context)
    : context_(context) {}

TransitionTrimGesture::~TransitionTrimGesture() {
    cancel();
}

// Read on each use, so a change of scale during the drag is taken into account.
double TransitionTrimGesture::pixelsPerSecond() const {
    return context_.geometry ? context_.geometry->pixelsPerSecond() : initialPixelsPerSecond;
}

double TransitionTrimGesture::edgeTime() const {
    const auto* transition = dynamic_cast<const CompositionTransition*>(transition_.get());
    if (!transition) return 0;
    return beginning_ ? transition->transitionStartTimeInGlobalTime()
                      : transition->transitionEndTimeInGlobalTime();
}

bool TransitionTrimGesture::mouseDown(const std::shared_ptr<CompositionBaseObject>& transition,
                                      bool beginning, const GestureEvent& pointer) {
    // Checked before cancel, so a refused press leaves a running gesture as it was.
    if (!dynamic_cast<const CompositionTransition*>(transition.get()) || !context_.container ||
        !std::isfinite(pointer.location.x))
        return false;
    cancel();
    // Has to come before the transaction opens, so that what it applies is not done inside this
    // step.
    if (context_.takeValuesFromInspector) context_.takeValuesFromInspector();
    transition_ = transition;
    beginning_ = beginning;
    transaction_.emplace(*context_.container, "Transition Length");
    // Needs transition_ and beginning_ set already, as edgeTime reads both. A press at x 205 with
    // 100 px per second on an edge at 2 s stores 0.05; dragging to x 255 then asks for 2.5 s.
    pressOffsetSeconds_ = pointer.location.x / pixelsPerSecond() - edgeTime();
    return true;
}

bool TransitionTrimGesture::mouseDragged(const GestureEvent& pointer) {
    auto* transition = dynamic_cast<CompositionTransition*>(transition_.get());
    if (!transition || !transaction_ || !std::isfinite(pointer.location.x)) return false;
    double t = pointer.location.x / pixelsPerSecond() - pressOffsetSeconds_;
    // The model ignores an edge past its limits; held at the limit, a fast drag still gets there.
    if (beginning_)
        t = std::clamp(t, transition->startTime(),
                       std::max(transition->startTime(), transition->transitionEndTimeInGlobalTime()));
    else
        t = std::clamp(t, std::min(transition->endTime(), transition->transitionStartTimeInGlobalTime()),
                       transition->endTime());
    const double before = edgeTime();
    if (t == before) return false;
    transaction_->step([&] {
        // The rule takes the edge as pixels from the transition's start time, not as a global
        // time.
        TransitionRules::trimTransition(*transition, beginning_,
                                        (t - transition->startTime()) * pixelsPerSecond(), pixelsPerSecond());
        return Status{};
    });
    if (!transaction_->status()) return false;
    // The edge is read again because the rule may leave it where it was; only a real move makes
    // mouseUp commit.
    const bool moved = edgeTime() != before;
    changed_ = changed_ || moved;
    return moved;
}

Status TransitionTrimGesture::mouseUp() {
    if (!transition_ || !transaction_) return {};
    Status done;
    if (changed_) {
        done = transaction_->commit();
    } else {
        // A press without movement leaves no undo step, but an error the transaction holds still
        // reaches the caller.
        transaction_->rollback();
        if (!transaction_->status()) done = transaction_->status();
    }
    transaction_.reset();
    transition_.reset();
    changed_ = false;
    return done;
}

void TransitionTrimGesture::cancel() {
    if (transaction_) transaction_->rollback();
    transaction_.reset();
    transition_.reset();
    changed_ = false;
}

} // namespace vtl
