/*
 * Turns a position in time between two keyframes into progress along a curve, and names the curves
 * for display. animationProgressFromTimes makes a fraction of the times and hands it to
 * animationProgressFromFraction, which picks the formula.
 */
#include "model/TimingCurves.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <cmath>

namespace vtl {

namespace {
constexpr double halfPi = 1.5707963267948966;
}

double animationProgressFromFraction(AnimationTimingKind kind, double f) {
    switch (kind) {
    case AnimationTimingKind::Linear:
        return f;
    case AnimationTimingKind::EaseInOut:
        // Smoothstep, 3f² - 2f³: 0.25 gives 2.5 × 0.0625 = 0.15625, and 0.5 gives 0.5.
        return (f * -2.0 + 3.0) * (f * f);
    case AnimationTimingKind::EaseIn: {
        // The last bits of every animated value depend on this single-precision sine.
        float argument = static_cast<float>((f + -1.0) * halfPi);
        // Adding 1 lifts the sine's quarter from -1 … 0 to 0 … 1; a fraction of 0.5 gives about
        // 0.293.
        return static_cast<double>(std::sin(argument)) + 1.0;
    }
    case AnimationTimingKind::EaseOut: {
        float argument = static_cast<float>(f * halfPi);
        return static_cast<double>(std::sin(argument));
    }
    default:
        logMessage("unknown timing function!");
        return f;
    }
}

double animationProgressFromTimes(AnimationTimingKind kind, double time, double startTime, double endTime) {
    // The two times must differ, as their distance is the divisor. Time 3 between 2 and 6 gives
    // 0.25.
    return animationProgressFromFraction(kind, (time - startTime) / (endTime - startTime));
}

std::string animationNameFromEnum(AnimationTimingKind kind) {
    switch (kind) {
    case AnimationTimingKind::Linear:
        return localizedString("CompositionAnimationTimingFuctionLinear");
    case AnimationTimingKind::EaseInOut:
        return localizedString("CompositionAnimationTimingFuctionEaseInOut");
    case AnimationTimingKind::EaseIn:
        return localizedString("CompositionAnimationTimingFuctionEaseIn");
    case AnimationTimingKind::EaseOut:
        return localizedString("CompositionAnimationTimingFuctionEaseOut");
    default:
        return "Unknown Animation Function!";
    }
}

} // namespace vtl
