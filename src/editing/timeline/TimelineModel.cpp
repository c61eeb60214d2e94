#include "editing/timeline/TimelineModel.h"

#include "editing/timeline/ClipEditingObjects.h"
#include "editing/timeline/TransitionRules.h"
#include "model/MediaTrackCapability.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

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

void moveClip(CompositionObjectsContainer& container, CompositionBaseObject& clip, int32_t track,
              double timeDelta) {
    // A drop below the last row makes one new track, never more.
    const int32_t target = std::clamp<int32_t>(track, 0, static_cast<int32_t>(container.countOfTracks()));
    if (detail::trackNumberOf(clip) != target) clip.setContainerTrack(container.trackByNumber(target));
    const double start = clip.startTime() + timeDelta;
    const double end = clip.endTime() + timeDelta;
    if (detail::mediaTrackOf(clip)) {
        clip.setStartTimeEndTime(start, end);
        // Pushed before 0 it shifts whole, keeping its length.
        const double visibleStart = clip.snapStartTime();
        if (visibleStart < minimumStartSeconds)
            clip.setStartTimeEndTime(clip.startTime() - visibleStart, clip.endTime() - visibleStart);
    } else if (start >= minimumStartSeconds) {
        clip.setStartTimeEndTime(start, end);
    } else {
        clip.setStartTimeEndTime(0, clip.duration());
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
void dragClips(CompositionObjectsContainer& container, const ObjectList& clips, int32_t trackDelta,
               double timeDelta, MoveSnapped snapped) {
    double delta = timeDelta;
    double earliest = 0;
    for (const auto& clip : clips)
        earliest = std::min(earliest, clip->snapStartTime() + delta);
    if (earliest < 0) delta -= earliest;

    ObjectPointerSet moving;
    for (const auto& clip : clips)
        moving.insert(clip.get());
    ObjectList toSetUp;
    ObjectList toRemove;
    ObjectPointerSet settingUp;
    ObjectPointerSet removing;
    for (const auto& clip : clips) {
        for (const bool outgoing : {true, false}) {
            const auto transition =
                outgoing ? detail::toTransitionOf(*clip) : detail::fromTransitionOf(*clip);
            if (!transition) continue;
            if (moving.count(transition.get())) {
                if (settingUp.insert(transition.get()).second) toSetUp.push_back(transition);
                continue;
            }
            const auto from = detail::transitionFromObject(*transition);
            const auto to = detail::transitionToObject(*transition);
            bool keep = false;
            if (from && to) {
                const double fromStart = movedStart(*from, moving, delta);
                const double fromEnd = movedEnd(*from, moving, delta);
                const double toStart = movedStart(*to, moving, delta);
                const bool sameTrack =
                    movedTrack(*from, moving, trackDelta) == movedTrack(*to, moving, trackDelta);
                if (outgoing) {
                    keep = !(fromEnd < toStart) && sameTrack && fromStart <= toStart;
                } else {
                    keep = fromEnd > toStart && sameTrack && fromStart <= toStart;
                    if (snapped == MoveSnapped::Yes &&
                        std::abs(fromEnd - toStart) < transitionCreationThresholdSeconds)
                        keep = false;
                }
            }
            if ((keep ? settingUp : removing).insert(transition.get()).second)
                (keep ? toSetUp : toRemove).push_back(transition);
        }
    }
    for (const auto& transition : toRemove)
        container.removeObject(transition.get());

    const ObjectPointerSet anchored = trackDelta == 0 ? anchoredObjects(container) : ObjectPointerSet{};
    for (const auto& clip : clips) {
        if (removing.count(clip.get())) continue;
        if (trackDelta == 0 && anchored.count(clip.get())) continue;
        moveClip(container, *clip, detail::trackNumberOf(*clip).value_or(0) + trackDelta, delta);
    }
    for (const auto& transition : toSetUp)
        if (auto* capability = transition->asTransition()) capability->setupTimes();
    // The clips lie where they go now; the transitions made below do not move them.
    const ClipTimeIndex placed(container);
    const TransitionRules rules(container, placed);
    for (const auto& clip : clips)
        if (!clip->isTransition()) rules.insertIfNecessaryTransitionForClip(clip);
}

} // namespace

ObjectList TimelineModel::movingGroup(const ObjectList& clips) const {
    return withDependentClips(clips);
}

DragCheck TimelineModel::check(const ClipMove& move) const {
    return DragValidator(container_).canDragClips(movingGroup(move.clips), move.trackDelta, move.timeDelta);
}

Status TimelineModel::move(const ClipMove& move) {
    const ObjectList group = movingGroup(move.clips);
    if (group.empty()) return {};
    if (move.room == MoveRoom::Checked &&
        !DragValidator(container_).canDragClips(group, move.trackDelta, move.timeDelta).allowed)
        return fail("The clips cannot be moved there: another clip is in the way.");
    dragClips(container_, group, move.trackDelta, move.timeDelta, move.snapped);
    return {};
}

Status TimelineModel::shift(const ObjectList& clips, double deltaSeconds, MoveRoom room,
                            const ObjectList& leaving) {
    const ObjectList group = movingGroup(clips);
    if (group.empty() || deltaSeconds == 0) return {};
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
        moveClip(container_, *clip, detail::trackNumberOf(*clip).value_or(0), deltaSeconds);
    const TransitionRules rules(container_);
    for (std::size_t i = 0; i < group.size(); ++i)
        if (makesTransition[i]) rules.insertIfNecessaryTransitionForClip(group[i]);
    return {};
}

ObjectList TimelineModel::split(const ObjectList& objects, double timeSeconds,
                                const DependentCutChoice& cutsDependent) {
    return splitObjectsWithDependentClips(container_, objects, timeSeconds, cutsDependent);
}

ClipTrim TimelineModel::trim(const std::shared_ptr<CompositionBaseObject>& clip) const {
    return ClipTrim(container_, clip);
}

} // namespace vtl
