/*
 * Extrapolates a total duration from each usable progress step and keeps the latest ones in a
 * shifting window, whose mean less the elapsed time is the answer. Time counts from construction,
 * so the object belongs at the start of the work.
 */
#include "export/ExportTimeEstimate.h"

#include "platform/foundation/MonotonicClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace vtl {

ExportTimeEstimate::ExportTimeEstimate(double movieLengthSeconds, std::function<double()> clock)
    : movieLength_(movieLengthSeconds)
    , clock_(clock ? std::move(clock) : std::function<double()>(monotonicSeconds))
    , start_(clock_()) {}

std::optional<double> ExportTimeEstimate::advance(double progressSeconds) {
    if (!std::isfinite(progressSeconds) || !(movieLength_ > 0)) return std::nullopt;
    fraction_ = std::clamp(progressSeconds / movieLength_, 0.0, 1.0);
    // Zero progress would divide by zero below; such a step leaves the window and the count
    // untouched.
    if (!(fraction_ > 0)) return std::nullopt;
    const double elapsed = std::max(0.0, clock_() - start_);
    const int before = numberOfSamples_;
    // Shifts back to front because the ranges overlap; the oldest total drops out.
    std::copy_backward(estimatedTotals_.begin(), estimatedTotals_.end() - 1, estimatedTotals_.end());
    estimatedTotals_.front() = elapsed / fraction_;
    ++numberOfSamples_;
    if (before < sampleCount || numberOfSamples_ % sampleCount != 0) return std::nullopt;
    const double mean =
        std::accumulate(estimatedTotals_.begin(), estimatedTotals_.end(), 0.0) / double(sampleCount);
    return std::max(0.0, mean - elapsed);
}

std::string ExportTimeEstimate::formatRemaining(double seconds) {
    // Fractions are cut off: 3725.9 becomes 3725, shown as "01:02:05". Negative or non-finite
    // input shows "00:00".
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    const long long hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    char text[48];
    if (hours == 0)
        std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, rest);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", hours, minutes, rest);
    return text;
}

} // namespace vtl
