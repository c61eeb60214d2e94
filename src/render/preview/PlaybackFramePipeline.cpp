/*
 * Passes frames through a single slot to a serial queue: submit fills the slot and queues drain
 * unless one is already at work, and drain draws, waits and shows until the slot is empty. The
 * generation ties a frame to its playback and is checked before drawing, during the wait and again
 * before showing. The state lock is released while the draw and show steps run, whereas the show
 * lock is held across a showing, so start and stop wait for it.
 */
#include "render/preview/PlaybackFramePipeline.h"

#include "platform/foundation/MonotonicClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace vtl {

PlaybackFramePipeline::PlaybackFramePipeline(NanosecondsSource now)
    : now_(now ? std::move(now) : NanosecondsSource(&monotonicNanoseconds))
    , queue_(DispatchQueue::createSerial("playback frames")) {}

PlaybackFramePipeline::~PlaybackFramePipeline() {
    stop();
    // Queued blocks hold a bare this, so the members must outlive them.
    waitUntilIdle();
}

void PlaybackFramePipeline::start() {
    MutexLock show(showMutex_);
    MutexLock lock(mutex_);
    ++generation_;
    running_ = true;
    if (pending_) {
        ++counts_.dropped;
        pending_.reset();
    }
    // Sequence numbers run on across playbacks and begin at 1, so the first frame of a new
    // playback passes this zero.
    lastShownSequence_ = 0;
    // Zero means nothing shown yet, which keeps the pause between playbacks out of the gap
    // figures.
    lastShownStamp_ = 0;
    counts_ = Counts{};
}

void PlaybackFramePipeline::stop() {
    // A frame being shown finishes first; every later one finds its playback gone.
    MutexLock show(showMutex_);
    MutexLock lock(mutex_);
    if (!running_) return;
    running_ = false;
    ++generation_;
    stopped_.notify_all();
    if (pending_) {
        ++counts_.dropped;
        pending_.reset();
    }
}

bool PlaybackFramePipeline::isRunning() const {
    MutexLock lock(mutex_);
    return running_;
}

bool PlaybackFramePipeline::isCurrent(const Frame& frame) const {
    MutexLock lock(mutex_);
    return running_ && frame.generation == generation_;
}

void PlaybackFramePipeline::submit(double seconds, DrawStep draw, ShowStep show, double showInSeconds) {
    const std::uint64_t now = now_();
    // A delay of 0.016 gives a stamp 16,000,000 ns ahead; zero, negative, non-finite or one second
    // and more means at once.
    const std::uint64_t showAt = std::isfinite(showInSeconds) && showInSeconds > 0 && showInSeconds < 1
                                     ? now + std::uint64_t(showInSeconds * 1e9)
                                     : now;
    MutexLock lock(mutex_);
    if (!running_) return;
    if (pending_) ++counts_.dropped;
    pending_ =
        Pending{Frame{generation_, ++nextSequence_, seconds, showAt}, std::move(draw), std::move(show)};
    // drain clears busy_ under the same lock in which it finds the slot empty, so a frame stored
    // here is either seen by the running drain or queues a new one.
    if (busy_) return;
    busy_ = true;
    queue_->async([this] { drain(); });
}

void PlaybackFramePipeline::drain() {
    for (;;) {
        Pending frame;
        {
            MutexLock lock(mutex_);
            if (!pending_) {
                busy_ = false;
                idle_.notify_all();
                return;
            }
            frame = std::move(*pending_);
            pending_.reset();
            if (!(running_ && frame.frame.generation == generation_)) {
                ++counts_.dropped;
                continue;
            }
        }
        const bool drawn = frame.draw && frame.draw(frame.frame) && waitToShow(frame.frame);
        // Taken before the last check, so a stop cannot fall between finding the frame current and
        // showing it.
        MutexLock show(showMutex_);
        bool current = false;
        {
            MutexLock lock(mutex_);
            current = drawn && running_ && frame.frame.generation == generation_ &&
                      frame.frame.sequence > lastShownSequence_;
            if (!current) ++counts_.dropped;
        }
        if (!current) continue;
        if (frame.show) frame.show(frame.frame);
        const std::uint64_t stamp = now_();
        MutexLock lock(mutex_);
        lastShownSequence_ = frame.frame.sequence;
        ++counts_.shown;
        if (lastShownStamp_ != 0 && stamp > lastShownStamp_) {
            const double gap = double(stamp - lastShownStamp_) * 1e-9;
            counts_.longestGapSeconds = std::max(counts_.longestGapSeconds, gap);
            // The limit is 25 ms: a gap of 33 ms counts, one of 17 ms does not.
            if (gap > longGapSeconds) ++counts_.longGaps;
        }
        lastShownStamp_ = stamp;
    }
}

bool PlaybackFramePipeline::waitToShow(const Frame& frame) {
    MutexLock lock(mutex_);
    for (;;) {
        if (!(running_ && frame.generation == generation_)) return false;
        const std::uint64_t now = now_();
        if (now >= frame.showAtNanoseconds) return true;
        // May wake early or without cause, so the loop tests both the playback and the clock
        // again.
        stopped_.wait_for(lock, std::chrono::nanoseconds(frame.showAtNanoseconds - now));
    }
}

void PlaybackFramePipeline::prepare(std::function<void()> work) {
    if (!work) return;
    MutexLock lock(mutex_);
    // Counted before queueing, so waitUntilIdle also waits for work that has not begun.
    ++preparing_;
    queue_->async([this, work = std::move(work)]() mutable {
        // Done with, captures and all, before the pipeline may go away.
        {
            auto job = std::move(work);
            job();
        }
        MutexLock lock(mutex_);
        --preparing_;
        idle_.notify_all();
    });
}

void PlaybackFramePipeline::waitUntilIdle() {
    MutexLock lock(mutex_);
    idle_.wait(lock, [this]() VTL_NO_THREAD_SAFETY_ANALYSIS { return !busy_ && preparing_ == 0; });
}

PlaybackFramePipeline::Counts PlaybackFramePipeline::counts() const {
    MutexLock lock(mutex_);
    return counts_;
}

} // namespace vtl
