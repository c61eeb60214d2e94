/*
 * Keeps a one-shot timer for each scheduled task under a growing handle, so a task can be
 * cancelled until it fires and the pending ones are cancelled with the scheduler.
 */
#include "timeline/MainLoopRefreshScheduler.h"

#include "platform/foundation/DispatchTimer.h"

#include <map>
#include <memory>

namespace vtl {

struct MainLoopRefreshScheduler::Timers {
    Handle next = 1;
    std::map<Handle, std::shared_ptr<DispatchTimer>> pending;
    // Shared with the tasks, so a task that fires after the scheduler went does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

MainLoopRefreshScheduler::MainLoopRefreshScheduler()
    : timers_(std::make_unique<Timers>()) {}

MainLoopRefreshScheduler::~MainLoopRefreshScheduler() {
    *timers_->alive = false;
    for (auto& [handle, timer] : timers_->pending)
        timer->cancel();
}

RefreshScheduler::Handle MainLoopRefreshScheduler::schedule(double delaySeconds, std::function<void()> task) {
    const Handle handle = timers_->next++;
    std::weak_ptr<bool> alive = timers_->alive;
    // A plain pointer, used in the task only after the alive flag shows that the scheduler still
    // exists.
    Timers* timers = timers_.get();
    timers_->pending[handle] = DispatchTimer::scheduleOnce(delaySeconds, [alive, timers, handle, task] {
        if (alive.expired() || !*alive.lock()) return;
        timers->pending.erase(handle);
        task();
    });
    return handle;
}

// A handle whose task has begun is no longer in the map, so cancelling it does nothing, as with an
// unknown one.
void MainLoopRefreshScheduler::cancel(Handle handle) {
    const auto found = timers_->pending.find(handle);
    if (found == timers_->pending.end()) return;
    found->second->cancel();
    timers_->pending.erase(found);
}

} // namespace vtl
