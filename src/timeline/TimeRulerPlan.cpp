/*
 * Works out in plain arithmetic what the time ruler draws and how a pointer or wheel event becomes
 * a time. plan takes the label step from the scale, the minor step from the label step, then walks
 * whole seconds across the visible width. timeAtX and handleX are inverse mappings between ruler x
 * and seconds. No state is kept between calls.
 */
#include "timeline/TimeRulerPlan.h"

#include "drawing/StringAdditions.h"
#include "platform/foundation/SinglePrecision.h"

#include <cmath>

namespace vtl::ruler {

int64_t labelStepSeconds(double pixelsPerSecond) {
    // n is the fewest whole seconds that span 50 px. At 20 px per second 50 / 20 = 2.5 gives 3,
    // which becomes a step of 5.
    const auto n = static_cast<int64_t>(std::ceil(50 / pixelsPerSecond));
    if (n == 3 || n == 4) return 5;
    if (n >= 6 && n <= 9) return 10;
    if (n >= 11 && n <= 29) return 30;
    if (n >= 31 && n <= 59) return 60;
    return std::max<int64_t>(n, 1);
}

int64_t minorStepSeconds(int64_t labelStepSeconds) {
    if (labelStepSeconds <= 1) return 0;
    if (labelStepSeconds <= 20) return 1;
    if (labelStepSeconds <= 50) return 5;
    return 10;
}

RulerPlan plan(double visibleX, double widthPixels, double pixelsPerSecond) {
    RulerPlan result;
    if (!(pixelsPerSecond > 0) || !std::isfinite(visibleX) || !std::isfinite(widthPixels)) return result;
    const double x0 = visibleX - rulerExtraWidthBeforeZero;
    auto first = static_cast<int64_t>(std::llround(x0 / pixelsPerSecond));
    const auto last =
        static_cast<int64_t>(std::trunc(widthPixels / pixelsPerSecond + 1 + static_cast<double>(first)));
    const int64_t step = labelStepSeconds(pixelsPerSecond);
    // Aligning to a multiple of the step keeps labels on the same seconds while scrolling: with a
    // step of 5, a first of 7 becomes 5.
    first -= first % step;
    result.labelStepSeconds = step;
    result.minorStepSeconds = minorStepSeconds(step);
    for (int64_t s = first; s <= last; s += step) {
        if (s < 0) continue;
        const double x = singlePrecision(static_cast<double>(s) * pixelsPerSecond - x0);
        result.labels.push_back({s, x, hoursMinutesSecondsFromTime(true, static_cast<double>(s))});
        if (result.minorStepSeconds == 0) continue;
        for (int64_t t = s; t < s + step; t += result.minorStepSeconds)
            result.minorTickXs.push_back(static_cast<double>(t) * pixelsPerSecond - x0);
    }
    return result;
}

double timeAtX(double rulerX, double visibleX, double pixelsPerSecond) {
    return singlePrecision(visibleX + rulerX - rulerExtraWidthBeforeZero) / pixelsPerSecond;
}

// With 100 px per second and no scrolling, 2 s gives 200 - 12.5 + 34 = 221.5; the handle's centre
// is then 234, which timeAtX turns back into 2 s.
double handleX(double seconds, double visibleX, double pixelsPerSecond) {
    return singlePrecision(pixelsPerSecond * seconds - visibleX - playheadHandleWidth / 2 +
                           rulerExtraWidthBeforeZero);
}

double playheadLineX(double handleCentreX) {
    return std::ceil(handleCentreX - rulerExtraWidthBeforeZero);
}

std::optional<double> wheelTimeStep(WheelPhase phase, bool playing, double deltaX, double deltaY) {
    if ((phase != WheelPhase::Changed && phase != WheelPhase::NoPhase) || playing) return std::nullopt;
    const double dx = singlePrecision(-0.01 * deltaX);
    const double dy = singlePrecision(0.01 * deltaY);
    return std::fabs(dy) < std::fabs(dx) ? dx : dy;
}

} // namespace vtl::ruler
