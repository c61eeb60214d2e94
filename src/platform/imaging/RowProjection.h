#pragma once
// The positions of one row's pixels along a direction, split into runs by bands of positions.
// Made by Sweep for the transition kernels; a plain value.

#include "platform/imaging/PixelRun.h"

namespace vtl::detail {

// The position of each pixel of one row along a direction, p(x) = ux · (x + 0.5) + offset, and the
// runs of pixels of [x0, x1) that lie in a band of positions. Bands are half-open, low ≤ p < high,
// and computed from the thresholds alone, so moving a threshold moves the run monotonically.
class RowProjection {
public:
    RowProjection(double ux, double offset, int x0, int x1);
    double at(int x) const { return ux_ * (x + 0.5) + offset_; }
    PixelRun between(double low, double high) const;

private:
    // The first pixel at or above the threshold (ux > 0) or the first below it (ux < 0).
    int edge(double threshold) const;
    double ux_, offset_;
    int x0_, x1_;
};

} // namespace vtl::detail
