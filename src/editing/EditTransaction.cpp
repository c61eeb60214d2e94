#include "editing/EditTransaction.h"

#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"

namespace vtl {

EditTransaction::EditTransaction(CompositionObjectsContainer& container, std::string actionName)
    : container_(container)
    , actionName_(std::move(actionName)) {
    if (container_.isInExport()) {
        status_ = fail("The composition cannot be changed while it is being exported.");
        return;
    }
    open_ = true;
    manager_ = container_.undoManager();
    if (!manager_) return;
    // A coalescing group left open by earlier edits must not swallow this step.
    manager_->endCustomUndoIfNecessary();
    manager_->beginUndoGroupingKeepingRedo();
    groupLevel_ = manager_->groupingLevel();
    // Undo and redo close every open group, this one's too, when they come in the middle of a
    // gesture; the transaction then ends where it stands.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    groupClosedOrDiscarded_ = ScopedNotificationObserver(
        center, center.addObserver(UndoManager::willCloseUndoGroupNotification, manager_,
                                   [this](const Notification&) {
                                       if (!closingOwnGroup_ && manager_->groupingLevel() == groupLevel_)
                                           groupClosedElsewhere_ = true;
                                   }));
}

EditTransaction::~EditTransaction() {
    rollback();
}

bool EditTransaction::endedByUndoOrRedo() {
    // What was done is on the undo stack already (and perhaps undone): nothing is left to commit
    // or to take back.
    if (!open_ || !groupClosedElsewhere_) return false;
    open_ = false;
    groupClosedOrDiscarded_.reset();
    if (status_) status_ = fail("The change was ended by an undo or redo.");
    return true;
}

const Status& EditTransaction::step(const std::function<Status()>& change) {
    endedByUndoOrRedo();
    if (!open_ && status_) status_ = fail("The change has already ended.");
    if (!status_) return status_;
    status_ = change();
    return status_;
}

void EditTransaction::closeNestedGroups() {
    closingOwnGroup_ = true;
    manager_->endCustomUndoIfNecessary();
    while (manager_->groupingLevel() > groupLevel_)
        manager_->endUndoGrouping();
    closingOwnGroup_ = false;
    VTL_ASSERT(manager_->groupingLevel() == groupLevel_, "a step closed the undo group of its transaction");
}

Status EditTransaction::commit() {
    endedByUndoOrRedo();
    if (!open_) return status_ ? Status(fail("The change has already ended.")) : status_;
    if (!status_) {
        rollback();
        return status_;
    }
    open_ = false;
    if (!manager_) return {};
    closeNestedGroups();
    if (manager_->groupingLevel() != groupLevel_) return {};
    if (!actionName_.empty()) manager_->setActionName(actionName_);
    groupClosedOrDiscarded_.reset();
    const std::size_t stepsBefore = manager_->undoStepCount();
    manager_->endUndoGrouping();
    // Edit's Undo and Redo name every step the user can take back.
    VTL_ASSERT(groupLevel_ != 1 || manager_->undoStepCount() == stepsBefore ||
                   !manager_->undoActionName().empty(),
               "an undo step without a name");
    return {};
}

void EditTransaction::rollback() {
    if (endedByUndoOrRedo() || !open_) return;
    open_ = false;
    if (!manager_) {
        if (!status_) logMessage("A failed change could not be taken back: the composition keeps no undo.");
        return;
    }
    closeNestedGroups();
    groupClosedOrDiscarded_.reset();
    if (manager_->groupingLevel() == groupLevel_) manager_->discardUndoGrouping();
}

} // namespace vtl
