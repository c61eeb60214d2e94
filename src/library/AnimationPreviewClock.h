#pragma once
// The time the animations popover's live preview is shown at: a clock taken modulo one second.
// Owned by the popover; main thread.

#include <functional>

namespace vtl {

// The preview's time: seconds since start() on the clock, modulo one second.
class AnimationPreviewClock {
public:
    static constexpr double loopSeconds = 1.0;

    // Null: the program's monotonic clock.
    explicit AnimationPreviewClock(std::function<double()> now = nullptr);
    void start();
    double time() const;

private:
    std::function<double()> now_;
    double startSeconds_ = 0;
};

} // namespace vtl
