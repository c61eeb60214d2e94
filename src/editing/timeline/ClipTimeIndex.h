#pragma once
// The clips of a composition's tracks by time, for what a drag or a drop asks of the clips near a
// span or a time: which clips meet a span, which contain a time, whose start or end lies within a
// window. Each answer is what a scan of the track's clips would find, in the track's order, at the
// cost of what it finds rather than of every clip. A track is read when it is first asked about,
// leaving out the clips given (those the question passes over anyway, such as the dragged ones);
// the answers hold while the clips keep their times and tracks. Made on the stack for one check,
// one drag step or one batch of changes over clips that stay put; shares the clips it lists.

#include "model/CompositionObjectsContainer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vtl {

using ObjectPointerSet = std::unordered_set<const CompositionBaseObject*>;

class ClipTimeIndex {
public:
    explicit ClipTimeIndex(CompositionObjectsContainer& container, ObjectPointerSet leftOut = {});
    ClipTimeIndex(const ClipTimeIndex&) = delete;
    ClipTimeIndex& operator=(const ClipTimeIndex&) = delete;

    // Clips on the track whose closed span meets [s, e]: one starts within it, or it starts within
    // one.
    ObjectList meeting(int32_t trackNumber, double s, double e) const;
    // Clips whose open span contains the time.
    ObjectList containing(int32_t trackNumber, double timeSeconds) const;
    // Clips whose start, or end, lies strictly between the two times.
    ObjectList startingWithin(int32_t trackNumber, double after, double before) const;
    ObjectList endingWithin(int32_t trackNumber, double after, double before) const;

    // The object's place in the container's order of objects (objectsIgnoringVisibility); an
    // object not there comes after every one that is.
    std::size_t containerOrder(const CompositionBaseObject& object) const;

private:
    struct Clip {
        std::shared_ptr<CompositionBaseObject> object;
        double start = 0;
        double end = 0;
        std::size_t trackOrder = 0;
    };
    struct Track {
        // Clips whose times are finite, by start.
        std::vector<Clip> byStart;
        // A tree over byStart: node 1 spans every leaf, node n's children are 2n and 2n + 1; each
        // holds the latest of start and end among its clips, so a search skips what ends earlier.
        std::vector<double> reach;
        std::size_t leaves = 0;
        // Indexes into byStart, by end.
        std::vector<std::size_t> byEnd;
        // Clips with a time that is not finite: the predicate is asked of each.
        std::vector<Clip> odd;
    };
    using Predicate = std::function<bool(double start, double end)>;

    const Track* track(int32_t number) const;
    // The clips among byStart[0, prefix) that reach `from` or later, and the odd ones, that the
    // predicate accepts, in the track's order.
    ObjectList reaching(const Track& track, std::size_t prefix, double from, const Predicate& accepts) const;
    void collectReaching(const Track& track, std::size_t node, std::size_t low, std::size_t high,
                         std::size_t prefix, double from, std::vector<const Clip*>& found) const;
    // Every clip of the track the predicate accepts, in the track's order.
    ObjectList scan(const Track& track, const Predicate& accepts) const;
    static ObjectList inTrackOrder(std::vector<const Clip*>& found);

    CompositionObjectsContainer& container_;
    ObjectPointerSet leftOut_;
    mutable std::map<int32_t, Track> tracks_;
    mutable std::unordered_map<const CompositionBaseObject*, std::size_t> containerOrder_;
    mutable bool containerOrderRead_ = false;
};

} // namespace vtl
