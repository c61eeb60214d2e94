#include "platform/capture/FrameTicker.h"

#include <algorithm>
#include <cmath>

namespace vtl {

FrameTicker::FrameTicker(double intervalNanoseconds)
    : interval_(std::isfinite(intervalNanoseconds) && intervalNanoseconds >= 1.0 ? intervalNanoseconds
                                                                                 : 1.0) {}

void FrameTicker::start(std::uint64_t nowNanoseconds) {
    start_ = nowNanoseconds;
    nextAllowedTick_ = 0;
    missed_ = 0;
    taken_ = 0;
    samples_ = 0;
}

// Each tick is computed from the start, not from the previous one, so rounding never adds up.
std::uint64_t FrameTicker::tickTime(std::uint64_t index) const {
    return start_ + static_cast<std::uint64_t>(std::llround(static_cast<double>(index) * interval_));
}

std::uint64_t FrameTicker::tickAtOrBefore(std::uint64_t time) const {
    if (time <= start_) return 0;
    auto index = static_cast<std::uint64_t>(static_cast<double>(time - start_) / interval_);
    // The division may land one off either way of a tick computed with rounding.
    while (index > 0 && tickTime(index) > time)
        --index;
    while (tickTime(index + 1) <= time)
        ++index;
    return index;
}

std::uint64_t FrameTicker::tickAtOrAfter(std::uint64_t time) const {
    const std::uint64_t before = tickAtOrBefore(time);
    return tickTime(before) >= time ? before : before + 1;
}

std::uint64_t FrameTicker::dueTime(std::uint64_t pendingSinceNanoseconds) const {
    return tickTime(std::max(nextAllowedTick_, tickAtOrAfter(pendingSinceNanoseconds)));
}

std::uint64_t FrameTicker::take(std::uint64_t nowNanoseconds, std::uint64_t pendingSinceNanoseconds) {
    const std::uint64_t due = std::max(nextAllowedTick_, tickAtOrAfter(pendingSinceNanoseconds));
    const std::uint64_t reached = std::max(due, tickAtOrBefore(nowNanoseconds));
    missed_ += reached - due;
    ++taken_;
    nextAllowedTick_ = reached + 1;
    return tickTime(reached);
}

void FrameTicker::noteChange(std::uint64_t arrivalNanoseconds) {
    if (arrivalNanoseconds < start_ || taken_ == 0) return;
    const double position = static_cast<double>(arrivalNanoseconds - start_) / interval_;
    double phase = position - std::floor(position);
    if (phase > 0.5) phase -= 1.0;
    const std::size_t slot = samples_ % phaseSamples;
    phases_[slot] = phase;
    late_[slot] = arrivalNanoseconds >= tickTime(nextAllowedTick_);
    ++samples_;
    if (samples_ < phaseSamples) return;

    std::size_t late = 0;
    double sumCos = 0, sumSin = 0;
    constexpr double turn = 6.283185307179586;
    for (std::size_t i = 0; i < phaseSamples; ++i) {
        late += late_[i] ? 1 : 0;
        sumCos += std::cos(turn * phases_[i]);
        sumSin += std::sin(turn * phases_[i]);
    }
    // Changes at random moments, or many per interval, leave no empty ticks or no common phase.
    const double regularity = std::hypot(sumCos, sumSin) / static_cast<double>(phaseSamples);
    const double meanPhase = std::atan2(sumSin, sumCos) / turn;
    if (late < minimumLateArrivals || regularity < minimumRegularity || std::fabs(meanPhase) >= nearTick)
        return;
    // Half an interval from where the changes land; by at most half an interval either way, so
    // the next tick stays after the last grab.
    const double shift = (meanPhase >= 0 ? meanPhase - 0.5 : meanPhase + 0.5) * interval_;
    const auto shiftNanoseconds = static_cast<std::int64_t>(std::llround(shift));
    if (shiftNanoseconds < 0 && static_cast<std::uint64_t>(-shiftNanoseconds) > start_) return;
    start_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(start_) + shiftNanoseconds);
    samples_ = 0;
    ++retimings_;
}

} // namespace vtl
