#include "tracks/PlaybackStartInstant.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NotificationCenter.h"

#include <cmath>
#include <cstdint>

namespace vtl {

namespace {

// The tracks hear one notification one after the other within one post; the instant is kept
// until the main queue turns (or playback stops), which no post outlasts.
struct KeptStart {
    const void* container = nullptr;
    const Notification* delivery = nullptr;
    double clockSeconds = 0;
    std::uint64_t generation = 0;
    bool valid = false;
};

KeptStart& kept() {
    static KeptStart start;
    return start;
}

} // namespace

double playbackStartClockSeconds(const Notification& didStartPlay) {
    if (const double* given = didStartPlay.value<double>("startClockSeconds"); given && std::isfinite(*given))
        return *given;
    KeptStart& start = kept();
    if (start.valid && start.container == didStartPlay.object && start.delivery == &didStartPlay)
        return start.clockSeconds;
    start.container = didStartPlay.object;
    start.delivery = &didStartPlay;
    start.clockSeconds = monotonicSeconds();
    start.valid = true;
    const std::uint64_t generation = ++start.generation;
    DispatchQueue::mainQueue()->async([generation] {
        if (kept().generation == generation) kept().valid = false;
    });
    return start.clockSeconds;
}

void forgetPlaybackStart(const void* container) {
    if (kept().container == container) kept().valid = false;
}

} // namespace vtl
