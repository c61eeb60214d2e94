#pragma once
// The extents the effect filters' kernel nodes work with: infinite and grown rectangles.

#include "platform/foundation/Geometry.h"

namespace vtl::detail {

// Whether a rectangle stands for an infinite extent.
inline bool isUnbounded(const Rect& r) {
    return !r.isEmpty() && (r.width() >= 1e299 || r.height() >= 1e299);
}

// The rectangle grown by d on every side; infinite and empty rectangles stay as they are.
inline Rect grownRect(const Rect& r, double dx, double dy) {
    if (r.isEmpty() || isUnbounded(r)) return r;
    return r.insetBy(-dx, -dy);
}

// The extent of a plane-filling result.
inline Rect unboundedRect() {
    return Rect(-1e300, -1e300, 2e300, 2e300);
}

} // namespace vtl::detail
