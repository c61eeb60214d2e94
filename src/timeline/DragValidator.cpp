/*
 * Answers whether a group of clips may move or be copied to another track and time, changing
 * nothing itself. The group check settles one common time shift, turns down track numbers below 0,
 * then asks the single-clip check about each clip and merges the answers. The single check
 * compares the shifted span with the clips on the target track and sorts overlaps into blocking
 * ones and ones a transition could join.
 */
#include "timeline/DragValidator.h"

#include "timeline/ClipEditingObjects.h"

#include <algorithm>

namespace vtl {

DragCheck DragValidator::canDragClips(const ObjectList& clips, int32_t trackDelta, double timeDelta,
                                      MoveKind kind) const {
    DragCheck check;
    double earliest = 0;
    for (const auto& clip : clips)
        if (clip) earliest = std::min(earliest, clip->snapStartTime() + timeDelta);
    double delta = timeDelta;
    if (earliest < 0) {
        // One corrected shift serves the whole group, so the clips keep their distances. With the
        // earliest clip at 2 and a shift of -3, earliest is -1, the shift becomes -2 and
        // tooFarLeftOfZero is 1.
        delta -= earliest;
        check.tooFarLeftOfZero = -earliest;
    }
    for (const auto& clip : clips) {
        if (!clip) continue;
        if (detail::trackNumberOf(*clip).value_or(0) + trackDelta < 0) {
            check.allowed = false;
            check.objectsInTheWay.clear();
            check.wouldCreateTransition = false;
            check.minimumAvailableSpace = 0;
            return check;
        }
    }
    check.allowed = true;
    bool anySpace = false;
    const ObjectList none;
    for (const auto& clip : clips) {
        if (!clip) continue;
        const int32_t target = detail::trackNumberOf(*clip).value_or(0) + trackDelta;
        const auto track = container_.trackByNumber(target, TrackCreation::Never);
        // A copy leaves the originals where they are, so the group's other clips count as
        // obstacles; in a move they are ignored.
        const SingleDragCheck single =
            canDragClip(*clip, track.get(), delta, kind == MoveKind::Copy ? none : clips);
        if (single.objectInTheWay &&
            !detail::listContains(check.objectsInTheWay, single.objectInTheWay.get()))
            check.objectsInTheWay.push_back(single.objectInTheWay);
        if (single.wouldCreateTransition) {
            check.wouldCreateTransition = true;
            if (single.hasMinimumSpace) {
                check.minimumAvailableSpace = anySpace
                                                  ? std::min(check.minimumAvailableSpace, single.minimumSpace)
                                                  : single.minimumSpace;
                anySpace = true;
            }
        }
        check.allowed = check.allowed && single.allowed;
    }
    return check;
}

SingleDragCheck DragValidator::canDragClip(const CompositionBaseObject& object,
                                           const CompositionObjectsContainerTrack* track, double timeDelta,
                                           const ObjectList& objectsToIgnore) const {
    SingleDragCheck check;
    if (!track) return check;
    const double s = object.snapStartTime() + timeDelta;
    const double e = object.snapEndTime() + timeDelta;
    ObjectList overlapping;
    for (const auto& other : track->clips()) {
        if (!other || other.get() == &object || detail::listContains(objectsToIgnore, other.get())) continue;
        const double os = other->snapStartTime();
        const double oe = other->snapEndTime();
        // The comparisons include the ends, so spans that merely touch count as overlapping, with
        // a space of 0.
        if ((os >= s && os <= e) || (s >= os && s <= oe)) overlapping.push_back(other);
    }
    if (overlapping.empty()) return check;
    for (const auto& other : overlapping) {
        if (other->isTransition()) {
            if (detail::belongsToTransition(*other, object)) continue;
        } else {
            const double os = other->snapStartTime();
            const double oe = other->snapEndTime();
            const bool movingInside = s >= os && e <= oe;
            const bool otherInside = os >= s && oe <= e;
            // Only a partial overlap of two clips that both take transitions passes: 2–6 against
            // 5–9 does, 3–4 inside 2–6 blocks.
            if (!movingInside && !otherInside && detail::transitionsToOtherObjects(*other) &&
                detail::transitionsToOtherObjects(object))
                continue;
        }
        check.allowed = false;
        check.objectInTheWay = other;
        return check;
    }
    if (object.isTransition()) {
        check.allowed = false;
        check.objectInTheWay = detail::sharedOf(object);
        return check;
    }
    check.wouldCreateTransition = true;
    for (const auto& other : overlapping) {
        double space = 0;
        // Only neighbours reaching beyond the clip in the direction of travel are measured. Moved
        // right to 2–6, a clip at 5–9 gives a space of 1. With none ahead, hasMinimumSpace stays
        // false although a transition is still reported.
        if (timeDelta >= 0) {
            if (!(other->snapEndTime() > e)) continue;
            space = e - other->snapStartTime();
        } else {
            if (!(other->snapStartTime() < s)) continue;
            space = other->snapEndTime() - s;
        }
        check.minimumSpace = check.hasMinimumSpace ? std::min(check.minimumSpace, space) : space;
        check.hasMinimumSpace = true;
    }
    return check;
}

} // namespace vtl
