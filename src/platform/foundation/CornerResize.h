#pragma once
// Resizing a rectangle by dragging one of its corners, shared by the canvas, the objects' own
// handle geometry and the snippet editor's rectangle overlay, which number their corner handles
// each their own way. Plain functions on plain values.

#include "platform/foundation/Geometry.h"

namespace vtl {

// A corner, named by the two edges that meet there.
enum class RectCorner { MinXMinY, MaxXMinY, MaxXMaxY, MinXMaxY };

// The rectangle with the two edges that meet at the corner moved by (dx, dy); the opposite edges
// stay where they are. The size may come out zero or negative: callers apply their own smallest
// size.
Rect rectResizedAtCorner(const Rect& rect, RectCorner corner, double dx, double dy);

} // namespace vtl
