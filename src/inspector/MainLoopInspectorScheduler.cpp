/*
 * Runs delayed tasks as one-shot timers kept in a map by ticket, so a waiting task can be called
 * off by its ticket and the destructor calls off those still held.
 */
#include "inspector/MainLoopInspectorScheduler.h"

#include "platform/foundation/DispatchTimer.h"

namespace vtl {

MainLoopInspectorScheduler::~MainLoopInspectorScheduler() {
    for (auto& [ticket, timer] : timers_)
        timer->cancel();
}

InspectorScheduler::Ticket MainLoopInspectorScheduler::schedule(double delaySeconds,
                                                                std::function<void()> task) {
    // Fired timers are let go of here, never from inside their own task.
    std::erase_if(timers_, [](const auto& entry) { return !entry.second->isValid(); });
    // Raised before use from 0, so the first ticket is 1.
    const Ticket ticket = ++next_;
    timers_[ticket] = DispatchTimer::scheduleOnce(delaySeconds, std::move(task));
    return ticket;
}

void MainLoopInspectorScheduler::cancel(Ticket ticket) {
    auto it = timers_.find(ticket);
    // An unknown ticket, such as one already swept after firing, is ignored.
    if (it == timers_.end()) return;
    it->second->cancel();
    timers_.erase(it);
}

} // namespace vtl
