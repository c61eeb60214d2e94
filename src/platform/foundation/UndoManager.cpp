/*
 * Collects inverse actions into nested groups and turns each outermost group that closes non-empty
 * into one step on the undo or redo stack. registerUndo opens a group when none is open, and
 * endOfPass closes the automatic one. performStep takes a step off one stack and runs it back
 * inside a fresh group, so what the actions register becomes the inverse step on the other stack.
 * Notifications go out synchronously in the middle of these operations and observers may change
 * the manager, so state is checked again after some of them. Dropped steps are moved to locals and
 * released late for the same reason.
 */
#include "platform/foundation/UndoManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <exception>

namespace vtl {

UndoManager::UndoManager() {
    // The callback holds a bare this, so the destructor has to remove it before the manager goes.
    passObserver_ = MainLoop::addEndOfPassObserver([this] { endOfPass(); });
}

UndoManager::~UndoManager() {
    MainLoop::removeEndOfPassObserver(passObserver_);
    // Its notifications go out with it as the object: a manager made later at this address must
    // not reach the observers of this one.
    NotificationCenter::defaultCenter().removeObserversForSender(this);
}

void UndoManager::post(const char* name) const {
    NotificationCenter::defaultCenter().post(name, this);
}

void UndoManager::openGroup(bool automatic, bool keepsRedo) {
    post(checkpointNotification);
    auto group = std::make_unique<Group>();
    group->automatic = automatic;
    group->keepsRedo = keepsRedo;
    openGroups_.push_back(std::move(group));
    post(didOpenUndoGroupNotification);
}

// Both notifications go out while the group is still open, so an observer that registers an action
// now still gets it into this group. An empty group leaves no step, yet its closing is announced.
void UndoManager::closeGroup() {
    post(checkpointNotification);
    post(willCloseUndoGroupNotification);
    // Observers of the notification above may have dropped everything.
    if (openGroups_.empty()) return;
    std::unique_ptr<Group> group = std::move(openGroups_.back());
    openGroups_.pop_back();
    // Kept only in case the group was discarded; released on return.
    Stack droppedRedo;
    droppedRedo.swap(group->droppedRedo);
    if (!group->entries.empty()) {
        // A nested group becomes one entry of its parent, in order with the parent's own actions.
        // The outermost group becomes a step: on the redo stack while undoing, otherwise on the
        // undo stack.
        if (!openGroups_.empty()) {
            Entry entry;
            entry.group = std::move(group);
            openGroups_.back()->entries.push_back(std::move(entry));
        } else {
            Stack& stack = stackBeingBuilt();
            stack.push_back(std::move(group));
            trim(stack);
        }
    }
    post(didCloseUndoGroupNotification);
}

void UndoManager::closeAllGroups() {
    while (!openGroups_.empty())
        closeGroup();
}

void UndoManager::endOfPass() {
    if (undoing_ || redoing_) return;
    // With an explicit group still open inside the automatic one the count is 2, so both stay open
    // and later passes add to them. The first pass that ends after the explicit group closed
    // closes the automatic one.
    if (openGroups_.size() == 1 && openGroups_.front()->automatic) closeGroup();
}

void UndoManager::registerUndo(const void* target, Action action) {
    // Returning here also leaves the redo steps alone, which discardUndoGrouping relies on while
    // it runs actions back.
    if (disabledCount_ > 0 || !action) return;
    if (refusesUndoAndRedo_.load())
        assertionFailure(__FILE__, __LINE__,
                         "An undoable change was made while the document must not change.");
    // Released on return, once the manager is consistent again (see removeAllActions).
    Stack droppedRedo;
    // A new change makes the redo steps invalid. While redoing they must stay: after two undos,
    // the first redo registers actions but the second step is still to be redone.
    if (!undoing_ && !redoing_) droppedRedo.swap(redoStack_);
    if (!droppedRedo.empty()) {
        // The search starts at the outermost group. With two such groups nested, the redo steps
        // fit the document again only when the outer one is discarded too.
        const auto keeper = std::find_if(openGroups_.begin(), openGroups_.end(),
                                         [](const auto& group) { return group->keepsRedo; });
        if (keeper != openGroups_.end()) (*keeper)->droppedRedo.swap(droppedRedo);
    }
    bool ownStep = false;
    if (openGroups_.empty()) {
        if (groupsByEvent_ && !undoing_ && !redoing_) {
            openGroup(true);
            MainLoop::wakeUp(); // make sure a pass ends to close it
        } else {
            openGroup(false);
            ownStep = true;
        }
    }
    Entry entry;
    entry.target = target;
    entry.action = std::move(action);
    openGroups_.back()->entries.push_back(std::move(entry));
    // Without grouping by event the registration is closed at once and forms a step by itself.
    if (ownStep) closeGroup();
}

void UndoManager::beginUndoGrouping() {
    openGroup(false);
}

void UndoManager::beginUndoGroupingKeepingRedo() {
    openGroup(false, true);
}

void UndoManager::endUndoGrouping() {
    if (openGroups_.empty()) {
        assertionFailure(__FILE__, __LINE__, "endUndoGrouping without an open group");
        return;
    }
    closeGroup();
}

void UndoManager::discardUndoGrouping() {
    if (openGroups_.empty()) {
        assertionFailure(__FILE__, __LINE__, "discardUndoGrouping without an open group");
        return;
    }
    std::unique_ptr<Group> group = std::move(openGroups_.back());
    openGroups_.pop_back();
    // The actions register their own inverses as they run; recorded, these would land in an
    // enclosing group or open a new one. A count rather than a flag keeps a disable made by the
    // caller in force afterwards.
    ++disabledCount_;
    runBack(*group);
    --disabledCount_;
    // Swapping onto a redo stack that already has steps would take those away, so the old ones
    // return only to an empty stack.
    if (group->keepsRedo && !group->droppedRedo.empty() && redoStack_.empty())
        redoStack_.swap(group->droppedRedo);
}

bool UndoManager::canUndo() const {
    if (refusesUndoAndRedo_.load()) return false;
    if (!undoStack_.empty()) return true;
    // An open group counts as undoable because performStep closes it into a step first. While
    // undoing or redoing, the open group is the inverse step being built and does not count.
    if (undoing_ || redoing_) return false;
    return std::any_of(openGroups_.begin(), openGroups_.end(),
                       [](const auto& g) { return !g->entries.empty(); });
}

bool UndoManager::isBuildingStep() const {
    return undoing_ || redoing_ ||
           std::any_of(openGroups_.begin(), openGroups_.end(), [](const auto& g) { return !g->automatic; });
}

bool UndoManager::canRedo() const {
    return !refusesUndoAndRedo_.load() && !redoStack_.empty();
}

void UndoManager::runBack(Group& group) {
    // Reverse order holds through nested groups: entries A, (B, C), D run as D, C, B, A.
    for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it) {
        if (it->group) {
            runBack(*it->group);
            continue;
        }
        // An action that throws does not stop the rest. Were the exception to escape, performStep
        // would leave its flag set and its group open, and every later undo would return at once.
        try {
            it->action();
        } catch (const std::exception& error) {
            logMessage(std::string("An undo action threw: ") + error.what());
        } catch (...) {
            logMessage("An undo action threw an unknown exception.");
        }
    }
}

void UndoManager::performStep(bool undoing) {
    if (undoing_ || redoing_ || refusesUndoAndRedo_.load()) return;
    // Changes still in open groups become the newest step, so undo takes them back first.
    closeAllGroups();
    Stack& source = undoing ? undoStack_ : redoStack_;
    if (source.empty()) return;
    post(undoing ? willUndoChangeNotification : willRedoChangeNotification);
    if (source.empty()) return; // an observer dropped the steps
    // The step is owned here while it runs, so an action that drops all steps cannot destroy the
    // one being run.
    std::unique_ptr<Group> step = std::move(source.back());
    source.pop_back();
    (undoing ? undoing_ : redoing_) = true;
    openGroup(false);
    openGroups_.front()->actionName = step->actionName; // the inverse step keeps the name
    runBack(*step);
    // The flag must still be set here, since stackBeingBuilt chooses the redo stack by it. Cleared
    // earlier, the inverse of an undo would land back on the undo stack. If the actions registered
    // nothing, no inverse step appears.
    closeAllGroups();
    (undoing ? undoing_ : redoing_) = false;
    post(undoing ? didUndoChangeNotification : didRedoChangeNotification);
}

void UndoManager::undo() {
    performStep(true);
}
void UndoManager::redo() {
    performStep(false);
}

void UndoManager::trim(Stack& stack) {
    if (levelsOfUndo_ == 0 || stack.size() <= levelsOfUndo_) return;
    // The oldest steps are at the front: with 5 steps and a limit of 3, the first 2 go. They are
    // released on return, after the stack has been shortened.
    const auto oldest = stack.begin() + static_cast<std::ptrdiff_t>(stack.size() - levelsOfUndo_);
    Stack dropped(std::make_move_iterator(stack.begin()), std::make_move_iterator(oldest));
    stack.erase(stack.begin(), oldest);
}

void UndoManager::setLevelsOfUndo(std::size_t levels) {
    levelsOfUndo_ = levels;
    trim(undoStack_);
    trim(redoStack_);
}

void UndoManager::disableUndoRegistration() {
    ++disabledCount_;
}

void UndoManager::enableUndoRegistration() {
    // A count of -1 would make the next disable bring it to 0, which means enabled, so an
    // unmatched enable leaves it at 0.
    if (disabledCount_ == 0) {
        assertionFailure(__FILE__, __LINE__, "enableUndoRegistration without a matching disable");
        return;
    }
    --disabledCount_;
}

void UndoManager::setActionName(const std::string& name) {
    // The name goes to the outermost group, because that one becomes the step whose name
    // undoActionName reads. With no group open the last finished step is renamed, or nothing
    // happens if there is none.
    if (!openGroups_.empty())
        openGroups_.front()->actionName = name;
    else if (Stack& stack = stackBeingBuilt(); !stack.empty())
        stack.back()->actionName = name;
}

std::string UndoManager::undoActionName() const {
    bool openHasActions = std::any_of(openGroups_.begin(), openGroups_.end(),
                                      [](const auto& g) { return !g->entries.empty(); });
    if (!undoing_ && !redoing_ && openHasActions) return openGroups_.front()->actionName;
    return undoStack_.empty() ? std::string() : undoStack_.back()->actionName;
}

std::string UndoManager::redoActionName() const {
    return redoStack_.empty() ? std::string() : redoStack_.back()->actionName;
}

// Dropped actions are released only after the manager is consistent again: what they capture may,
// when destroyed, call back into it (a model object removing its own actions, say).
void UndoManager::removeAllActions() {
    Stack undoSteps, redoSteps, openGroups;
    undoSteps.swap(undoStack_);
    redoSteps.swap(redoStack_);
    openGroups.swap(openGroups_);
}

namespace {
// Removes the target's actions from the group, moving them to `dropped`; returns whether the
// group is left empty.
template <typename GroupT>
bool dropTarget(GroupT& group, const void* target, std::vector<UndoManager::Action>& dropped) {
    auto& entries = group.entries;
    // The actions are moved out before the erase, so that nothing they capture is destroyed while
    // the entries are being shifted. The caller's vector releases them once it has finished.
    for (auto& entry : entries)
        if (!entry.group && entry.target == target) dropped.push_back(std::move(entry.action));
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](auto& entry) {
                                     if (entry.group) return dropTarget(*entry.group, target, dropped);
                                     return entry.target == target;
                                 }),
                  entries.end());
    return entries.empty();
}
} // namespace

void UndoManager::removeAllActions(const void* target) {
    std::vector<Action> dropped;
    for (Stack* stack : {&undoStack_, &redoStack_})
        stack->erase(std::remove_if(stack->begin(), stack->end(),
                                    [&](auto& group) { return dropTarget(*group, target, dropped); }),
                     stack->end());
    // Open groups stay even when left empty, because whoever opened them will still close them.
    for (auto& group : openGroups_)
        dropTarget(*group, target, dropped);
}

} // namespace vtl
