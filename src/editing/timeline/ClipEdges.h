#pragma once
// A clip's edges as the trim handles move them: whether an edge may go to a time (the clips on its
// track it would blend with or that block it), and the move itself (media clips move their in or
// out point within their media, the others their start or end time; never under the minimum length
// nor across their own transitions). Free functions over one object; its dependent clips are the
// timeline model's to move. Main thread only.

#include "model/CompositionObjectsContainer.h"
#include "model/TimeMoveKey.h"

#include <memory>

namespace vtl {

inline constexpr double minimumClipSeconds = 0.25;

enum class TrimEdge { Beginning, End };

// Whether an edge may move to a time, and the neighbour it would then blend with or the clip that
// blocks it.
struct EdgeCheck {
    bool allowed = false;
    std::shared_ptr<CompositionBaseObject> other;
};

EdgeCheck canDragEdge(TrimEdge edge, const CompositionBaseObject& object, double timeSeconds);

// Moves one edge towards t as the handle does; t becomes where the edge went, edgeOffset the edge's
// place in seconds from the start time. Answers whether it moved.
bool moveClipEdge(const TimeMoveKey& key, CompositionBaseObject& object, TrimEdge edge, double& t,
                  double& edgeOffset);

} // namespace vtl
