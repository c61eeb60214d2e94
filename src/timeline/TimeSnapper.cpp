#include "timeline/TimeSnapper.h"

#include "timeline/ClipEditingObjects.h"

#include <cmath>

namespace vtl {

namespace {

enum class SnapEdge { Start, End };

struct SnapQuery {
    SnapEdge otherEdge;
    SnapEdge draggedEdge;
};

// Dragged end to other start, dragged start to other end, start to start, end to end.
constexpr SnapQuery kSnapQueries[] = {
    {SnapEdge::Start, SnapEdge::End},
    {SnapEdge::End, SnapEdge::Start},
    {SnapEdge::Start, SnapEdge::Start},
    {SnapEdge::End, SnapEdge::End},
};

double edgeOf(const CompositionBaseObject& object, SnapEdge edge) {
    return edge == SnapEdge::Start ? object.snapStartTime() : object.snapEndTime();
}

} // namespace

TimeSnap TimeSnapper::snap(const ObjectList& dragged, const ObjectList& candidates, double timeDelta,
                           double pixelsPerSecond) {
    TimeSnap result;
    if (!(pixelsPerSecond > 0)) return result;
    const double w = kSnapDistancePixels / pixelsPerSecond;
    bool startSnapped = false;
    bool endSnapped = false;
    for (const auto& object : dragged) {
        if (!object) continue;
        const double s = object->snapStartTime() + timeDelta;
        const double e = object->snapEndTime() + timeDelta;
        for (const SnapQuery& query : kSnapQueries) {
            const double edge = query.draggedEdge == SnapEdge::Start ? s : e;
            bool& flag = query.draggedEdge == SnapEdge::Start ? startSnapped : endSnapped;
            bool first = true;
            for (const auto& other : candidates) {
                if (!other || detail::listContains(dragged, other.get())) continue;
                const double otherEdge = edgeOf(*other, query.otherEdge);
                if (!(otherEdge > edge - w && otherEdge < edge + w)) continue;
                if (!detail::listContains(result.highlightObjects, other.get()))
                    result.highlightObjects.push_back(other);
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
