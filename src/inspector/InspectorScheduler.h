#pragma once
// Delayed work of the inspector pane (the short wait before the pane empties, a rebuild asked for
// while one runs), behind an interface so tests drive the clock. The main-loop implementation
// uses one-shot dispatch timers. Owned by whoever makes the pane; main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vtl {

class DispatchTimer;

class InspectorScheduler {
public:
    using Ticket = std::uint64_t; // 0 is never handed out
    virtual ~InspectorScheduler() = default;
    virtual Ticket schedule(double delaySeconds, std::function<void()> task) = 0;
    // Unknown or fired tickets are ignored.
    virtual void cancel(Ticket ticket) = 0;
};

class MainLoopInspectorScheduler final : public InspectorScheduler {
public:
    ~MainLoopInspectorScheduler() override;
    Ticket schedule(double delaySeconds, std::function<void()> task) override;
    void cancel(Ticket ticket) override;

private:
    Ticket next_ = 0;
    std::map<Ticket, std::shared_ptr<DispatchTimer>> timers_;
};

} // namespace vtl
