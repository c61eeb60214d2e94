/*
 * Judges whether clips may land at a new place without moving them. The group check first limits
 * the time delta so that nothing starts before 0, refuses tracks above the top, then gathers for
 * each clip what it would meet on its target track. The single check does the gathering for one
 * object on a given track, and both leave the verdict to judge(). Spans are closed here, so clips
 * that merely touch count as meeting.
 */
#include "editing/timeline/DragValidator.h"

#include "editing/timeline/ClipEditingObjects.h"

#include <algorithm>

namespace vtl {

DragCheck DragValidator::canDragClips(const ObjectList& clips, int32_t trackDelta, double timeDelta,
                                      MoveKind kind) const {
    DragCheck result;
    // Starting from 0 means only a start below 0 counts. A clip at 1 moved by -3 gives -2, so the
    // whole group moves by -1 instead and 2 is reported as too far.
    double earliest = 0;
    for (const auto& clip : clips)
        if (clip) earliest = std::min(earliest, clip->snapStartTime() + timeDelta);
    double delta = timeDelta;
    if (earliest < 0) {
        delta -= earliest;
        result.tooFarLeftOfZero = -earliest;
    }
    for (const auto& clip : clips) {
        if (!clip) continue;
        // An object without a track counts as being on track 0. One clip above the top refuses the
        // whole group, before any overlap is looked at.
        if (detail::trackNumberOf(*clip).value_or(0) + trackDelta < 0) {
            result.allowed = false;
            result.objectsInTheWay.clear();
            result.wouldCreateTransition = false;
            result.minimumAvailableSpace = 0;
            return result;
        }
    }
    result.allowed = true;
    bool anySpace = false;
    ObjectPointerSet ignored;
    // In a move the group's own clips leave their places, so they can't block each other; in a
    // copy they stay and can.
    if (kind == MoveKind::Move)
        for (const auto& clip : clips)
            ignored.insert(clip.get());
    // Each clip is checked against the clips near where it lands, not against every clip.
    const ClipTimeIndex stay(container_, std::move(ignored));
    ObjectPointerSet inTheWay;
    for (const auto& clip : clips) {
        if (!clip) continue;
        const int32_t target = detail::trackNumberOf(*clip).value_or(0) + trackDelta;
        ObjectList overlapping =
            stay.meeting(target, clip->snapStartTime() + delta, clip->snapEndTime() + delta);
        // In a copy the index still holds the clip itself, which must not be judged against
        // itself.
        std::erase_if(overlapping, [&](const auto& other) { return other.get() == clip.get(); });
        const SingleDragCheck single = judge(*clip, overlapping, delta);
        // A clip that blocks several of the group is listed once, in the order it was first met.
        if (single.objectInTheWay && inTheWay.insert(single.objectInTheWay.get()).second)
            result.objectsInTheWay.push_back(single.objectInTheWay);
        if (single.wouldCreateTransition) {
            result.wouldCreateTransition = true;
            if (single.hasMinimumSpace) {
                // The field starts at 0, so without the flag the minimum would stay 0 whatever the
                // overlaps were.
                result.minimumAvailableSpace =
                    anySpace ? std::min(result.minimumAvailableSpace, single.minimumSpace)
                             : single.minimumSpace;
                anySpace = true;
            }
        }
        result.allowed = result.allowed && single.allowed;
    }
    return result;
}

// Without a track the default answer stands: allowed, with nothing in the way. The overlap test
// matches ClipTimeIndex::meeting, but reads the track directly, as only one object is asked about.
SingleDragCheck DragValidator::canDragClip(const CompositionBaseObject& object,
                                           const CompositionObjectsContainerTrack* track, double timeDelta,
                                           const ObjectList& objectsToIgnore) const {
    if (!track) return {};
    ObjectPointerSet ignored;
    for (const auto& entry : objectsToIgnore)
        ignored.insert(entry.get());
    const double s = object.snapStartTime() + timeDelta;
    const double e = object.snapEndTime() + timeDelta;
    ObjectList overlapping;
    for (const auto& other : track->clips()) {
        if (!other || other.get() == &object || ignored.count(other.get())) continue;
        const double os = other->snapStartTime();
        const double oe = other->snapEndTime();
        if ((os >= s && os <= e) || (s >= os && s <= oe)) overlapping.push_back(other);
    }
    return judge(object, overlapping, timeDelta);
}

// The first pass looks for a blocker and stops at the first one; only when there is none does the
// second pass measure the overlaps.
SingleDragCheck DragValidator::judge(const CompositionBaseObject& object, const ObjectList& overlapping,
                                     double timeDelta) {
    SingleDragCheck single;
    if (overlapping.empty()) return single;
    const double s = object.snapStartTime() + timeDelta;
    const double e = object.snapEndTime() + timeDelta;
    for (const auto& other : overlapping) {
        if (other->isTransition()) {
            if (detail::belongsToTransition(*other, object)) continue;
        } else {
            const double os = other->snapStartTime();
            const double oe = other->snapEndTime();
            // Only a partial overlap can blend. A clip landing at 4 to 8 may blend with one at 2
            // to 5, but one at 5 to 7 lies wholly inside it and blocks.
            const bool movingInside = s >= os && e <= oe;
            const bool otherInside = os >= s && oe <= e;
            if (!movingInside && !otherInside && detail::transitionsToOtherObjects(*other) &&
                detail::transitionsToOtherObjects(object))
                continue;
        }
        single.allowed = false;
        single.objectInTheWay = other;
        return single;
    }
    // A transition that still meets something, even just its own two clips, can't be dragged
    // there, and it is reported as its own obstacle.
    if (object.isTransition()) {
        single.allowed = false;
        single.objectInTheWay = detail::sharedOf(object);
        return single;
    }
    single.wouldCreateTransition = true;
    for (const auto& other : overlapping) {
        double space = 0;
        // The direction picks the neighbour ahead. Moved right to 4 to 8 against a clip at 6 to
        // 10, the space is 8 - 6 = 2. Clips that don't reach past the moving edge give no space,
        // so hasMinimumSpace may stay false.
        if (timeDelta >= 0) {
            if (!(other->snapEndTime() > e)) continue;
            space = e - other->snapStartTime();
        } else {
            if (!(other->snapStartTime() < s)) continue;
            space = other->snapEndTime() - s;
        }
        single.minimumSpace = single.hasMinimumSpace ? std::min(single.minimumSpace, space) : space;
        single.hasMinimumSpace = true;
    }
    return single;
}

} // namespace vtl
