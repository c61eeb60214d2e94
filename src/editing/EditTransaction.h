#pragma once
// The model changes of one gesture or command as one undo step, all or nothing. Opened on a
// composition, it runs each step in an undo group of the composition's undo manager; commit
// closes the group as one step. When a step fails, the later ones are skipped and commit (or
// rollback, or the end of the transaction) undoes what the earlier ones did and leaves the undo
// and redo stacks as they were. An undo or redo in between ends it where it stands (later steps
// are skipped, commit reports it). Refused while an export reads the composition. Made on the stack
// by the controller that handles the gesture; main thread only.
//
//     EditTransaction edit(container, "Move");
//     edit.step([&] { return moveClips(...); });
//     edit.step([&] { return fixTransitions(...); });
//     if (Status done = edit.commit(); !done) showError(done.error());

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <string>
#include <utility>

namespace vtl {

class CompositionObjectsContainer;
class CompositionUndoManager;

class EditTransaction {
public:
    // actionName names the undo step, as Edit's Undo and Redo show it ("Move"). Empty only for a
    // transaction around named ones, or one named before it commits: the step then takes the name
    // of the last transaction committed inside it.
    EditTransaction(CompositionObjectsContainer& container, std::string actionName);
    // Rolls back what is neither committed nor rolled back.
    ~EditTransaction();
    EditTransaction(const EditTransaction&) = delete;
    EditTransaction& operator=(const EditTransaction&) = delete;

    // Ok while open and no step has failed; else why not.
    const Status& status() const { return status_; }
    bool isOpen() const { return open_; }

    // Runs one change unless the transaction is refused, ended or has failed; answers the status.
    const Status& step(const std::function<Status()>& change);
    // One undo step for everything done, or, after a failure, everything undone and the failure.
    Status commit();
    // Undoes everything done so far and ends the transaction.
    void rollback();
    // Names the step for a gesture whose name shows only as it goes.
    void setActionName(std::string actionName) { actionName_ = std::move(actionName); }

private:
    void closeNestedGroups();
    // Ends the transaction when an undo or redo has closed its group; whether it did.
    bool endedByUndoOrRedo();

    CompositionObjectsContainer& container_;
    CompositionUndoManager* manager_ = nullptr;
    std::string actionName_;
    Status status_;
    bool open_ = false;
    int groupLevel_ = 0;
    // Whether someone else (an undo or redo) closed the transaction's group, and the observation
    // that tells, held while the group is open.
    bool groupClosedElsewhere_ = false;
    bool closingOwnGroup_ = false;
    ScopedNotificationObserver groupClosedOrDiscarded_;
};

} // namespace vtl
