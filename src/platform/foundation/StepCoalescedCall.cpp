/*
 * Holds a call back while the undo manager builds a step. request() marks it pending, then the
 * step's notification or the end of the pass runs it, whichever comes first; run() clears the
 * mark, so the later one finds nothing to do.
 */
#include "platform/foundation/StepCoalescedCall.h"

#include "platform/foundation/UndoManager.h"

namespace vtl {

StepCoalescedCall::StepCoalescedCall(std::function<const UndoManager*()> undoManager,
                                     std::function<void()> call)
    : undoManager_(std::move(undoManager))
    , call_(std::move(call)) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Any manager's: the one that counts may change.
    for (const char* name : {UndoManager::didCloseUndoGroupNotification,
                             UndoManager::didUndoChangeNotification, UndoManager::didRedoChangeNotification})
        stepEnds_.emplace_back(
            center, center.addObserver(name, nullptr, [this](const Notification& notification) {
                if (!pending_) return;
                const UndoManager* manager = undoManager_();
                // A notification that arrives while the manager is still building leaves the call
                // pending for a later one.
                if (manager && notification.object == manager && !manager->isBuildingStep()) run();
            }));
    passEnd_ = MainLoop::addEndOfPassObserver([this] {
        if (pending_) run();
    });
}

StepCoalescedCall::~StepCoalescedCall() {
    MainLoop::removeEndOfPassObserver(passEnd_);
}

void StepCoalescedCall::request() {
    const UndoManager* manager = undoManager_();
    if (manager && manager->isBuildingStep()) {
        if (!pending_) {
            pending_ = true;
            // A pass must end even when nothing else is queued.
            MainLoop::wakeUp();
        }
        return;
    }
    run();
}

void StepCoalescedCall::run() {
    // Cleared before the call: a request made from inside it may set the mark again, and clearing
    // afterwards would lose that request.
    pending_ = false;
    call_();
}

} // namespace vtl
