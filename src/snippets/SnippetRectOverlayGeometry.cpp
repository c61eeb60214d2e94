/*
 * Turns presses and drags over the preview into handle indices and edited rects, and a rect into
 * pixel positions for drawing. The index from rectOverlayHandleAt decides in draggedOverlayRect
 * between moving and resizing. rectCorners and overlayHandleCorners must list the corners in the
 * same order, since one index serves both. Nothing is kept between calls.
 */
#include "snippets/SnippetRectOverlayGeometry.h"

#include "platform/foundation/CornerResize.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vtl {

Point flippedViewPoint(Point point, double viewHeight) {
    return Point{point.x, viewHeight - point.y};
}

// The origin is the corner with the smallest coordinates, so the height comes off too: in a view
// 100 high, y 10 with height 20 becomes 70, and 70 becomes 10 again.
Rect flippedViewRect(const Rect& rect, double viewHeight) {
    return Rect{{rect.origin.x, viewHeight - rect.origin.y - rect.size.height}, rect.size};
}

namespace {

constexpr double handleHitHalfSide = 10;

// The handles in the order of rectCorners.
constexpr RectCorner overlayHandleCorners[] = {RectCorner::MinXMinY, RectCorner::MaxXMinY,
                                               RectCorner::MinXMaxY, RectCorner::MaxXMaxY};

std::array<Point, 4> rectCorners(const Rect& rect) {
    const double minX = rect.origin.x;
    const double minY = rect.origin.y;
    const double maxX = rect.origin.x + rect.size.width;
    const double maxY = rect.origin.y + rect.size.height;
    return {Point{minX, minY}, Point{maxX, minY}, Point{minX, maxY}, Point{maxX, maxY}};
}

} // namespace

int rectOverlayHandleAt(const Rect& stateRect, Point canvasPoint, double viewScalingFactor, bool onlyMoves) {
    // Written as a negation so that a NaN factor is refused along with zero and negative ones.
    if (onlyMoves || !(viewScalingFactor > 0)) return noRectOverlayHandle;
    const double half = handleHitHalfSide / viewScalingFactor;
    const std::array<Point, 4> corners = rectCorners(stateRect);
    // At a factor of 2 the reach is 5 canvas units each way; where handles overlap on a small
    // rect, the lowest index wins.
    for (int i = 0; i < 4; ++i) {
        const Point corner = corners[static_cast<std::size_t>(i)];
        if (std::abs(canvasPoint.x - corner.x) <= half && std::abs(canvasPoint.y - corner.y) <= half)
            return i;
    }
    return noRectOverlayHandle;
}

Rect draggedOverlayRect(const Rect& stateRect, int handle, Point delta, Size visibleSize, Size maxSize) {
    Rect rect = stateRect;
    const double dx = delta.x;
    const double dy = delta.y;
    if (handle < 0 || handle >= static_cast<int>(std::size(overlayHandleCorners))) {
        double x = std::max(0.0, rect.origin.x + dx);
        double y = std::max(0.0, rect.origin.y + dy);
        // The visible size counts here, not the rect's own: with a maximum of 150 and a visible
        // width of 50, a drag from 90 by 30 reaches 120 and is set back to 100.
        if (x + visibleSize.width > maxSize.width) x = maxSize.width - visibleSize.width;
        if (y + visibleSize.height > maxSize.height) y = maxSize.height - visibleSize.height;
        rect.origin = Point{x, y};
        return rect;
    }
    rect = rectResizedAtCorner(rect, overlayHandleCorners[static_cast<std::size_t>(handle)], dx, dy);
    rect.size.width = std::max(rect.size.width, smallestRectOverlaySide);
    rect.size.height = std::max(rect.size.height, smallestRectOverlaySide);
    return rect;
}

RectOverlayImageLayout rectOverlayImageLayout(const Rect& viewRect, double backingScaleFactor,
                                              bool onlyMoves) {
    RectOverlayImageLayout layout;
    // The outline is grown and rounded in view units before scaling, while the handle centres come
    // from the rect as given: a corner at 10.25 is drawn at 20.5 for a factor of 2.
    const Rect grown = viewRect.insetBy(-1, -1).integral();
    layout.outline = Rect{{grown.origin.x * backingScaleFactor, grown.origin.y * backingScaleFactor},
                          {grown.size.width * backingScaleFactor, grown.size.height * backingScaleFactor}};
    layout.drawsHandles = !onlyMoves;
    const std::array<Point, 4> corners = rectCorners(viewRect);
    for (std::size_t i = 0; i < 4; ++i)
        layout.handleCentres[i] = Point{corners[i].x * backingScaleFactor, corners[i].y * backingScaleFactor};
    return layout;
}

} // namespace vtl
