/*
 * Turns stamps of a nanosecond source into composition times for a playback and measures the rate
 * of drawn frames. A caller passes the generation it got from start back to tick; stop and
 * reaching the end both raise it, so ticks still queued answer Stale. Frame counting shares the
 * source and start stamp but goes on without a playback.
 */
#include "render/preview/PlaybackClock.h"

#include "platform/foundation/MonotonicClock.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vtl {

PlaybackClock::PlaybackClock(NanosecondsSource now)
    : now_(now ? std::move(now) : NanosecondsSource(&monotonicNanoseconds))
    , countStartStamp_(now_()) {}

std::uint64_t PlaybackClock::start(double compositionSeconds, double maxSeconds) {
    ++generation_;
    running_ = true;
    startCompositionSeconds_ = compositionSeconds;
    maxSeconds_ = maxSeconds;
    startStamp_ = now_();
    countStartStamp_ = startStamp_;
    framesPlayed_ = 0;
    return generation_;
}

void PlaybackClock::stop() {
    if (!running_) return;
    running_ = false;
    ++generation_;
}

PlaybackClock::Tick PlaybackClock::tick(std::uint64_t generation) {
    if (!running_ || generation != generation_) return {};
    const std::uint64_t now = now_();
    // A stamp before the start (a clock that stepped back) counts as the start itself.
    const double elapsed = now > startStamp_ ? double(now - startStamp_) * 1e-9 : 0.0;
    const double time = startCompositionSeconds_ + elapsed;
    // Negated as a whole so that NaN ends the playback too. From 10 with end 12, 1.5 s elapsed
    // gives a frame at 11.5, and 2 s gives the end.
    if (!(std::isfinite(time) && std::isfinite(maxSeconds_) && time < maxSeconds_)) {
        stop();
        return Tick{Tick::Kind::End, std::isfinite(maxSeconds_) ? maxSeconds_ : 0.0};
    }
    return Tick{Tick::Kind::Frame, time};
}

std::optional<double> PlaybackClock::countFrame() {
    ++framesPlayed_;
    if (framesPlayed_ % framesPerReport != 0) return std::nullopt;
    const std::uint64_t now = now_();
    if (now <= countStartStamp_) return std::nullopt;
    return double(framesPlayed_) / (double(now - countStartStamp_) * 1e-9);
}

int PlaybackClock::frameIntervalMs(double refreshRateHz) {
    if (!std::isfinite(refreshRateHz) || refreshRateHz < 1) refreshRateHz = 60;
    // 60 Hz gives 16 ms, 144 Hz gives 6; above 1000 Hz the floor would be 0, hence the minimum.
    return std::max(1, int(std::floor(1000.0 / refreshRateHz)));
}

} // namespace vtl
