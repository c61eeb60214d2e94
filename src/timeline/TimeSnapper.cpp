/*
 * Finds which edges of the dragged clips, once moved by the proposed delta, come close to edges of
 * other clips, and how far to pull the group back. Candidate edges are read once into a list, then
 * indexed by two arrays sorted by time, one for starts and one for ends. Each dragged clip runs
 * four edge-to-edge queries against them by binary search. Two flags shared by all dragged clips
 * limit the snaps, while highlighting goes on for everything in range.
 */
#include "timeline/TimeSnapper.h"

#include "model/CompositionBaseObject.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace vtl {

namespace {

enum class SnapEdge { Start, End };

// otherEdge chooses the sorted array to search; draggedEdge chooses the moved edge and the flag
// that its snap sets.
struct SnapQuery {
    SnapEdge otherEdge;
    SnapEdge draggedEdge;
};

// Dragged end to other start, dragged start to other end, start to start, end to end.
constexpr SnapQuery snapQueries[] = {
    {SnapEdge::Start, SnapEdge::End},
    {SnapEdge::End, SnapEdge::Start},
    {SnapEdge::Start, SnapEdge::Start},
    {SnapEdge::End, SnapEdge::End},
};

} // namespace

TimeSnap TimeSnapper::snap(const ObjectList& dragged, const ObjectList& candidates, double timeDelta,
                           double pixelsPerSecond) {
    TimeSnap result;
    if (!(pixelsPerSecond > 0)) return result;
    // The reach is fixed on screen, so it shrinks in time as the scale grows: 0.1 s at 100 px per
    // second, 1 s at 10.
    const double w = snapDistancePixels / pixelsPerSecond;
    // Each candidate's edges read once and sorted, so that each of the four queries per dragged
    // clip reads only the edges in range; those are then taken in the container's order.
    std::unordered_set<const CompositionBaseObject*> draggedSet;
    for (const auto& object : dragged)
        draggedSet.insert(object.get());
    struct Edges {
        // Points into the caller's candidates list, which must stay unchanged during the call.
        const std::shared_ptr<CompositionBaseObject>* object;
        double start;
        double end;
    };
    std::vector<Edges> edges;
    edges.reserve(candidates.size());
    for (const auto& other : candidates)
        if (other && !draggedSet.count(other.get()))
            edges.push_back({&other, other->snapStartTime(), other->snapEndTime()});
    // Indexes into edges by one edge's time; an edge that is not finite is never within range.
    struct EdgeTime {
        double time;
        std::size_t candidate;
    };
    const auto sortedBy = [&](SnapEdge which) {
        std::vector<EdgeTime> sorted;
        sorted.reserve(edges.size());
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const double time = which == SnapEdge::Start ? edges[i].start : edges[i].end;
            // A NaN time would also break the ordering that std::sort and the binary search rely
            // on.
            if (std::isfinite(time)) sorted.push_back({time, i});
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const EdgeTime& a, const EdgeTime& b) { return a.time < b.time; });
        return sorted;
    };
    const std::vector<EdgeTime> starts = sortedBy(SnapEdge::Start);
    const std::vector<EdgeTime> ends = sortedBy(SnapEdge::End);
    std::unordered_set<const CompositionBaseObject*> highlighted;
    std::vector<std::size_t> inRange;
    bool startSnapped = false;
    bool endSnapped = false;
    for (const auto& object : dragged) {
        if (!object) continue;
        const double s = object->snapStartTime() + timeDelta;
        const double e = object->snapEndTime() + timeDelta;
        for (const SnapQuery& query : snapQueries) {
            const double edge = query.draggedEdge == SnapEdge::Start ? s : e;
            // Queries with the same dragged edge share a flag, so their order sets priority: a
            // dragged end tries other starts before other ends.
            bool& flag = query.draggedEdge == SnapEdge::Start ? startSnapped : endSnapped;
            const std::vector<EdgeTime>& sorted = query.otherEdge == SnapEdge::Start ? starts : ends;
            inRange.clear();
            // Skips times equal to edge - w, and the loop stops at edge + w, so an edge exactly 10
            // px away is out of range.
            auto it = std::upper_bound(sorted.begin(), sorted.end(), edge - w,
                                       [](double time, const EdgeTime& entry) { return time < entry.time; });
            for (; it != sorted.end() && it->time < edge + w; ++it)
                inRange.push_back(it->candidate);
            // Hits arrive in time order; sorting the indexes restores the container's order, on
            // which the choice of the snap target depends.
            std::sort(inRange.begin(), inRange.end());
            bool first = true;
            for (const std::size_t index : inRange) {
                const Edges& other = edges[index];
                const double otherEdge = query.otherEdge == SnapEdge::Start ? other.start : other.end;
                if (!(otherEdge > edge - w && otherEdge < edge + w)) continue;
                // Several queries can meet the same object; the set lets it into the result once.
                if (highlighted.insert(other.object->get()).second)
                    result.highlightObjects.push_back(*other.object);
                if (first && !flag) {
                    result.xPositions.insert(static_cast<int>(std::trunc(otherEdge * pixelsPerSecond)));
                    // At 100 px per second, a moved edge at 5.05 s near another at 5 s gives a
                    // correction of 0.05 and a snap line at x 500.
                    result.correction = edge - otherEdge;
                    flag = true;
                }
                first = false;
            }
        }
    }
    result.snapped = startSnapped || endSnapped;
    return result;
}

} // namespace vtl
