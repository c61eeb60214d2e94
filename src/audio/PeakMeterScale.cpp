/*
 * Converts amplitudes to decibels and decibels to bar fractions, then places the meter's parts
 * from those fractions, so levels and scale lines share one mapping.
 */
#include "audio/PeakMeterScale.h"

#include <algorithm>
#include <cmath>

namespace vtl::peakmeter {

double decibelsFromAmplitude(double amplitude) {
    if (std::isnan(amplitude)) return -INFINITY;
    const double magnitude = std::abs(amplitude);
    if (magnitude <= 0) return -INFINITY;
    return 20 * std::log10(magnitude);
}

double levelFraction(double decibels) {
    if (std::isnan(decibels)) return 0;
    if (decibels > 0) return 1;
    // -30 dB gives 30 / 60 = 0.5; minus infinity is raised to the floor and gives 0.
    return (std::max(decibels, floorDecibels) - floorDecibels) / -floorDecibels;
}

Layout layout(double viewWidth, double viewHeight, double levelDecibels, double holdDecibels) {
    Layout out;
    const double width = std::isfinite(viewWidth) ? viewWidth : 0;
    const double height = std::isfinite(viewHeight) ? viewHeight : 0;
    out.bar = Rect{12, 4, std::max(0.0, width - 12), std::max(0.0, height - 8)};
    out.levelFraction = levelFraction(levelDecibels);
    out.holdFraction = levelFraction(holdDecibels);
    // In a view 100 wide the bar starts at 12 and is 88 wide, so the -30 dB line falls at 55.5 and
    // rounds to 56.
    for (std::size_t i = 0; i < scaleDecibels.size(); ++i)
        out.scaleLineX[i] = std::round(out.bar.x - 0.5 + levelFraction(scaleDecibels[i]) * out.bar.width);
    out.holdMarkerX = out.bar.x - 1 + out.holdFraction * out.bar.width;
    return out;
}

} // namespace vtl::peakmeter
