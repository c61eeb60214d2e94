/*
 * Resizes a rectangle from one corner, treating the x and y edges independently.
 */
#include "platform/foundation/CornerResize.h"

namespace vtl {

Rect rectResizedAtCorner(const Rect& rect, RectCorner corner, double dx, double dy) {
    Rect result = rect;
    const bool movesMinX = corner == RectCorner::MinXMinY || corner == RectCorner::MinXMaxY;
    const bool movesMinY = corner == RectCorner::MinXMinY || corner == RectCorner::MaxXMinY;
    // Moving a minimum edge changes origin and size by opposite amounts, which holds the far edge:
    // x 10, width 100, dx 5 gives x 15, width 95, still ending at 110.
    if (movesMinX) {
        result.origin.x += dx;
        result.size.width -= dx;
    } else {
        result.size.width += dx;
    }
    if (movesMinY) {
        result.origin.y += dy;
        result.size.height -= dy;
    } else {
        result.size.height += dy;
    }
    return result;
}

} // namespace vtl
