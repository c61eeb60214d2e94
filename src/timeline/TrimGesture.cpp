#include "timeline/TrimGesture.h"

#include "editing/EditingState.h"
#include "platform/foundation/Log.h"
#include "timeline/ClipEditingObjects.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/TimeSnapper.h"
#include "timeline/TransitionRules.h"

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

EdgeCheck TrimGesture::canDragEdge(const CompositionObjectsContainer&, TrimEdge edge,
                                   const CompositionBaseObject& object, double timeSeconds) {
    EdgeCheck check;
    const double s = edge == TrimEdge::Beginning ? timeSeconds : object.snapStartTime();
    const double e = edge == TrimEdge::Beginning ? object.snapEndTime() : timeSeconds;
    ObjectList candidates;
    if (const auto& track = object.containerTrack()) {
        for (const auto& other : track->clips()) {
            if (!other || other.get() == &object) continue;
            const double os = other->snapStartTime();
            const double oe = other->snapEndTime();
            if ((s < os && os < e) || (os < s && s < oe)) candidates.push_back(other);
        }
    }
    for (const auto& other : candidates) {
        if (other->isTransition()) {
            if (!detail::belongsToTransition(*other, object)) return check;
            continue;
        }
        const double os = other->snapStartTime();
        const double oe = other->snapEndTime();
        const bool swallowed = s < os && oe < e;
        const bool inside = os < s && e < oe;
        if (swallowed || inside || !detail::transitionsToOtherObjects(*other) || detail::isAMask(*other) ||
            detail::isAMask(object)) {
            check.other = other;
            return check;
        }
    }
    check.allowed = true;
    for (const auto& other : candidates) {
        if (other->isTransition() || !detail::transitionsToOtherObjects(*other)) continue;
        const auto incoming = detail::fromTransitionOf(*other);
        const auto outgoing = detail::toTransitionOf(*other);
        if (incoming && detail::transitionFromObject(*incoming).get() == &object) continue;
        if (outgoing && detail::transitionToObject(*outgoing).get() == &object) continue;
        const double overlap = std::min(std::abs(object.snapStartTime() - other->snapEndTime()),
                                        std::abs(object.snapEndTime() - other->snapStartTime()));
        if (overlap > transitionCreationThresholdSeconds) {
            check.other = other;
            break;
        }
    }
    return check;
}

bool TrimGesture::mouseDown(const std::shared_ptr<CompositionBaseObject>& object, TrimEdge edge,
                            const GestureEvent& pointer) {
    VTL_ASSERT(object != nullptr, "represented object was nil");
    if (!object || !context_.container || !context_.editingState) return false;
    cancel();
    if (context_.takeValuesFromInspector) context_.takeValuesFromInspector();
    object_ = object;
    edge_ = edge;
    transaction_.emplace(*context_.container, "Trim");
    dependents_.emplace(*context_.container, object);
    mouseDownTime_ = pointer.location.x / pixelsPerSecond() -
                     (edge == TrimEdge::Beginning ? object->snapStartTime() : object->snapEndTime());
    context_.editingState->setSelectedObjects({object});
    return true;
}

// The first clip in the container's order with an edge in range wins, its end before its start.
double TrimGesture::snapped(double t) const {
    const double w = snapDistancePixels / pixelsPerSecond();
    const CompositionBaseObject* before = nullptr;
    const CompositionBaseObject* after = nullptr;
    if (const auto* media = object_->asMediaTrack()) {
        before = media->beforeAnchoredObject().get();
        after = media->afterAnchoredObject().get();
    }
    for (const auto& other : context_.container->allObjects()) {
        if (!other || other == object_ || other.get() == before || other.get() == after) continue;
        // Its dependents follow the edge: snapping to them would hold it where it was.
        if (object_->isDependentTrack(other.get())) continue;
        if (std::abs(other->snapEndTime() - t) < w) return other->snapEndTime();
        if (std::abs(other->snapStartTime() - t) < w) return other->snapStartTime();
    }
    return t;
}

bool TrimGesture::moveEdge(CompositionBaseObject& object, TrimEdge edge, double& t, double& edgeOffset) {
    if (auto* media = detail::mediaTrackOf(object)) {
        double m = std::max(0.0, t - object.startTime());
        if (edge == TrimEdge::End) {
            m = std::min(m, media->duration());
            m = std::max(m, media->movieStartTime() + minimumClipSeconds);
            if (const auto incoming = detail::fromTransitionOf(object))
                m = std::max(m, incoming->endTime() + minimumClipSeconds - object.startTime());
            const double before = media->movieEndTime();
            media->setMovieEndTime(m);
            edgeOffset = m;
            return media->movieEndTime() != before;
        }
        m = std::min(m, media->movieEndTime() - minimumClipSeconds);
        if (const auto outgoing = detail::toTransitionOf(object))
            m = std::min(m, outgoing->startTime() - minimumClipSeconds - object.startTime());
        const double before = media->movieStartTime();
        media->setMovieStartTime(m);
        edgeOffset = m;
        return media->movieStartTime() != before;
    }
    auto* rectangular = detail::rectangularOf(object);
    bool moved = false;
    if (edge == TrimEdge::End) {
        t = std::max(t, object.startTime() + minimumClipSeconds);
        if (!rectangular || rectangular->shouldSetEndTime(t)) {
            object.setEndTime(t);
            moved = true;
        }
    } else {
        t = std::min(t, object.endTime() - minimumClipSeconds);
        if (!rectangular || rectangular->shouldSetStartTime(t)) {
            object.setStartTime(t);
            moved = true;
        }
    }
    edgeOffset = t - object.startTime();
    return moved;
}

std::optional<TrimStep> TrimGesture::mouseDragged(const GestureEvent& pointer) {
    if (!object_ || !transaction_) return std::nullopt;
    double t = pointer.location.x / pixelsPerSecond() - mouseDownTime_;
    const EdgeCheck check = canDragEdge(*context_.container, edge_, *object_, t);
    if (!check.allowed) return std::nullopt;
    TrimStep step;
    if (check.other) {
        const bool objectIsLater = edge_ == TrimEdge::Beginning;
        const CompositionBaseObject& later = objectIsLater ? *object_ : *check.other;
        const CompositionBaseObject& earlier = objectIsLater ? *check.other : *object_;
        step.showsTransitionHint = true;
        step.hintOther = check.other;
        step.hintFromSeconds = later.snapStartTime() - object_->startTime();
        step.hintToSeconds = earlier.snapEndTime() - object_->startTime();
    }
    t = std::max(snapped(t), 0.0);
    double edgeOffset = 0;
    transaction_->step([&] {
        step.edgeMoved = moveEdge(*object_, edge_, t, edgeOffset);
        dependents_->follow();
        return Status{};
    });
    if (!transaction_->status()) return std::nullopt;
    if (step.edgeMoved) {
        changed_ = true;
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
    transaction_.reset();
    dependents_.reset();
    object_.reset();
    popoverOpened_ = false;
    changed_ = false;
    return done;
}

void TrimGesture::cancel() {
    if (transaction_) transaction_->rollback();
    transaction_.reset();
    dependents_.reset();
    object_.reset();
    popoverOpened_ = false;
    changed_ = false;
}

} // namespace vtl
