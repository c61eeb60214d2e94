#include "platform/capture/X11CoordinateSpace.h"

namespace vtl {

// y mirrors about the reference's bottom edge: the bottom edge in one space is the top in the other.
Rect X11CoordinateSpace::fromX11(const Rect& x11) const {
    Rect r = x11.standardized();
    return {r.minX() - reference_.minX(), reference_.maxY() - r.maxY(), r.width(), r.height()};
}

Rect X11CoordinateSpace::toX11(const Rect& yUp) const {
    Rect r = yUp.standardized();
    return {r.minX() + reference_.minX(), reference_.maxY() - r.maxY(), r.width(), r.height()};
}

Point X11CoordinateSpace::fromX11(Point x11) const {
    return {x11.x - reference_.minX(), reference_.maxY() - x11.y};
}

Point X11CoordinateSpace::toX11(Point yUp) const {
    return {yUp.x + reference_.minX(), reference_.maxY() - yUp.y};
}

} // namespace vtl
