/*
 * Joins a composition's object container to its undo history and works out whether there are
 * unsaved changes. That answer rests on a count: a new undo step or a redo adds one, an undo takes
 * one off, and the document is unedited while the count equals the one remembered at the last save
 * and no recording is unsaved. The undo manager's notifications drive the count, and observers
 * hear of it when the answer changes. The container points back to its document, a link that the
 * constructors set and the destructor clears.
 */
#include "document/CompositionDocument.h"

#include "document/CompositionDocumentWindow.h"
#include "document/SpeechSynthesisTracker.h"
#include "document/UsageStatistics.h"
#include "editing/EditingState.h"
#include "model/CompositionBaseObject.h"
#include "platform/foundation/DispatchTimer.h"

#include <algorithm>

namespace vtl {

CompositionDocument::CompositionDocument()
    : container_(makeModelObject<CompositionObjectsContainer>())
    , undoManager_(std::make_unique<CompositionUndoManager>()) {
    container_->setDocument(this);
    startLife();
}

std::unique_ptr<CompositionDocument> CompositionDocument::makeNewDocument() {
    auto document = std::make_unique<CompositionDocument>();
    document->container_->increaseNumberOfTracksTo(2);
    // Steps recorded while adding the first tracks are dropped, so that a new document offers
    // nothing to undo. markHistoryClean() comes after, as it measures the emptied stack.
    document->undoManager_->removeAllActions();
    document->markHistoryClean();
    return document;
}

// A null container is replaced by a new one, because the other methods use container_ without
// checking it.
CompositionDocument::CompositionDocument(std::shared_ptr<CompositionObjectsContainer> container)
    : container_(container ? std::move(container) : makeModelObject<CompositionObjectsContainer>())
    , undoManager_(std::make_unique<CompositionUndoManager>()) {
    container_->setDocument(this);
    startLife();
}

CompositionDocument::~CompositionDocument() {
    // A save under way still reads the document: it stops first.
    stopSaving();
    // The container may point to a different document by now; its link is then left alone at the
    // end.
    const bool ownsContainer = container_->document() == this;
    // From here on what outlives the document (its media entries in the registry and on the
    // clipboard, its container in an export or an undo step) reads it as gone.
    endLife();
    NotificationCenter::defaultCenter().removeObserversForSender(this);
    // The observers capture `this` and a plain pointer to the undo manager, so they go before the
    // manager is destroyed.
    notificationObservers_.clear();
    if (snippetCacheTimer_) snippetCacheTimer_->cancel();
    stopObservingContainer();
    undoManager_.reset();
    if (ownsContainer) container_->setDocument(nullptr);
}

void CompositionDocument::countStatistic(const std::string& key) const {
    if (statistics_) statistics_->count(key);
}

void CompositionDocument::setFileURL(std::optional<std::string> path) {
    const bool samePath = fileURL_ && path && *fileURL_ == *path;
    fileURL_ = std::move(path);
    if (samePath) container_->reinitializeAfterPathChanged();
}

// --- Edited state

bool CompositionDocument::isDocumentEdited() const {
    // An empty savedChangeCount_ differs from every count, so the document then reads as edited
    // until markSaved() or markHistoryClean() sets it again.
    return unsavedRecording_ || savedChangeCount_ != changeCount_;
}

void CompositionDocument::observeUndoSteps() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    CompositionUndoManager* manager = undoManager_.get();
    // Steps only ever end up on the undo stack when an outermost group closes; the stack's size as
    // that group opened tells whether it left a step (an empty group leaves none).
    notificationObservers_.emplace_back(
        center, center.addObserver(
                    UndoManager::didOpenUndoGroupNotification, manager, [this, manager](const Notification&) {
                        // Level 1 is the outermost group. Nested groups leave the remembered size
                        // alone, so what they hold counts as part of one step.
                        if (manager->groupingLevel() == 1 && !manager->isUndoing() && !manager->isRedoing())
                            undoStepsAtOpen_ = manager->undoStepCount();
                    }));
    notificationObservers_.emplace_back(
        center, center.addObserver(UndoManager::didCloseUndoGroupNotification, manager,
                                   [this, manager](const Notification&) {
                                       // Undo and redo move the count through their own
                                       // notifications below; counting their groups here as well
                                       // would move it twice.
                                       if (manager->groupingLevel() != 0 || manager->isUndoing() ||
                                           manager->isRedoing())
                                           return;
                                       // Saved at count 3 and undone twice, the count is 1. A new
                                       // step makes it 2 and the next one 3, but that is no longer
                                       // the state that was saved, so the remembered 3 must be
                                       // forgotten first.
                                       if (manager->undoStepCount() > undoStepsAtOpen_) {
                                           // A new step drops the redo steps: a saved state among
                                           // them can no longer be reached.
                                           if (savedChangeCount_ && *savedChangeCount_ > changeCount_)
                                               savedChangeCount_.reset();
                                           changeCountMoved(1);
                                       }
                                       undoStepsAtOpen_ = manager->undoStepCount();
                                   }));
    notificationObservers_.emplace_back(
        center, center.addObserver(UndoManager::didUndoChangeNotification, manager,
                                   [this](const Notification&) { changeCountMoved(-1); }));
    notificationObservers_.emplace_back(
        center, center.addObserver(UndoManager::didRedoChangeNotification, manager,
                                   [this](const Notification&) { changeCountMoved(1); }));
}

void CompositionDocument::changeCountMoved(int by) {
    changeCount_ += by;
    postIfEditedChanged();
}

void CompositionDocument::markHistoryClean() {
    changeCount_ = 0;
    savedChangeCount_ = 0;
    // Measured again, so that a group open at this moment is compared with the stack as it stands
    // now, not as it stood before the history was cleaned.
    undoStepsAtOpen_ = undoManager_->undoStepCount();
    postIfEditedChanged();
}

void CompositionDocument::markSaved() {
    // The count itself is kept, so undo can move away from the saved state and redo can return to
    // it: saved at 4, an undo gives 3 and edited, the redo gives 4 and unedited.
    savedChangeCount_ = changeCount_;
    unsavedRecording_ = false;
    postIfEditedChanged();
}

void CompositionDocument::postIfEditedChanged() {
    const bool edited = isDocumentEdited();
    if (edited == editedAsPosted_) return;
    // Stored before posting, so an observer that leads back here does not cause the same post
    // again. Further steps in a document already known as edited post nothing.
    editedAsPosted_ = edited;
    NotificationCenter::defaultCenter().post(documentEditedChangedNotification, this);
}

std::string CompositionDocument::identifier() const {
    // Made at the first call and kept, so later calls answer the same string.
    if (identifier_.empty()) identifier_ = makeGloballyUniqueString();
    return identifier_;
}

std::optional<double> CompositionDocument::currentTime() const {
    return window_ ? std::optional<double>(window_->editingState().currentTime()) : std::nullopt;
}

// The latest end among the objects, not the sum of their lengths: ends at 4, 9 and 7 give 9. A
// container without objects gives 0.
double CompositionDocument::documentDuration() const {
    double duration = 0;
    for (const auto& object : container_->cachedOnlyObjects())
        duration = std::max(duration, object->snapEndTime());
    return duration;
}

} // namespace vtl
