#pragma once
// Transitions made by overlapping clips on one track: the partner a prospective placement would
// blend with, the transitions a placement calls for once it is made, and the neighbours that could
// take a transition near a dragged clip. Only objects that transition to other objects take part;
// an overlap must be longer than 0.05 s to become a transition. Plain logic over the container,
// reading only the clips near the place asked about; owns nothing.

#include "editing/timeline/ClipTimeIndex.h"
#include "model/CompositionObjectsContainer.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace vtl {

inline constexpr double transitionCreationThresholdSeconds = 0.05;
// How near a neighbour must lie, in time and in tracks, to show a possible transition.
inline constexpr double possibleTransitionSeconds = 2.0;
inline constexpr int32_t possibleTransitionTracks = 1;

struct TransitionPartner {
    std::shared_ptr<CompositionBaseObject> partner;
    // The partner overlaps the object's beginning (the partner comes first).
    bool atBeginning = false;
};

// Which edge of the candidates lies near the object: their beginning near its end, or their end
// near its start.
enum class CandidateEdge { Beginning, End };

class TransitionRules {
public:
    explicit TransitionRules(CompositionObjectsContainer& container)
        : container_(container) {}
    // Reading the clips from `clips` instead of the tracks, for many questions while the clips stay
    // where they are (a drag step, the placements after a move; the transitions made meanwhile do
    // not count). It may leave out clips that every question excludes (the dragged ones).
    TransitionRules(CompositionObjectsContainer& container, const ClipTimeIndex& clips)
        : container_(container)
        , givenClips_(&clips) {}

    // The partner a placement (start, end, track) would overlap, or none.
    std::optional<TransitionPartner> clipRequiresTransition(const CompositionBaseObject& object,
                                                            double startSeconds, double endSeconds,
                                                            int32_t trackNumber,
                                                            const ObjectPointerSet& excluded) const;
    // Makes the transitions the object's current placement calls for; answers how many.
    int insertIfNecessaryTransitionForClip(const std::shared_ptr<CompositionBaseObject>& object) const;
    ObjectList transitionableObjectsInVicinityOf(const CompositionBaseObject& object, double startSeconds,
                                                 double endSeconds, int32_t trackNumber,
                                                 double timeThresholdSeconds, int32_t trackThreshold,
                                                 CandidateEdge edge, const ObjectPointerSet& excluded) const;
    // The one visible object on the object's track whose span strictly contains the time.
    std::shared_ptr<CompositionBaseObject> transitionCandidateForObject(const CompositionBaseObject& object,
                                                                        double timeSeconds) const;
    // A transition's own handle dragged to x (in the handle's view) at that scale.
    static void trimTransition(CompositionBaseObject& transition, bool beginning, double x,
                               double pixelsPerSecond);
    // A transition from `from` to `to` on `to`'s track, in the container.
    std::shared_ptr<CompositionBaseObject>
    makeTransition(const std::shared_ptr<CompositionBaseObject>& from,
                   const std::shared_ptr<CompositionBaseObject>& to) const;

private:
    // The given index, or one made in `own` from the tracks as they are now.
    const ClipTimeIndex& clips(std::optional<ClipTimeIndex>& own) const;
    // Objects on the track (by number) other than the object whose span strictly contains t.
    static ObjectList containing(const ClipTimeIndex& clips, const CompositionBaseObject& object,
                                 int32_t trackNumber, double t);

    CompositionObjectsContainer& container_;
    const ClipTimeIndex* givenClips_ = nullptr;
};

} // namespace vtl
