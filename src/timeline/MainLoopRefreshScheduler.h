#pragma once
// The program's refresh scheduler: tasks run on the main loop's timers; a task that comes due after
// the scheduler went does nothing. Owned by the sequencer pane; main thread.

#include "timeline/RefreshScheduler.h"

#include <functional>
#include <memory>

namespace vtl {

// The main loop's timers.
class MainLoopRefreshScheduler final : public RefreshScheduler {
public:
    MainLoopRefreshScheduler();
    ~MainLoopRefreshScheduler() override;
    Handle schedule(double delaySeconds, std::function<void()> task) override;
    void cancel(Handle handle) override;

private:
    struct Timers;
    std::unique_ptr<Timers> timers_;
};

} // namespace vtl
