#pragma once
// The time of the sheet's looping preview: start + (now − stamp), back to the start (with a new
// stamp) when it reaches the end. The clock is injected so the loop can be driven in tests; the
// sheet ticks it from its timer. Owned by the sheet; main thread only.

#include <functional>

namespace vtl {

class SnippetPreviewLoop {
public:
    using Clock = std::function<double()>; // seconds, any fixed origin
    explicit SnippetPreviewLoop(Clock clock);

    // Restarts at the time; the stamp is now.
    void start(double startSeconds);
    void setMaxTime(double seconds) { maxTime_ = seconds; }
    double startTime() const { return startTime_; }
    double maxTime() const { return maxTime_; }
    double currentTime() const { return currentTime_; }

    // Advances to the clock's now and answers the current time.
    double tick();
    // Whether the last tick went back to the start (the viewer is told that time jumped).
    bool lastTickWrapped() const { return wrapped_; }

private:
    Clock clock_;
    double startTime_ = 0;
    double maxTime_ = 0;
    double currentTime_ = 0;
    double stamp_ = 0;
    bool wrapped_ = false;
};

} // namespace vtl
