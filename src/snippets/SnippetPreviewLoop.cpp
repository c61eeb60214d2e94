/*
 * Derives the preview time from clock differences, so late ticks do not add up to drift.
 */
#include "snippets/SnippetPreviewLoop.h"

#include "platform/foundation/MonotonicClock.h"

namespace vtl {

SnippetPreviewLoop::SnippetPreviewLoop(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(&monotonicSeconds)) {
    stamp_ = clock_();
}

void SnippetPreviewLoop::start(double startSeconds) {
    startTime_ = startSeconds;
    currentTime_ = startSeconds;
    stamp_ = clock_();
    wrapped_ = false;
}

double SnippetPreviewLoop::tick() {
    const double now = clock_();
    currentTime_ = startTime_ + (now - stamp_);
    // With start 2, maximum 5 and stamp 10, a tick at 13.2 reaches 5.2, so it answers 2.
    wrapped_ = currentTime_ >= maxTime_;
    if (wrapped_) {
        currentTime_ = startTime_;
        stamp_ = now;
    }
    return currentTime_;
}

} // namespace vtl
