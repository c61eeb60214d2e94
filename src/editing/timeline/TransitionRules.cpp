/*
 * Answers overlap questions about clips on a track and turns overlaps into transitions. A query
 * takes its clips from the index given at construction or from one built for that call, drops
 * transitions and objects that can't take part, and compares the rest with the start and end of
 * the object. Insertion runs the same lookup on the object's present span and hands each lone
 * partner to makeTransition, which adds the new transition to the container. Looking up a partner
 * changes nothing, so a placement can be tried before the clip moves there.
 */
#include "editing/timeline/TransitionRules.h"

#include "editing/timeline/ClipEditingObjects.h"

#include <algorithm>
#include <cmath>

namespace vtl {

// The caller's optional holds an index built here, so the returned reference is good only while
// that optional lives. A given index is used as it stands, without looking at the tracks again.
const ClipTimeIndex& TransitionRules::clips(std::optional<ClipTimeIndex>& own) const {
    if (givenClips_) return *givenClips_;
    return own.emplace(container_);
}

// Read from the track's own clips near the time rather than the whole composition; where several
// match, the container's order decides which comes first.
ObjectList TransitionRules::containing(const ClipTimeIndex& index, const CompositionBaseObject& object,
                                       int32_t trackNumber, double t) {
    ObjectList found = index.containing(trackNumber, t);
    // A transition lies on the track of the clip it leads to, across the overlap, so leaving it in
    // would make one partner look like two and defeat the callers that act only on a single match.
    std::erase_if(found, [&](const auto& other) {
        return other.get() == &object || other->isTransition() || !detail::transitionsToOtherObjects(*other);
    });
    if (found.size() > 1)
        std::stable_sort(found.begin(), found.end(), [&](const auto& x, const auto& y) {
            return index.containerOrder(*x) < index.containerOrder(*y);
        });
    return found;
}

std::optional<TransitionPartner>
TransitionRules::clipRequiresTransition(const CompositionBaseObject& object, double startSeconds,
                                        double endSeconds, int32_t trackNumber,
                                        const ObjectPointerSet& excluded) const {
    // Asks for the clip across the start first, then the one across the end, so a placement
    // overlapping at both edges reports its earlier partner. With neighbours at 0–5 and 8–12, a
    // placement at 4–9 answers the first one, atBeginning true. A clip lying wholly inside the
    // placement crosses neither edge and is not found. The creation threshold isn't applied here,
    // so an overlap of 0.02 s still names a partner.
    if (!detail::transitionsToOtherObjects(object)) return std::nullopt;
    std::optional<ClipTimeIndex> own;
    const ClipTimeIndex& index = clips(own);
    for (const bool atBeginning : {true, false}) {
        for (const auto& other :
             containing(index, object, trackNumber, atBeginning ? startSeconds : endSeconds)) {
            if (!excluded.count(other.get())) return TransitionPartner{other, atBeginning};
        }
    }
    return std::nullopt;
}

// Checks neither the overlap's length nor whether either clip already has a transition at that
// edge; that is for the caller to do first. Answers null, with the container untouched, when no
// transition can be built between the two.
std::shared_ptr<CompositionBaseObject>
TransitionRules::makeTransition(const std::shared_ptr<CompositionBaseObject>& from,
                                const std::shared_ptr<CompositionBaseObject>& to) const {
    auto transition = CompositionTransition::transitionWithObjects(from, to, &container_);
    if (!transition) return nullptr;
    transition->setupTimes();
    // Set before the object is added, since KeepTrack asks the container to leave the track as it
    // is.
    transition->setContainerTrack(to->containerTrack());
    container_.addObjectAndAssignFreeTrackID(transition, TrackAssignment::KeepTrack);
    return transition;
}

int TransitionRules::insertIfNecessaryTransitionForClip(
    const std::shared_ptr<CompositionBaseObject>& object) const {
    if (!object || !detail::transitionsToOtherObjects(*object) || !object->containerTrack()) return 0;
    const int32_t track = object->containerTrack()->trackNumber();
    int made = 0;
    std::optional<ClipTimeIndex> own;
    const ClipTimeIndex& index = clips(own);
    const double s = object->snapStartTime();
    const ObjectList before = containing(index, *object, track, s);
    // Exactly one clip must cross the edge. With two or more there is no single partner to blend
    // with, so none is made.
    if (before.size() == 1) {
        const auto& other = before.front();
        // Each clip takes one transition per edge, so both the object's beginning and the
        // partner's end must be free. The overlap must also exceed the threshold: a partner ending
        // at 5 with the object starting at 4.5 overlaps by 0.5 s and gets one, while a start at
        // 4.97 leaves 0.03 s and gets none.
        if (!detail::fromTransitionOf(*object) &&
            std::abs(other->snapEndTime() - s) > transitionCreationThresholdSeconds &&
            !detail::toTransitionOf(*other) && makeTransition(other, object))
            ++made;
    }
    const double e = object->snapEndTime();
    const ObjectList after = containing(index, *object, track, e);
    if (after.size() == 1) {
        const auto& other = after.front();
        // The same test mirrored: the object is now the clip the transition leaves, and the
        // overlap runs from the partner's start to the object's end.
        if (!detail::toTransitionOf(*object) && !detail::fromTransitionOf(*other) &&
            std::abs(other->snapStartTime() - e) > transitionCreationThresholdSeconds &&
            makeTransition(object, other))
            ++made;
    }
    return made;
}

ObjectList TransitionRules::transitionableObjectsInVicinityOf(const CompositionBaseObject& object,
                                                              double startSeconds, double endSeconds,
                                                              int32_t trackNumber,
                                                              double timeThresholdSeconds,
                                                              int32_t trackThreshold, CandidateEdge edge,
                                                              const ObjectPointerSet& excluded) const {
    ObjectList found;
    if (!detail::transitionsToOtherObjects(object)) return found;
    const double s = startSeconds;
    const double e = endSeconds;
    const double t = timeThresholdSeconds;
    std::optional<ClipTimeIndex> own;
    const ClipTimeIndex& index = clips(own);
    // Only the tracks within the threshold can hold candidates, and on them only the clips whose
    // edge lies within the threshold of the object's.
    for (int32_t number = std::max(0, trackNumber - trackThreshold); number <= trackNumber + trackThreshold;
         ++number) {
        // The edge named is the candidate's, so it is compared with the object's opposite one. For
        // an object at 4–10 and a threshold of 2, Beginning looks for clips starting between 8 and
        // 12, and End for clips ending between 2 and 6.
        const ObjectList near = edge == CandidateEdge::Beginning ? index.startingWithin(number, e - t, e + t)
                                                                 : index.endingWithin(number, s - t, s + t);
        for (const auto& other : near) {
            if (!other || other.get() == &object || other->isTransition()) continue;
            if (!(other->snapStartTime() < e + t && other->snapEndTime() > s - t)) continue;
            if (!detail::transitionsToOtherObjects(*other)) continue;
            if (edge == CandidateEdge::Beginning) {
                // A clip whose beginning already has a transition can't take another there; the
                // End branch asks the same of the candidate's end.
                if (!(other->snapStartTime() > e - t) || detail::fromTransitionOf(*other)) continue;
            } else {
                if (!(other->snapEndTime() < s + t) || detail::toTransitionOf(*other)) continue;
            }
            if (excluded.count(other.get())) continue;
            found.push_back(other);
        }
    }
    return found;
}

std::shared_ptr<CompositionBaseObject>
TransitionRules::transitionCandidateForObject(const CompositionBaseObject& object, double timeSeconds) const {
    if (!detail::transitionsToOtherObjects(object) || !object.containerTrack()) return nullptr;
    ObjectList found;
    for (const auto& other : container_.cachedOnlyObjects()) {
        if (!other || other.get() == &object || other->containerTrack() != object.containerTrack()) continue;
        if (other->snapEndTime() > timeSeconds && other->snapStartTime() < timeSeconds &&
            detail::transitionsToOtherObjects(*other))
            found.push_back(other);
    }
    // Several clips across the time are as good as none, because the choice between them would be
    // arbitrary.
    return found.size() == 1 ? found.front() : nullptr;
}

void TransitionRules::trimTransition(CompositionBaseObject& transition, bool beginning, double x,
                                     double pixelsPerSecond) {
    auto* t = dynamic_cast<CompositionTransition*>(&transition);
    // Written as a negated comparison so that a scale that is NaN is turned away along with zero
    // and negative ones, before the division.
    if (!t || !(pixelsPerSecond > 0)) return;
    // Both handles measure x from the transition's start: with a start of 10 s, x = 30 at 60
    // pixels per second gives 10.5 s.
    const double time = t->startTime() + x / pixelsPerSecond;
    if (beginning)
        t->setTransitionStartTimeInGlobalTime(time);
    else
        t->setTransitionEndTimeInGlobalTime(time);
}

} // namespace vtl
