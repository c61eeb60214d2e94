#pragma once
// The requests that change where clips lie in time and on the tracks: moves, shifts, trims and
// splits. Each carries the clips' dependent clips (a recording's sound, say) itself, so no caller
// can part a clip from them: a move or shift takes them by as much and moves the whole group or
// changes nothing, a trim takes the dependents' edges that met the moved one along, and a split
// cuts them with their owner. Every gesture, key, popover, menu item and document command that
// moves, trims or splits clips asks it. Borrows the container, which outlives it; made on the stack
// for one edit and run inside that edit's EditTransaction. Main thread only.

#include "editing/timeline/ClipTrim.h"
#include "editing/timeline/DragValidator.h"
#include "model/CompositionObjectsContainer.h"
#include "model/DependentClips.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vtl {

// Media clips whose visible start would fall below this land at 0.
inline constexpr double minimumStartSeconds = 0.01;

// Whether the delta of a move came from snapping (stricter about keeping incoming transitions).
enum class MoveSnapped { No, Yes };

// Whether a request looks for room where the group lands, or the caller has found or made it (a
// clip shifted to touch its neighbour, which the check would take for an overlap; a gap closed; the
// place a clip's later part leaves to a still).
enum class MoveRoom { Checked, Given };

// A clip and how far it moves in time.
struct ClipShift {
    std::shared_ptr<CompositionBaseObject> clip;
    double deltaSeconds = 0;
};

// Clips to move by a track and time delta, as a drag moves them.
struct ClipMove {
    ObjectList clips;
    int32_t trackDelta = 0;
    double timeDelta = 0;
    MoveSnapped snapped = MoveSnapped::No;
    MoveRoom room = MoveRoom::Checked;
};

class TimelineModel {
public:
    explicit TimelineModel(CompositionObjectsContainer& container)
        : container_(container) {}

    // The clips followed by the dependent clips of each: what a request for them moves.
    ObjectList movingGroup(const ObjectList& clips) const;

    // Whether the group of the move may go there, as a drag shows it.
    DragCheck check(const ClipMove& move) const;
    // The edit requests below answer alike: a request that fails says why and has changed nothing.

    // Moves the group as a drag does: transitions the new places leave behind go, overlaps become
    // transitions, a group that would start before 0 starts at 0 (anchored clips keep their time
    // unless they change tracks). Refuses where a clip of the group cannot go.
    Status move(const ClipMove& move);

    // Shifts the group in time, each clip on its own track, its transitions left as they are.
    // Checked: refuses where a clip of the group would meet one that stays (the `leaving` ones
    // aside) beyond what a transition joins, and makes the transitions its new places call for.
    Status shift(const ObjectList& clips, double deltaSeconds, MoveRoom room, const ObjectList& leaving = {});

    // Shifts every clip that begins at or after the time (a dependent clip where its owner goes)
    // later by the delta, transitions and all, as an insertion there makes room. Refuses where a clip
    // that moves would meet one that stays.
    Status shiftLater(double timeSeconds, double deltaSeconds);
    // Shifts each clip given by its own delta, whole and on its own track, in the order given, their
    // dependent clips left as they are: for a clip and its dependents given together (the pieces of
    // a recording just imported, closed up where it paused). Refuses where a clip would overlap one
    // not given, or start before 0.
    Status shiftEach(const std::vector<ClipShift>& shifts);

    // Splits the objects at the time with their dependent clips (see splitObjectsWithDependentClips):
    // each split object followed by its later piece. Refuses where none lies across the time.
    Result<ObjectList> split(const ObjectList& objects, double timeSeconds,
                             const DependentCutChoice& cutsDependent = {});
    // Splits only the clips given, their dependent clips left as they are: for a clip and its
    // dependents given together (a recording just imported, cut where it paused).
    Result<ObjectList> splitEach(const ObjectList& clips, double timeSeconds);

    // Trims the clip's edge to the time as its handle does, its dependents following, and joins the
    // clip with a transition to the one the edge now meets. Refuses where the edge cannot go.
    Status trimEdge(const std::shared_ptr<CompositionBaseObject>& clip, TrimEdge edge, double timeSeconds);
    // A trim of the clip, its dependents following from where they lie now: what a gesture holds
    // from press to release.
    ClipTrim trim(const std::shared_ptr<CompositionBaseObject>& clip) const;

    // An object being made, before a composition's timeline shows it (held by no container, or by
    // an offscreen one such as a snippet's preview), gets its span here: its first place, or the
    // place its builder lays it out at. Refuses an object a composition's timeline shows, which
    // moves by the requests above.
    static Status placeNew(CompositionBaseObject& object, double startSeconds, double endSeconds);
    // Moves such an object whole by the delta: a kind whose end does not follow its start when
    // moved (a recording's end time, a composition object's span) keeps its length too.
    static Status shiftNew(CompositionBaseObject& object, double deltaSeconds);
    // Moves one edge of such an object to the time as its kind's setter does: the keyframes stretch
    // as its stretch mode has them, a track's start moves it whole. For a snippet's length as its
    // sheet sets it, or a part of a snippet that ends with another.
    static Status moveNewEdge(CompositionBaseObject& object, TrimEdge edge, double timeSeconds);

    // Runs a change that may move the clip as a side effect (a new media entry gives a track the
    // length of its new media), then puts the clip back where it was: its start and end times, and
    // a media clip's window into its media. It never takes a clip anywhere new, so it looks for no
    // room, on the timeline or off it.
    static void keepingSpan(CompositionBaseObject& clip, const std::function<void()>& change);

private:
    CompositionObjectsContainer& container_;
};

} // namespace vtl
