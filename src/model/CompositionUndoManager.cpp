/*
 * Merges runs of related undo registrations into one group on top of the platform undo manager.
 * The two custom forms compare the target with the previous one, close the open group on a
 * mismatch, then open or extend a group and register in it. Every closing path ends in
 * endCustomUndoIfNecessary, which does nothing harmful when no group is open.
 */
#include "model/CompositionUndoManager.h"

#include "platform/foundation/DispatchTimer.h"

namespace vtl {

CompositionUndoManager::CompositionUndoManager() {
    passObserver_ = MainLoop::addEndOfPassObserver([this] {
        if (hasBegunCustomUndoGrouping_) passEndedSinceBegin_ = true;
    });
}

CompositionUndoManager::~CompositionUndoManager() {
    endCustomUndoIfNecessary();
    MainLoop::removeEndOfPassObserver(passObserver_);
}

// An ignored registration returns before the close, so it leaves an open group running.
void CompositionUndoManager::registerUndo(const void* target, Action action) {
    if (ignoresChanges_) return;
    endCustomUndoIfNecessary();
    UndoManager::registerUndo(target, std::move(action));
}

void CompositionUndoManager::customUndoGroupRegisterUndo(const void* target, const std::string& operation,
                                                         Action action) {
    if (target != previousTarget_ || operation != previousSelector_) {
        previousTarget_ = target;
        previousSelector_ = operation;
        endCustomUndoIfNecessary();
    }
    beginCustomUndoIfNecessary();
    // Calls the base directly, since this class's own registerUndo would close the group just
    // opened.
    UndoManager::registerUndo(target, std::move(action));
}

// The remembered operation is cleared only when the target changes, so this joins a group that a
// named registration opened for the same target.
void CompositionUndoManager::customUndoGroupPrepare(const void* target, Action action) {
    if (target != previousTarget_) {
        previousTarget_ = target;
        previousSelector_.clear();
        endCustomUndoIfNecessary();
    }
    beginCustomUndoIfNecessary();
    UndoManager::registerUndo(target, std::move(action));
}

void CompositionUndoManager::beginCustomUndoIfNecessary() {
    // Each registration restarts the countdown: ones at 0, 0.6 and 1.2 s share a group that closes
    // at 2.2 s.
    if (closeUndoGroupTimer_) closeUndoGroupTimer_->cancel();
    closeUndoGroupTimer_ =
        DispatchTimer::scheduleOnce(coalescingIntervalSeconds, [this] { closeUndoGroupFromTimer(); });
    if (hasBegunCustomUndoGrouping_) return;
    // Must be read before beginUndoGrouping, which raises the level itself.
    nestedInPassGroup_ = groupingLevel() > 0;
    passEndedSinceBegin_ = false;
    beginUndoGrouping();
    hasBegunCustomUndoGrouping_ = true;
}

void CompositionUndoManager::endCustomUndoIfNecessary() {
    if (closeUndoGroupTimer_) {
        closeUndoGroupTimer_->cancel();
        closeUndoGroupTimer_.reset();
    }
    if (!hasBegunCustomUndoGrouping_) return;
    hasBegunCustomUndoGrouping_ = false;
    if (groupingLevel() == 0) return; // already closed by someone else
    endUndoGrouping();
    // The pass that opened the outer group is over; without this the next plain change would
    // join the coalesced step.
    if (nestedInPassGroup_ && passEndedSinceBegin_ && groupingLevel() == 1) endUndoGrouping();
}

void CompositionUndoManager::undo() {
    endCustomUndoIfNecessary();
    UndoManager::undo();
}

void CompositionUndoManager::redo() {
    endCustomUndoIfNecessary();
    UndoManager::redo();
}

} // namespace vtl
