/*
 * Carries out the edits of the timeline: moving, shifting, splitting and trimming clips, and
 * timing objects that no timeline shows yet. Requests that can be refused are decided from the
 * present places before anything changes, so a refusal leaves the clips as they were. Moves and
 * shifts of a selection first widen it to the dependent clips, then change times and tracks, and
 * only then look for transitions to make, since those depend on where the clips ended up. The time
 * setters take a TimeMoveKey, which is made afresh for the calls that need it.
 */
#include "editing/timeline/TimelineModel.h"

#include "editing/timeline/ClipEdges.h"
#include "editing/timeline/ClipEditingObjects.h"
#include "editing/timeline/TransitionRules.h"
#include "model/MediaTrackCapability.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// A clip this close before the time of a shift of the later clips still begins after it.
constexpr double laterClipToleranceSeconds = 0.01;

// Tells where an object will lie once the group has moved: members get the delta, others stay.
// This lets a transition be judged while both its ends are still in their old places.
int32_t movedTrack(const CompositionBaseObject& object, const ObjectPointerSet& clips, int32_t trackDelta) {
    const int32_t own = detail::trackNumberOf(object).value_or(0);
    return clips.count(&object) ? own + trackDelta : own;
}

double movedStart(const CompositionBaseObject& object, const ObjectPointerSet& clips, double delta) {
    return object.snapStartTime() + (clips.count(&object) ? delta : 0);
}

double movedEnd(const CompositionBaseObject& object, const ObjectPointerSet& clips, double delta) {
    return object.snapEndTime() + (clips.count(&object) ? delta : 0);
}

// Moves one clip by a time delta onto a track, never leaving it before 0. Media clips and other
// clips are held at 0 in different ways, because a media clip's visible start is not simply its
// start time.
void moveClip(const TimeMoveKey& key, CompositionObjectsContainer& container, CompositionBaseObject& clip,
              int32_t track, double timeDelta) {
    // A drop below the last row makes one new track, never more.
    const int32_t target = std::clamp<int32_t>(track, 0, static_cast<int32_t>(container.countOfTracks()));
    if (detail::trackNumberOf(clip) != target) clip.setContainerTrack(container.trackByNumber(target));
    const double start = clip.startTime() + timeDelta;
    const double end = clip.endTime() + timeDelta;
    if (detail::mediaTrackOf(clip)) {
        // The visible start is known only after the times are set, so a media clip is moved first
        // and corrected after. If it then shows from -2, both times are raised by 2, which brings
        // the visible start to 0 and leaves the length alone.
        clip.setStartTimeEndTime(key, start, end);
        // Pushed before 0 it shifts whole, keeping its length.
        const double visibleStart = clip.snapStartTime();
        if (visibleStart < minimumStartSeconds)
            clip.setStartTimeEndTime(key, clip.startTime() - visibleStart, clip.endTime() - visibleStart);
    } else if (start >= minimumStartSeconds) {
        clip.setStartTimeEndTime(key, start, end);
    } else {
        // Other clips are put at 0 with their full duration, so the part that would lie before 0
        // is not cut off.
        clip.setStartTimeEndTime(key, 0, clip.duration());
    }
}

// The objects a media track of the container anchors before or after it.
ObjectPointerSet anchoredObjects(const CompositionObjectsContainer& container) {
    ObjectPointerSet anchored;
    for (const auto& object : container.allObjects()) {
        const MediaTrackCapability* track = object ? object->asMediaTrack() : nullptr;
        if (!track) continue;
        if (const auto before = track->beforeAnchoredObject()) anchored.insert(before.get());
        if (const auto after = track->afterAnchoredObject()) anchored.insert(after.get());
    }
    return anchored;
}

// The move itself: the group by a track and time delta, transitions kept, removed or made as the new
// places call for.
void dragClips(const TimeMoveKey& key, CompositionObjectsContainer& container, const ObjectList& clips,
               int32_t trackDelta, double timeDelta, MoveSnapped snapped) {
    // The same limit at 0 as in DragValidator::canDragClips, so the group lands where the check
    // looked. Every clip is dereferenced here, so the group must hold no null.
    double delta = timeDelta;
    double earliest = 0;
    for (const auto& clip : clips)
        earliest = std::min(earliest, clip->snapStartTime() + delta);
    if (earliest < 0) delta -= earliest;

    ObjectPointerSet moving;
    for (const auto& clip : clips)
        moving.insert(clip.get());
    // Every transition at either end of a moving clip is sorted into one to keep and time again or
    // one to remove. The sets beside the lists keep a transition reached from both of its clips
    // from being listed twice under the same verdict.
    ObjectList toSetUp;
    ObjectList toRemove;
    ObjectPointerSet settingUp;
    ObjectPointerSet removing;
    for (const auto& clip : clips) {
        for (const bool outgoing : {true, false}) {
            const auto transition =
                outgoing ? detail::toTransitionOf(*clip) : detail::fromTransitionOf(*clip);
            if (!transition) continue;
            // A transition that is part of the group needs no verdict: it goes along and only has
            // its times set up again afterwards.
            if (moving.count(transition.get())) {
                if (settingUp.insert(transition.get()).second) toSetUp.push_back(transition);
                continue;
            }
            const auto from = detail::transitionFromObject(*transition);
            const auto to = detail::transitionToObject(*transition);
            // A transition that lacks either of its clips is removed.
            bool keep = false;
            if (from && to) {
                const double fromStart = movedStart(*from, moving, delta);
                const double fromEnd = movedEnd(*from, moving, delta);
                const double toStart = movedStart(*to, moving, delta);
                const bool sameTrack =
                    movedTrack(*from, moving, trackDelta) == movedTrack(*to, moving, trackDelta);
                // The two sides differ when the clips just touch. With clips at 2 to 6 and 5 to 9,
                // moving the first left by 1 leaves both edges at 5 and the transition is kept;
                // moving the second right by 1 leaves both at 6 and it is removed. Either way the
                // clips must share a track and stay in order.
                if (outgoing) {
                    keep = !(fromEnd < toStart) && sameTrack && fromStart <= toStart;
                } else {
                    keep = fromEnd > toStart && sameTrack && fromStart <= toStart;
                    // After a snap, an overlap shorter than the threshold is taken as two clips
                    // laid end to end, so the transition between them goes.
                    if (snapped == MoveSnapped::Yes &&
                        std::abs(fromEnd - toStart) < transitionCreationThresholdSeconds)
                        keep = false;
                }
            }
            if ((keep ? settingUp : removing).insert(transition.get()).second)
                (keep ? toSetUp : toRemove).push_back(transition);
        }
    }
    // Removing and moving wait until every verdict is in, because the verdicts add the delta to
    // the clips' present times and a clip already moved would be counted twice.
    for (const auto& transition : toRemove)
        container.removeObject(transition.get());

    // When the group stays on its track, clips that a media track anchors are not moved here; a
    // change of track moves them like the rest. The set is gathered only when it will be used.
    const ObjectPointerSet anchored = trackDelta == 0 ? anchoredObjects(container) : ObjectPointerSet{};
    for (const auto& clip : clips) {
        if (removing.count(clip.get())) continue;
        if (trackDelta == 0 && anchored.count(clip.get())) continue;
        moveClip(key, container, *clip, detail::trackNumberOf(*clip).value_or(0) + trackDelta, delta);
    }
    // Both clips of a kept transition must be in their new places first, since its times come from
    // theirs.
    for (const auto& transition : toSetUp)
        if (auto* capability = transition->asTransition()) capability->setupTimes();
    // The clips lie where they go now; the transitions made below do not move them.
    const ClipTimeIndex placed(container);
    // One index serves the whole loop, so a track is read once however many clips landed on it. It
    // is made only now because an earlier one could hold the old times.
    const TransitionRules rules(container, placed);
    for (const auto& clip : clips)
        if (!clip->isTransition()) rules.insertIfNecessaryTransitionForClip(clip);
}

} // namespace

// The check and the move both go through this, so what is allowed is judged for the same clips
// that will then move.
ObjectList TimelineModel::movingGroup(const ObjectList& clips) const {
    return withDependentClips(clips);
}

DragCheck TimelineModel::check(const ClipMove& move) const {
    return DragValidator(container_).canDragClips(movingGroup(move.clips), move.trackDelta, move.timeDelta);
}

// An empty group counts as success. With unchecked room the caller has taken the decision, and
// clips are moved even onto others.
Status TimelineModel::move(const ClipMove& move) {
    const ObjectList group = movingGroup(move.clips);
    if (group.empty()) return {};
    if (move.room == MoveRoom::Checked &&
        !DragValidator(container_).canDragClips(group, move.trackDelta, move.timeDelta).allowed)
        return fail("The clips cannot be moved there: another clip is in the way.");
    dragClips(TimeMoveKey(), container_, group, move.trackDelta, move.timeDelta, move.snapped);
    return {};
}

// Moves clips in time on their own tracks. The clips in leaving are not counted as obstacles, for
// a caller that is about to take them away.
Status TimelineModel::shift(const ObjectList& clips, double deltaSeconds, MoveRoom room,
                            const ObjectList& leaving) {
    const ObjectList group = movingGroup(clips);
    if (group.empty() || deltaSeconds == 0) return {};
    // Noted before the move, because the validator adds the delta to where a clip lies now and
    // would look in the wrong place afterwards. Without the check all stay false, so no transition
    // is made.
    std::vector<bool> makesTransition(group.size(), false);
    if (room == MoveRoom::Checked) {
        // They move together, so none is in another's way.
        ObjectList ignored = leaving;
        ignored.insert(ignored.end(), group.begin(), group.end());
        const DragValidator validator(container_);
        for (std::size_t i = 0; i < group.size(); ++i) {
            const SingleDragCheck single =
                validator.canDragClip(*group[i], group[i]->containerTrack().get(), deltaSeconds, ignored);
            if (!single.allowed) return fail("The clips cannot be moved there: another clip is in the way.");
            makesTransition[i] = single.wouldCreateTransition;
        }
    }
    for (const auto& clip : group)
        moveClip(TimeMoveKey(), container_, *clip, detail::trackNumberOf(*clip).value_or(0), deltaSeconds);
    // Runs once the whole group has moved, so that a new transition is fitted to the final places
    // of both clips.
    const TransitionRules rules(container_);
    for (std::size_t i = 0; i < group.size(); ++i)
        if (makesTransition[i]) rules.insertIfNecessaryTransitionForClip(group[i]);
    return {};
}

// Shifts everything that starts at or after a time, or nothing at all if one of those clips would
// run into a clip that stays.
Status TimelineModel::shiftLater(double timeSeconds, double deltaSeconds) {
    if (deltaSeconds == 0) return {};
    // Decided before anything moves, from where each owner lies now.
    ObjectList owners;
    for (const auto& object : container_.objects()) {
        const std::shared_ptr<CompositionBaseObject> owner = object->owningTrack();
        // A clip whose owner is on the timeline is passed over: it comes in through its owner's
        // group, so it follows the owner wherever its own start lies.
        if (owner && container_.containsObject(owner.get())) continue;
        // With a time of 5, a clip at 4.995 still counts as later and one at 4.98 does not.
        if (object->snapStartTime() >= timeSeconds - laterClipToleranceSeconds) owners.push_back(object);
    }
    const ObjectList group = movingGroup(owners);
    const DragValidator validator(container_);
    for (const auto& clip : group) {
        // Transitions are not asked about, since the validator refuses one that meets even its own
        // clip, as happens when the clip before it stays behind.
        if (clip->isTransition()) continue;
        if (!validator.canDragClip(*clip, clip->containerTrack().get(), deltaSeconds, group).allowed)
            return fail("The later clips cannot make room: another clip is in the way.");
    }
    // Each moves by its start as its kind moves in time (a kind whose end is its own keeps it).
    for (const auto& clip : group)
        clip->moveSnapStartTimeByTimeValue(TimeMoveKey(), deltaSeconds);
    return {};
}

// Moves each clip by its own delta, without adding dependents. It runs in three passes: validate
// the input, look for obstacles, then move, so no clip has moved when a later one is refused.
Status TimelineModel::shiftEach(const std::vector<ClipShift>& shifts) {
    ObjectPointerSet given;
    for (const ClipShift& shift : shifts) {
        if (!shift.clip || !container_.containsObject(shift.clip.get()))
            return fail("The clips to move are not on this timeline.");
        // Comparisons with a NaN are false, so without this test such a delta would pass both the
        // check against 0 and the overlap test below.
        if (!std::isfinite(shift.deltaSeconds))
            return fail("A clip cannot move by a time that is not a number.");
        given.insert(shift.clip.get());
    }
    // Decided from where every clip lies now: those given make room for each other.
    for (const ClipShift& shift : shifts) {
        if (shift.deltaSeconds == 0) continue;
        const CompositionBaseObject& clip = *shift.clip;
        const double start = clip.snapStartTime() + shift.deltaSeconds;
        const double end = clip.snapEndTime() + shift.deltaSeconds;
        if (start < 0) return fail("A clip cannot start before the beginning of the movie.");
        const auto& track = clip.containerTrack();
        if (!track) continue;
        // The comparisons are strict, so clips may touch: one landing at 5 to 8 fits behind one at
        // 2 to 5. Any real overlap is refused, even one that could become a transition in a drag.
        for (const auto& other : track->clips())
            if (other && !given.count(other.get()) && other->snapStartTime() < end &&
                start < other->snapEndTime())
                return fail("The clips cannot be moved there: another clip is in the way.");
    }
    for (const ClipShift& shift : shifts)
        if (shift.deltaSeconds != 0)
            shift.clip->moveSnapStartTimeTo(TimeMoveKey(), shift.clip->snapStartTime() + shift.deltaSeconds);
    return {};
}

// Cuts the objects together with their dependents, with cutsDependent passed on to settle which
// dependents are cut. An empty list of pieces means that nothing was cut, and is answered as a
// failure.
Result<ObjectList> TimelineModel::split(const ObjectList& objects, double timeSeconds,
                                        const DependentCutChoice& cutsDependent) {
    ObjectList pieces =
        splitObjectsWithDependentClips(TimeMoveKey(), container_, objects, timeSeconds, cutsDependent);
    if (pieces.empty()) return fail("No clip can be split at this time.");
    return pieces;
}

// Cuts just the clips given; their dependents are not added.
Result<ObjectList> TimelineModel::splitEach(const ObjectList& clips, double timeSeconds) {
    ObjectList pieces = container_.splitObjects(TimeMoveKey(), clips, timeSeconds);
    if (pieces.empty()) return fail("No clip can be split at this time.");
    return pieces;
}

// The edge is checked first, while the neighbour can still be found from the old span. Success
// means that the edge was allowed to go there; it may still stop earlier, at the minimum length
// for instance.
Status TimelineModel::trimEdge(const std::shared_ptr<CompositionBaseObject>& clip, TrimEdge edge,
                               double timeSeconds) {
    if (!clip) return fail("There is no clip to trim.");
    const EdgeCheck check = canDragEdge(edge, *clip, timeSeconds);
    if (!check.allowed) return fail("The clip's edge cannot go there: another clip is in the way.");
    trim(clip).moveEdge(edge, timeSeconds);
    // The neighbour found by the check is one the edge now blends with, so a transition is looked
    // for once the trim is done.
    if (check.other) TransitionRules(container_).insertIfNecessaryTransitionForClip(clip);
    return {};
}

// The trim notes the spans of the clip and its dependents when it is made, so it must be made
// before the first step of a gesture and kept until the last.
ClipTrim TimelineModel::trim(const std::shared_ptr<CompositionBaseObject>& clip) const {
    return ClipTrim(TimeMoveKey(), container_, clip);
}

namespace {

// Whether a composition's timeline shows the object: only the model's requests move it then.
bool shownOnTimeline(const CompositionBaseObject& object) {
    // An object in an offscreen container counts as not shown, so the requests for new objects
    // below may still time it freely.
    const CompositionObjectsContainer* container = object.compositionObjectsContainer();
    return container && !container->isOffscreen() && container->containsObject(&object);
}

} // namespace

Status TimelineModel::placeNew(CompositionBaseObject& object, double startSeconds, double endSeconds) {
    if (shownOnTimeline(object)) return fail("The object is on the timeline already; it moves as a clip.");
    object.setStartTimeEndTime(TimeMoveKey(), startSeconds, endSeconds);
    return {};
}

// The end is read before the move, because some kinds move only their start. For such an object at
// 2 to 6 shifted by 3, the start goes to 5 and the end is then set to 6 + 3 = 9, so the length
// stays 4.
Status TimelineModel::shiftNew(CompositionBaseObject& object, double deltaSeconds) {
    if (shownOnTimeline(object)) return fail("The object is on the timeline already; it moves as a clip.");
    const double end = object.endTime();
    object.moveSnapStartTimeByTimeValue(TimeMoveKey(), deltaSeconds);
    if (!object.alsoWantsEndSetWhenMovingInTime())
        object.setStartTimeEndTime(TimeMoveKey(), object.startTime(), end + deltaSeconds);
    return {};
}

// Sets the time directly, without the neighbour check and the dependents of trimEdge.
Status TimelineModel::moveNewEdge(CompositionBaseObject& object, TrimEdge edge, double timeSeconds) {
    if (shownOnTimeline(object)) return fail("The object is on the timeline already; it moves as a clip.");
    if (edge == TrimEdge::End)
        object.setEndTime(TimeMoveKey(), timeSeconds);
    else
        object.setStartTime(TimeMoveKey(), timeSeconds);
    return {};
}

// Runs a change that may disturb the clip's times and then puts them back. The media pointer is
// taken before the change and used after it, so the change must not destroy the clip.
void TimelineModel::keepingSpan(CompositionBaseObject& clip, const std::function<void()>& change) {
    MediaTrackCapability* media = clip.asMediaTrack();
    const double start = clip.startTime(), end = clip.endTime();
    const double movieStart = media ? media->movieStartTime() : 0;
    const double movieEnd = media ? media->movieEndTime() : 0;
    if (change) change();
    clip.setStartTime(TimeMoveKey(), start);
    clip.setEndTime(TimeMoveKey(), end);
    // The window into the media is restored last, so that it ends at the saved values even if
    // setting the times shifted it.
    if (media) {
        media->setMovieStartTime(movieStart);
        media->setMovieEndTime(movieEnd);
    }
}

} // namespace vtl
