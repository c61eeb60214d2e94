#pragma once
// Runs a task a little later, cancellably: the main loop in the program (MainLoopRefreshScheduler),
// a hand-driven one in tests. The timeline coalesces its refreshes through it. Not owned by its
// users.

#include <cstdint>
#include <functional>
#include <memory>

namespace vtl {

class RefreshScheduler {
public:
    using Handle = uint64_t; // 0 is never handed out

    virtual ~RefreshScheduler() = default;
    virtual Handle schedule(double delaySeconds, std::function<void()> task) = 0;
    // Unknown and finished handles are ignored.
    virtual void cancel(Handle handle) = 0;
};

} // namespace vtl
