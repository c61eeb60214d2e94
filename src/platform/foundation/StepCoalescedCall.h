#pragma once
// A call that the requests of one undo step run once, as the step ends: requested while the undo
// manager undoes, redoes or is inside a group opened by hand, it runs when that is over (the
// manager's didUndoChange, didRedoChange or didCloseUndoGroup), or at the end of the pass if that
// comes first (a gesture's group stays open from press to release); requested at any other time, it
// runs at once. For reactions to model changes whose work spans a whole composition, so that a step
// changing thousands of objects costs one of them. Owned by the object whose reaction it is; main
// thread only.

#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/NotificationCenter.h"

#include <functional>
#include <vector>

namespace vtl {

class UndoManager;

class StepCoalescedCall {
public:
    // `undoManager` answers the manager whose steps count, or null (every request runs at once);
    // what it answers must be alive whenever it is asked.
    StepCoalescedCall(std::function<const UndoManager*()> undoManager, std::function<void()> call);
    ~StepCoalescedCall();
    StepCoalescedCall(const StepCoalescedCall&) = delete;
    StepCoalescedCall& operator=(const StepCoalescedCall&) = delete;

    void request();
    bool isPending() const { return pending_; }

private:
    void run();

    std::function<const UndoManager*()> undoManager_;
    std::function<void()> call_;
    bool pending_ = false;
    std::vector<ScopedNotificationObserver> stepEnds_;
    MainLoop::Token passEnd_ = 0;
};

} // namespace vtl
