#pragma once
// The geometry of the rect overlay over the sheet's preview: which corner handle a press hits, how
// a drag moves or resizes the edited rect, and where the outline and the handles are drawn. The
// view that draws and takes the mouse is the sheet's; these are pure functions of canvas values.

#include "platform/foundation/Geometry.h"

#include <array>

namespace vtl {

// Widget positions run down from the view's top edge; the viewer's canvas geometry runs up from its
// bottom edge. Each turns one into the other (the same flip both ways).
Point flippedViewPoint(Point point, double viewHeight);
Rect flippedViewRect(const Rect& rect, double viewHeight);

inline constexpr int noRectOverlayHandle = -1;
// Dragged rects never get smaller than this on either side.
inline constexpr double smallestRectOverlaySide = 10;

// The corner handle (0 min x min y, 1 max x min y, 2 min x max y, 3 max x max y) within 10 view
// points of the canvas point; none when only moving is allowed or no corner is that near.
int rectOverlayHandleAt(const Rect& stateRect, Point canvasPoint, double viewScalingFactor, bool onlyMoves);

// The rect after a drag by delta (canvas units). Without a handle it moves, kept at 0 or more and
// with its visible size (visibleSize, canvas units) inside maxSize; a handle resizes from its corner.
Rect draggedOverlayRect(const Rect& stateRect, int handle, Point delta, Size visibleSize, Size maxSize);

struct RectOverlayImageLayout {
    // The outline, one point outside the rect, on whole pixels.
    Rect outline;
    std::array<Point, 4> handleCentres{};
    bool drawsHandles = false;
    static constexpr double handleRadius = 8;
    static constexpr double innerHandleRadius = 4;
};
// Where the image of the overlay draws, in pixels of a backing store with the scale factor.
RectOverlayImageLayout rectOverlayImageLayout(const Rect& viewRect, double backingScaleFactor,
                                              bool onlyMoves);

} // namespace vtl
