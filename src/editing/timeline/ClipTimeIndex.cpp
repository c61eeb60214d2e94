/*
 * Answers span and time questions about one track's clips from an index built the first time that
 * track is asked about. A query cuts a sorted list by binary search, lets the tree drop clips that
 * end too early, asks the exact predicate where the cut alone doesn't decide, and sorts what is
 * left back into track order. Clips with a time that is not finite can't be sorted, so they are
 * tested one by one, and a query time that is not finite falls back on a full scan. Indexes are
 * kept and not refreshed, so an instance must not outlive a change to the clips' times or tracks.
 */
#include "editing/timeline/ClipTimeIndex.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainerTrack.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vtl {

ClipTimeIndex::ClipTimeIndex(CompositionObjectsContainer& container, ObjectPointerSet leftOut)
    : container_(container)
    , leftOut_(std::move(leftOut)) {}

// The pointer stays good while other tracks are added, since std::map does not move its entries.
const ClipTimeIndex::Track* ClipTimeIndex::track(int32_t number) const {
    if (const auto found = tracks_.find(number); found != tracks_.end()) return &found->second;
    // The entry is made before the lookup, so a missing track is remembered as an empty one.
    Track& made = tracks_[number];
    const auto track = container_.trackByNumber(number, TrackCreation::Never);
    if (!track) return &made;
    const ObjectList clips = track->clips();
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const auto& object = clips[i];
        if (!object || leftOut_.count(object.get())) continue;
        // The place counts the clips left out too; the gaps do no harm, as only the order of
        // places is compared.
        Clip clip{object, object->snapStartTime(), object->snapEndTime(), i};
        (std::isfinite(clip.start) && std::isfinite(clip.end) ? made.byStart : made.odd)
            .push_back(std::move(clip));
    }
    std::stable_sort(made.byStart.begin(), made.byStart.end(),
                     [](const Clip& a, const Clip& b) { return a.start < b.start; });
    // Leaves are rounded up to a power of two: 5 clips give 8 leaves and 16 slots, clip i sits at
    // slot 8 + i, and the unused leaves stay at minus infinity so that they never raise a parent.
    made.leaves = 1;
    while (made.leaves < made.byStart.size())
        made.leaves *= 2;
    made.reach.assign(2 * made.leaves, -std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < made.byStart.size(); ++i)
        made.reach[made.leaves + i] = std::max(made.byStart[i].start, made.byStart[i].end);
    // Children have higher numbers than their parent, so counting down fills them first. With one
    // leaf the loop does not run, as node 1 is that leaf.
    for (std::size_t node = made.leaves - 1; node >= 1; --node)
        made.reach[node] = std::max(made.reach[2 * node], made.reach[2 * node + 1]);
    made.byEnd.resize(made.byStart.size());
    for (std::size_t i = 0; i < made.byEnd.size(); ++i)
        made.byEnd[i] = i;
    std::stable_sort(made.byEnd.begin(), made.byEnd.end(),
                     [&](std::size_t a, std::size_t b) { return made.byStart[a].end < made.byStart[b].end; });
    return &made;
}

// Reorders the caller's vector in place; candidates arrive by start or by end, while callers are
// promised the track's order.
ObjectList ClipTimeIndex::inTrackOrder(std::vector<const Clip*>& found) {
    std::sort(found.begin(), found.end(),
              [](const Clip* a, const Clip* b) { return a->trackOrder < b->trackOrder; });
    ObjectList objects;
    objects.reserve(found.size());
    for (const Clip* clip : found)
        objects.push_back(clip->object);
    return objects;
}

ObjectList ClipTimeIndex::scan(const Track& track, const Predicate& accepts) const {
    std::vector<const Clip*> found;
    for (const auto* list : {&track.byStart, &track.odd})
        for (const Clip& clip : *list)
            if (accepts(clip.start, clip.end)) found.push_back(&clip);
    return inTrackOrder(found);
}

// The node covers leaves [low, high). The prefix never exceeds the number of clips, so an unused
// leaf is turned away before byStart is indexed with it.
void ClipTimeIndex::collectReaching(const Track& track, std::size_t node, std::size_t low, std::size_t high,
                                    std::size_t prefix, double from, std::vector<const Clip*>& found) const {
    if (low >= prefix || !(track.reach[node] >= from)) return;
    if (high - low == 1) {
        found.push_back(&track.byStart[low]);
        return;
    }
    const std::size_t middle = low + (high - low) / 2;
    collectReaching(track, 2 * node, low, middle, prefix, from, found);
    collectReaching(track, 2 * node + 1, middle, high, prefix, from, found);
}

// The tree only narrows the choice by the later of start and end; the predicate still decides on
// each candidate.
ObjectList ClipTimeIndex::reaching(const Track& track, std::size_t prefix, double from,
                                   const Predicate& accepts) const {
    std::vector<const Clip*> candidates;
    if (!track.byStart.empty()) collectReaching(track, 1, 0, track.leaves, prefix, from, candidates);
    for (const Clip& clip : track.odd)
        candidates.push_back(&clip);
    std::vector<const Clip*> found;
    for (const Clip* clip : candidates)
        if (accepts(clip->start, clip->end)) found.push_back(clip);
    return inTrackOrder(found);
}

// For the span 4 to 6, a clip at 0 to 3 starts early enough but reaches only 3 and is skipped,
// while one at 1 to 5 is found. Taking the larger of s and e keeps the cut right for a reversed
// span: with s = 6 and e = 4, a clip at 5 to 7 still contains s.
ObjectList ClipTimeIndex::meeting(int32_t trackNumber, double s, double e) const {
    const Track& clips = *track(trackNumber);
    const auto accepts = [s, e](double start, double end) {
        return (start >= s && start <= e) || (s >= start && s <= end);
    };
    if (!std::isfinite(s) || !std::isfinite(e)) return scan(clips, accepts);
    // A clip that meets the span starts no later than its far end and reaches its start.
    const double last = std::max(s, e);
    const auto prefix = std::upper_bound(clips.byStart.begin(), clips.byStart.end(), last,
                                         [](double time, const Clip& clip) { return time < clip.start; });
    return reaching(clips, std::size_t(prefix - clips.byStart.begin()), s, accepts);
}

ObjectList ClipTimeIndex::containing(int32_t trackNumber, double t) const {
    const Track& clips = *track(trackNumber);
    const auto accepts = [t](double start, double end) { return start < t && end > t; };
    if (!std::isfinite(t)) return scan(clips, accepts);
    // The lower bound leaves out clips that start exactly at t. One that ends exactly at t passes
    // the tree and is turned away by the predicate.
    const auto prefix = std::lower_bound(clips.byStart.begin(), clips.byStart.end(), t,
                                         [](const Clip& clip, double time) { return clip.start < time; });
    return reaching(clips, std::size_t(prefix - clips.byStart.begin()), t, accepts);
}

ObjectList ClipTimeIndex::startingWithin(int32_t trackNumber, double after, double before) const {
    const Track& clips = *track(trackNumber);
    const auto accepts = [after, before](double start, double) { return start > after && start < before; };
    if (!std::isfinite(after) || !std::isfinite(before)) return scan(clips, accepts);
    std::vector<const Clip*> found;
    // With starts 2, 3 and 5 and a window from 2 to 5 only 3 is found: the upper bound steps past
    // 2 and the loop stops at 5.
    auto it = std::upper_bound(clips.byStart.begin(), clips.byStart.end(), after,
                               [](double time, const Clip& clip) { return time < clip.start; });
    for (; it != clips.byStart.end() && it->start < before; ++it)
        found.push_back(&*it);
    for (const Clip& clip : clips.odd)
        if (accepts(clip.start, clip.end)) found.push_back(&clip);
    return inTrackOrder(found);
}

ObjectList ClipTimeIndex::endingWithin(int32_t trackNumber, double after, double before) const {
    const Track& clips = *track(trackNumber);
    const auto accepts = [after, before](double, double end) { return end > after && end < before; };
    if (!std::isfinite(after) || !std::isfinite(before)) return scan(clips, accepts);
    std::vector<const Clip*> found;
    // Walks byEnd, whose entries are indexes into byStart, so each end is looked up through it.
    auto it =
        std::upper_bound(clips.byEnd.begin(), clips.byEnd.end(), after,
                         [&](double time, std::size_t index) { return time < clips.byStart[index].end; });
    for (; it != clips.byEnd.end() && clips.byStart[*it].end < before; ++it)
        found.push_back(&clips.byStart[*it]);
    for (const Clip& clip : clips.odd)
        if (accepts(clip.start, clip.end)) found.push_back(&clip);
    return inTrackOrder(found);
}

std::size_t ClipTimeIndex::containerOrder(const CompositionBaseObject& object) const {
    const ObjectList& order = container_.objectsIgnoringVisibility();
    // Read once and kept. The flag, not an empty map, tells that it was read, and emplace keeps
    // the first place of an object listed twice.
    if (!containerOrderRead_) {
        containerOrderRead_ = true;
        for (std::size_t i = 0; i < order.size(); ++i)
            containerOrder_.emplace(order[i].get(), i);
    }
    const auto found = containerOrder_.find(&object);
    return found == containerOrder_.end() ? order.size() : found->second;
}

} // namespace vtl
