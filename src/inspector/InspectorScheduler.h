#pragma once
// Delayed work of the inspector pane (the short wait before the pane empties, a rebuild asked for
// while one runs), behind an interface so tests drive the clock; MainLoopInspectorScheduler is the
// program's. Owned by whoever makes the pane; main thread only.

#include <cstdint>
#include <functional>

namespace vtl {

class InspectorScheduler {
public:
    using Ticket = std::uint64_t; // 0 is never handed out
    virtual ~InspectorScheduler() = default;
    virtual Ticket schedule(double delaySeconds, std::function<void()> task) = 0;
    // Unknown or fired tickets are ignored.
    virtual void cancel(Ticket ticket) = 0;
};

} // namespace vtl
