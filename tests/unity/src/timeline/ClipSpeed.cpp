#include "timeline/ClipSpeed.h"

#include "model/FrameMath.h"

// An ordinary function defined by its qualified name: ClipTrim.cpp's file-local int overload meets
// its callers in a unit, as it meets those of one defined inside its namespace.
double vtl::speedOf(double seconds) {
    return seconds / 2;
}

// A member defined by its qualified name is the class's: no clash with ClipTrim.cpp's scaled.
double vtl::ClipSpeed::scaled(double seconds) const {
    return seconds * speedOf(2) + wholeSeconds(2);
}

namespace vtl {
namespace {

int clampedSpeed(int speed) {
    return speed;
}

} // namespace

double ClipSpeed::clamped(double speed) const {
    return clampedSpeed(speed) + clampedSpeed(2);
}

} // namespace vtl
