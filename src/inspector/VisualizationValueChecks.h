#pragma once
// Plausibility checks for preset values read from the user defaults, which anything may have
// written: a preset with a value outside these is not taken.

#include "platform/foundation/KeyedArchiveValue.h"

#include <cmath>

namespace vtl {

inline bool saneColorComponent(double c) {
    return std::isfinite(c) && c >= 0 && c <= 1;
}
inline bool saneColor(const ArchivedColor& c) {
    return saneColorComponent(c.red) && saneColorComponent(c.green) && saneColorComponent(c.blue) &&
           saneColorComponent(c.alpha);
}
inline bool sanePointSize(double points) {
    return std::isfinite(points) && points > 0 && points <= 1000;
}
// Paddings, widths and the like.
inline bool saneLength(double points) {
    return std::isfinite(points) && points >= 0 && points <= 10000;
}

} // namespace vtl
