#include "editing/timeline/ClipTrim.h"

#include "editing/timeline/ClipEditingObjects.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// Edges this close count as one: the duration editor's resolution, and side sounds that end a
// hair apart from their picture.
constexpr double sharedEdgeSeconds = 0.01;

double followedStart(double start, double ownerBefore, double ownerNow) {
    if (std::abs(start - ownerBefore) <= sharedEdgeSeconds) return ownerNow;
    return ownerNow > ownerBefore ? std::max(start, ownerNow) : start;
}

double followedEnd(double end, double ownerBefore, double ownerNow) {
    if (std::abs(end - ownerBefore) <= sharedEdgeSeconds) return ownerNow;
    return ownerNow < ownerBefore ? std::min(end, ownerNow) : end;
}

// Moves one edge of a dependent towards a time; it grows only where a trim handle could take it
// without meeting another clip.
void moveDependentEdge(const TimeMoveKey& key, CompositionBaseObject& object, TrimEdge edge, double time) {
    const double current = edge == TrimEdge::Beginning ? object.snapStartTime() : object.snapEndTime();
    if (current == time) return;
    const bool grows = edge == TrimEdge::Beginning ? time < current : time > current;
    if (grows) {
        const EdgeCheck check = canDragEdge(edge, object, time);
        if (!check.allowed || check.other) return;
    }
    double t = time;
    double edgeOffset = 0;
    moveClipEdge(key, object, edge, t, edgeOffset);
}

} // namespace

ClipTrim::ClipTrim(const TimeMoveKey&, CompositionObjectsContainer& container,
                   const std::shared_ptr<CompositionBaseObject>& clip)
    : container_(container)
    , owner_(clip) {
    if (!owner_) return;
    ownerStart_ = owner_->snapStartTime();
    ownerEnd_ = owner_->snapEndTime();
    for (const auto& dependent : owner_->dependentTracks())
        if (dependent && !dependent->isTransition())
            dependents_.push_back({dependent, dependent->snapStartTime(), dependent->snapEndTime()});
}

bool ClipTrim::moveEdge(TrimEdge edge, double& t, double& edgeOffset) {
    if (!owner_) return false;
    const bool moved = moveClipEdge(TimeMoveKey(), *owner_, edge, t, edgeOffset);
    follow();
    return moved;
}

bool ClipTrim::moveEdge(TrimEdge edge, double t) {
    double edgeOffset = 0;
    return moveEdge(edge, t, edgeOffset);
}

void ClipTrim::follow() const {
    if (!owner_) return;
    const double ownerStart = owner_->snapStartTime();
    const double ownerEnd = owner_->snapEndTime();
    for (const Span& span : dependents_) {
        CompositionBaseObject& object = *span.object;
        if (!container_.containsObject(&object)) continue;
        double start = followedStart(span.start, ownerStart_, ownerStart);
        double end = followedEnd(span.end, ownerEnd_, ownerEnd);
        // Left outside the owner's span, it keeps its place rather than shrink to nothing.
        if (end - start < minimumClipSeconds) {
            start = span.start;
            end = span.end;
        }
        // Whichever order keeps the clip at least its minimum length on the way.
        if (end > object.snapEndTime()) {
            moveDependentEdge(TimeMoveKey(), object, TrimEdge::End, end);
            moveDependentEdge(TimeMoveKey(), object, TrimEdge::Beginning, start);
        } else {
            moveDependentEdge(TimeMoveKey(), object, TrimEdge::Beginning, start);
            moveDependentEdge(TimeMoveKey(), object, TrimEdge::End, end);
        }
    }
}

} // namespace vtl
