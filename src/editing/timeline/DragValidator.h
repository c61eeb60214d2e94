#pragma once
// Whether clips may move by a track and time delta: nothing may land above the top track, and a
// clip may overlap others only where the overlap can become a transition. Reports the objects in
// the way, whether transitions would arise, the shortest such overlap and how far the group must
// be pushed right so that it does not start before 0. Looks tracks up without making them (a
// missing track is empty), so asking never changes the model. Plain logic over the container;
// made where needed, owns nothing.

#include "editing/timeline/ClipTimeIndex.h"
#include "model/CompositionObjectsContainer.h"

#include <cstdint>
#include <memory>

namespace vtl {

// Whether the moved objects stay where they are (a copy), so the rest of the group is in the way.
enum class MoveKind { Move, Copy };

// Every field is written by each check.
struct DragCheck {
    bool allowed = false;
    ObjectList objectsInTheWay;
    bool wouldCreateTransition = false;
    // The shortest overlap that would become a transition, seconds; 0 when none.
    double minimumAvailableSpace = 0;
    // How far the earliest clip would start before 0 (the check moves the group that much less).
    double tooFarLeftOfZero = 0;
};

struct SingleDragCheck {
    bool allowed = true;
    std::shared_ptr<CompositionBaseObject> objectInTheWay;
    bool wouldCreateTransition = false;
    bool hasMinimumSpace = false;
    double minimumSpace = 0;
};

class DragValidator {
public:
    explicit DragValidator(CompositionObjectsContainer& container)
        : container_(container) {}

    DragCheck canDragClips(const ObjectList& clips, int32_t trackDelta, double timeDelta,
                           MoveKind kind = MoveKind::Move) const;
    // One object onto a track (null: a track not made yet, so empty).
    SingleDragCheck canDragClip(const CompositionBaseObject& object,
                                const CompositionObjectsContainerTrack* track, double timeDelta,
                                const ObjectList& objectsToIgnore) const;

private:
    // The object moved by the delta, against the clips it would overlap there (in the track's order).
    static SingleDragCheck judge(const CompositionBaseObject& object, const ObjectList& overlapping,
                                 double timeDelta);

    CompositionObjectsContainer& container_;
};

} // namespace vtl
