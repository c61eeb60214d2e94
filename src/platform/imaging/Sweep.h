#pragma once
// A direction across an area, as the transition kernels sweep it: its unit vector and the range
// of positions the area takes along it. A plain value.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/RowProjection.h"

namespace vtl::detail {

// A direction across an area: the unit vector of the angle and the range of positions the area's
// corners take along it.
class Sweep {
public:
    Sweep(const Rect& area, double angleRadians);
    double ux() const { return ux_; }
    double uy() const { return uy_; }
    double low() const { return low_; }
    double length() const { return high_ - low_; }
    // Positions along the direction of the pixels x0 … x1 − 1 of image row y.
    RowProjection row(int y, int x0, int x1) const { return RowProjection(ux_, uy_ * (y + 0.5), x0, x1); }

private:
    double ux_, uy_;
    double low_ = 0, high_ = 0;
};

} // namespace vtl::detail
