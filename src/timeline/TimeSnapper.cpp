#include "timeline/TimeSnapper.h"

#include "model/CompositionBaseObject.h"

#include <cmath>
#include <unordered_set>
#include <vector>

namespace vtl {

namespace {

enum class SnapEdge { Start, End };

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
    const double w = snapDistancePixels / pixelsPerSecond;
    // Each candidate's edges read once, in the container's order: a step of a drag runs four
    // queries per dragged clip over all of them.
    std::unordered_set<const CompositionBaseObject*> draggedSet;
    for (const auto& object : dragged)
        draggedSet.insert(object.get());
    struct Edges {
        const std::shared_ptr<CompositionBaseObject>* object;
        double start;
        double end;
    };
    std::vector<Edges> edges;
    edges.reserve(candidates.size());
    for (const auto& other : candidates)
        if (other && !draggedSet.count(other.get()))
            edges.push_back({&other, other->snapStartTime(), other->snapEndTime()});
    std::unordered_set<const CompositionBaseObject*> highlighted;
    bool startSnapped = false;
    bool endSnapped = false;
    for (const auto& object : dragged) {
        if (!object) continue;
        const double s = object->snapStartTime() + timeDelta;
        const double e = object->snapEndTime() + timeDelta;
        for (const SnapQuery& query : snapQueries) {
            const double edge = query.draggedEdge == SnapEdge::Start ? s : e;
            bool& flag = query.draggedEdge == SnapEdge::Start ? startSnapped : endSnapped;
            bool first = true;
            for (const Edges& other : edges) {
                const double otherEdge = query.otherEdge == SnapEdge::Start ? other.start : other.end;
                if (!(otherEdge > edge - w && otherEdge < edge + w)) continue;
                if (highlighted.insert(other.object->get()).second)
                    result.highlightObjects.push_back(*other.object);
                if (first && !flag) {
                    result.xPositions.insert(static_cast<int>(std::trunc(otherEdge * pixelsPerSecond)));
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
