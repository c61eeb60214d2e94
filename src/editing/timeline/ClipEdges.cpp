/*
 * Judges and carries out the dragging of a clip's beginning or end. canDragEdge tests the span the
 * clip would have against the other clips on its track and changes nothing. moveClipEdge limits
 * the requested time and writes it, either as a media track's movie start or end or as the
 * object's own start or end time.
 */
#include "editing/timeline/ClipEdges.h"

#include "editing/timeline/ClipEditingObjects.h"
#include "editing/timeline/TransitionRules.h"

#include <algorithm>
#include <cmath>

namespace vtl {

EdgeCheck canDragEdge(TrimEdge edge, const CompositionBaseObject& object, double timeSeconds) {
    EdgeCheck check;
    // The dragged edge takes the proposed time and the other edge stays at its snap time.
    const double s = edge == TrimEdge::Beginning ? timeSeconds : object.snapStartTime();
    const double e = edge == TrimEdge::Beginning ? object.snapEndTime() : timeSeconds;
    ObjectList candidates;
    if (const auto& track = object.containerTrack()) {
        for (const auto& other : track->clips()) {
            if (!other || other.get() == &object) continue;
            const double os = other->snapStartTime();
            const double oe = other->snapEndTime();
            // The strict comparisons let clips touch: for a span of 2 to 6, a clip from 5 to 8 is
            // a candidate, one starting at 6 is not.
            if ((s < os && os < e) || (os < s && s < oe)) candidates.push_back(other);
        }
    }
    for (const auto& other : candidates) {
        if (other->isTransition()) {
            // Reaching into a transition that does not belong to this object ends the check before
            // allowed is set, and names no other clip.
            if (!detail::belongsToTransition(*other, object)) return check;
            continue;
        }
        const double os = other->snapStartTime();
        const double oe = other->snapEndTime();
        // With a span of 2 to 6, a clip from 3 to 5 is swallowed, and one from 1 to 9 has the span
        // inside it. Only an overlap at one end can pass, and then only if the other clip can have
        // transitions and neither is a mask.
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
        // A neighbour already joined to this object by a transition is passed over.
        if (incoming && detail::transitionFromObject(*incoming).get() == &object) continue;
        if (outgoing && detail::transitionToObject(*outgoing).get() == &object) continue;
        // The smaller distance belongs to the side where the clips meet: an object from 2 to 6 and
        // a neighbour from 5 to 8 give min(6, 1) = 1. Above the threshold the neighbour is
        // reported in other, while allowed stays true.
        const double overlap = std::min(std::abs(object.snapStartTime() - other->snapEndTime()),
                                        std::abs(object.snapEndTime() - other->snapStartTime()));
        if (overlap > transitionCreationThresholdSeconds) {
            check.other = other;
            break;
        }
    }
    return check;
}

bool moveClipEdge(const TimeMoveKey& key, CompositionBaseObject& object, TrimEdge edge, double& t,
                  double& edgeOffset) {
    if (auto* media = detail::mediaTrackOf(object)) {
        // Media edges are counted from the object's start, so only the movie times change and t is
        // left as it came.
        double m = std::max(0.0, t - object.startTime());
        if (edge == TrimEdge::End) {
            m = std::min(m, object.duration());
            // The lower limits come after the duration limit and win over it. With a start of 10
            // and an incoming transition ending at 12, m is at least 2 plus minimumClipSeconds.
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
        // The limited time goes back to the caller through t, even if the rectangular object then
        // refuses it and nothing moves.
        t = std::max(t, object.startTime() + minimumClipSeconds);
        if (!rectangular || rectangular->shouldSetEndTime(t)) {
            object.setEndTime(key, t);
            moved = true;
        }
    } else {
        t = std::min(t, object.endTime() - minimumClipSeconds);
        if (!rectangular || rectangular->shouldSetStartTime(t)) {
            object.setStartTime(key, t);
            moved = true;
        }
    }
    edgeOffset = t - object.startTime();
    return moved;
}

} // namespace vtl
