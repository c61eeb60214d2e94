#pragma once
// The program's scheduler of the inspector pane's delayed work: one-shot dispatch timers on the
// main loop, cancelled when it ends. Owned by whoever makes the pane; main thread only.

#include "inspector/InspectorScheduler.h"

#include <functional>
#include <map>
#include <memory>

namespace vtl {

class DispatchTimer;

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
