#pragma once
// A task that any number of requests within one pass run once, shortly after: each request
// replaces the pending run. Owned by the object whose refresh it coalesces; cancels on destruction.

#include "timeline/RefreshScheduler.h"

#include <functional>

namespace vtl {

class CoalescedCall {
public:
    CoalescedCall(RefreshScheduler& scheduler, double delaySeconds, std::function<void()> task);
    ~CoalescedCall() { cancel(); }
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;

    void request();
    void cancel();
    bool isPending() const { return pending_ != 0; }
    // Runs a pending task now (a drag needs its relayout at once); a request that is not pending
    // runs too.
    void runNow();

private:
    RefreshScheduler& scheduler_;
    double delaySeconds_;
    std::function<void()> task_;
    RefreshScheduler::Handle pending_ = 0;
};

} // namespace vtl
