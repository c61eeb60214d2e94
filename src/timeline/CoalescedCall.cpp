/*
 * Keeps at most one run of a task waiting: a new request cancels the waiting run and starts the
 * delay afresh.
 */
#include "timeline/CoalescedCall.h"

#include <utility>

namespace vtl {

CoalescedCall::CoalescedCall(RefreshScheduler& scheduler, double delaySeconds, std::function<void()> task)
    : scheduler_(scheduler)
    , delaySeconds_(delaySeconds)
    , task_(std::move(task)) {}

void CoalescedCall::request() {
    cancel();
    pending_ = scheduler_.schedule(delaySeconds_, [this] {
        // Cleared before the task runs, so a request made by the task itself stays recorded.
        pending_ = 0;
        task_();
    });
}

void CoalescedCall::cancel() {
    if (pending_ == 0) return;
    scheduler_.cancel(pending_);
    pending_ = 0;
}

void CoalescedCall::runNow() {
    cancel();
    task_();
}

} // namespace vtl
