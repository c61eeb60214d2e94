#pragma once
// Snapping of dragged clips in time: an edge of a dragged clip within 10 screen pixels of another
// clip's edge pulls the group onto it. At most one start snap and one end snap happen per step;
// the first candidate in the container's order wins each. Reports the correction, the x positions
// to mark with snap lines and every object in range. Plain logic; owns nothing.

#include "model/CompositionObjectsContainer.h"

#include <set>

namespace vtl {

inline constexpr double snapDistancePixels = 10;

struct TimeSnap {
    bool snapped = false;
    // Subtracted from the proposed delta.
    double correction = 0;
    // Timeline x of the snapped-to edges, truncated to whole pixels: one line per pixel.
    std::set<int> xPositions;
    // Every object with an edge in range, snapped to or not, in the order found.
    ObjectList highlightObjects;
};

class TimeSnapper {
public:
    // candidates: the objects not dragged, in the container's order.
    static TimeSnap snap(const ObjectList& dragged, const ObjectList& candidates, double timeDelta,
                         double pixelsPerSecond);
};

} // namespace vtl
