#pragma once
// Paces a display stream on fixed ticks of the monotonic clock, counted from the start: tick k
// falls at start + k × interval, whatever happened before it. A change waits for the first tick
// at or after it; a grab that comes late is taken at once and stamped with the last tick it
// reached, and the ticks it passed over are counted as missed, so lateness never carries over to
// later frames. Changes that come at the tick rate itself would beat with the ticks: landing
// now just before a tick, now just after it, they would share a frame and leave the next tick
// empty. So the ticker notes when changes find it idle, and when they keep landing next to its
// ticks while ticks go empty, it moves its ticks half an interval away from them. Times are nanoseconds of
// whatever clock the owner reads (the monotonic clock in a stream, made-up times in tests). Owned by one
// display stream, used on its thread only.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vtl {

class FrameTicker {
public:
    // interval: nanoseconds between ticks (may be fractional: 1e9 / 60).
    explicit FrameTicker(double intervalNanoseconds);

    // Tick 0 falls at `nowNanoseconds`; counters start again.
    void start(std::uint64_t nowNanoseconds);

    // The tick at which a change that has been waiting since `pendingSinceNanoseconds` may be
    // grabbed: the first tick at or after it that follows the last grab.
    std::uint64_t dueTime(std::uint64_t pendingSinceNanoseconds) const;

    // Records a grab at `nowNanoseconds` of a change waiting since `pendingSinceNanoseconds`
    // (nowNanoseconds at or after dueTime) and answers the grab's time: the last tick at or before
    // now. The next grab may come at the tick after it.
    std::uint64_t take(std::uint64_t nowNanoseconds, std::uint64_t pendingSinceNanoseconds);

    // Notes that a change arrived at `arrivalNanoseconds` while nothing was waiting since the last
    // grab. May move the ticks that follow the last grab (never before it).
    void noteChange(std::uint64_t arrivalNanoseconds);
    // How often the ticks were moved away from the changes.
    std::uint64_t retimings() const { return retimings_; }

    // Ticks at which a waiting change could not be grabbed because the stream was late.
    std::uint64_t missedTicks() const { return missed_; }
    std::uint64_t takenTicks() const { return taken_; }
    double intervalNanoseconds() const { return interval_; }

private:
    std::uint64_t tickTime(std::uint64_t index) const;
    // Index of the last tick at or before `time` (0 before the start).
    std::uint64_t tickAtOrBefore(std::uint64_t time) const;
    // Index of the first tick at or after `time`.
    std::uint64_t tickAtOrAfter(std::uint64_t time) const;

    // Arrivals looked at before the ticks may move, and the signs that they should.
    static constexpr std::size_t phaseSamples = 4;
    static constexpr std::size_t minimumLateArrivals = 1;
    static constexpr double minimumRegularity = 0.7;
    static constexpr double nearTick = 0.4; // of an interval

    double interval_;
    std::array<double, phaseSamples> phases_{}; // arrival - tick, in intervals, -0.5 to 0.5
    std::array<bool, phaseSamples> late_{};     // whether a tick went empty before the arrival
    std::size_t samples_ = 0;
    std::uint64_t retimings_ = 0;
    std::uint64_t start_ = 0;
    std::uint64_t nextAllowedTick_ = 0;
    std::uint64_t missed_ = 0;
    std::uint64_t taken_ = 0;
};

} // namespace vtl
