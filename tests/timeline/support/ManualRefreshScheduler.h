#pragma once
// A refresh scheduler driven by hand: tasks wait until the test runs them.

#include "timeline/RefreshScheduler.h"

#include <map>

namespace vtl::test {

class ManualRefreshScheduler final : public RefreshScheduler {
public:
    Handle schedule(double, std::function<void()> task) override {
        pending_[next_] = std::move(task);
        return next_++;
    }
    void cancel(Handle handle) override { pending_.erase(handle); }

    std::size_t pendingCount() const { return pending_.size(); }
    // Runs what is pending now (tasks scheduled meanwhile wait for the next call).
    int runPending() {
        auto batch = std::move(pending_);
        pending_.clear();
        for (auto& [handle, task] : batch)
            task();
        return static_cast<int>(batch.size());
    }

private:
    Handle next_ = 1;
    std::map<Handle, std::function<void()>> pending_;
};

} // namespace vtl::test
