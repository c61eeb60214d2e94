#pragma once
// Tells the main loop when another process ends, whoever its parent is (a detached helper
// program): a process descriptor watched by the event loop, so nothing polls or waits. Owned by
// whoever watches; main thread only.

#include <cstdint>
#include <functional>
#include <memory>

namespace vtl {

class ProcessEndWatcher {
public:
    // `ended` runs once on the main thread; at once (queued) when the process is already gone.
    ProcessEndWatcher(std::int64_t pid, std::function<void()> ended);
    ~ProcessEndWatcher();
    ProcessEndWatcher(const ProcessEndWatcher&) = delete;
    ProcessEndWatcher& operator=(const ProcessEndWatcher&) = delete;

    std::int64_t pid() const { return pid_; }
    bool hasEnded() const;

    struct Impl;

private:
    std::int64_t pid_;
    std::unique_ptr<Impl> impl_;
};

} // namespace vtl
