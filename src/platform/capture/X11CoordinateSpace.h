#pragma once
// Coordinate conversion between X11 root pixels (y down from the root's top-left) and the system's
// coordinates (y up from the bottom-left of a reference screen). A value; nobody owns it.

#include "platform/foundation/Geometry.h"

namespace vtl {

// The one place where X11 root pixels (y down from the root's top-left) meet the system's
// coordinates (y up from the bottom-left corner of a reference screen). The reference is given in
// X11 root pixels: the primary screen for global coordinates, the recorded screen for areas on it.
// X11 screens have a backing scale factor of 1.0, so points and pixels are the same size.
class X11CoordinateSpace {
public:
    explicit X11CoordinateSpace(const Rect& referenceX11)
        : reference_(referenceX11.standardized()) {}

    Rect fromX11(const Rect& x11) const;
    Rect toX11(const Rect& yUp) const;
    Point fromX11(Point x11) const;
    Point toX11(Point yUp) const;
    const Rect& referenceX11() const { return reference_; }

private:
    Rect reference_;
};

} // namespace vtl
