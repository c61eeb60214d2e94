/*
 * Keeps a dragged point inside a rectangle and sizes its two rings, from the arguments alone.
 */
#include "snippets/SnippetPointDragGeometry.h"

#include <algorithm>

namespace vtl {

Point clampedPointDragPosition(Point viewPoint, const Rect& compositionInView) {
    // std::clamp needs its low bound no greater than its high one, so the edges are sorted first.
    const double minX = std::min(compositionInView.minX(), compositionInView.maxX());
    const double maxX = std::max(compositionInView.minX(), compositionInView.maxX());
    const double minY = std::min(compositionInView.minY(), compositionInView.maxY());
    const double maxY = std::max(compositionInView.minY(), compositionInView.maxY());
    return Point{std::clamp(viewPoint.x, minX, maxX), std::clamp(viewPoint.y, minY, maxY)};
}

PointDragRings pointDragRings(Size viewSize, double backingScaleFactor) {
    // A 400 by 280 view at scale 2 gives 70, then 140: diameters 140, 80 and 28.
    const double dimension = 0.25 * std::min(viewSize.width, viewSize.height);
    const double scaled = dimension * backingScaleFactor;
    return PointDragRings{scaled, scaled * 4.0 / 7.0, 0.2 * scaled};
}

} // namespace vtl
