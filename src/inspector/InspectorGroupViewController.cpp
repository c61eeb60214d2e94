/*
 * Keeps an inspector group's values in step with its subject, which is a weakly held object or,
 * for groups that edit the composition, the container. Calls from the pane, undo, redo and change
 * notifications lead to takeValuesFromObjectIsPlaying, after which refreshCount_ goes up and the
 * view's handler runs. Edits go the other way: an EditTransaction wraps the change and is
 * committed, then the values are read again. A gesture keeps a longer transaction in continuous_,
 * which has to end while container_ still points at the composition it was opened on.
 */
#include "inspector/InspectorGroupViewController.h"

#include "editing/EditTransaction.h"
#include "editing/EditingState.h"
#include "inspector/CompositionObjectPropertiesViewController.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"

#include <utility>

namespace vtl {

InspectorGroupViewController::InspectorGroupViewController(InspectorGroupSpec spec)
    : spec_(std::move(spec)) {}

// The lifetime token goes first, so a holder of groupLifetime already sees the group as ended if
// committing the gesture calls out. The commit still uses container_ and continuousActionName_,
// which are valid here because members are destroyed after this body.
InspectorGroupViewController::~InspectorGroupViewController() {
    lifetime_.reset();
    endContinuousEdit();
    removeObservers();
    documentObservers_.clear();
}

bool InspectorGroupViewController::isPlaying() const {
    return editing_ && editing_->isPlaying();
}

// Ends the gesture before the switch, so a drag begun on the old object cannot take in edits of
// the new one. The assignment comes before currentObjectChanged because hasSubject and
// currentObject read object_. Null clears the object and installs no object observers.
void InspectorGroupViewController::setCurrentObject(const std::shared_ptr<CompositionBaseObject>& object) {
    endContinuousEdit();
    // The old object's observers go before the object is let go of.
    if (!object_.expired() || !objectKeyObservations_.empty() || !objectNotifications_.empty())
        removeObservers();
    object_ = object;
    currentObjectChanged();
    if (object) installObjectObservers();
}

void InspectorGroupViewController::setEditsComposition(bool editsComposition) {
    removeObservers();
    editsComposition_ = editsComposition;
    currentObjectChanged();
    // Without a container there is nothing to observe yet; setCompositionDocument installs these
    // observers when the document arrives later.
    if (editsComposition_ && container_) installObjectObservers();
}

void InspectorGroupViewController::setCurrentTime(double seconds) {
    setCurrentTime(seconds, false);
}

void InspectorGroupViewController::setCurrentTime(double seconds, bool /*isPlaying*/) {
    // The editing state knows whether the movie plays; the argument is kept for callers that
    // have no state at hand.
    currentTime_ = seconds;
    // Calls the hook directly, because takeValuesFromObject would pass false and lose the playing
    // state. Nothing checks hasSubject here, so an override must cope with a null currentObject.
    takeValuesFromObjectIsPlaying(isPlaying());
    ++refreshCount_;
    if (valuesChanged_) valuesChanged_();
}

void InspectorGroupViewController::setCompositionDocument(CompositionObjectsContainer* container,
                                                          const EditingState* editing) {
    // The gesture ends while container_ still names the old composition, whose undo manager is
    // needed to name the step. A null container then leaves the group with no observers and no
    // refresh.
    endContinuousEdit();
    removeObservers();
    documentObservers_.clear();
    container_ = container;
    editing_ = editing;
    if (container_) {
        installDocumentObservers();
        if (editsComposition_ || !object_.expired()) installObjectObservers();
        // The document groups read the composition, which they only now have.
        if (hasSubject()) takeValuesFromObject();
    }
}

void InspectorGroupViewController::installDocumentObservers() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto redisplay = [this](const Notification&) {
        if (hasSubject()) takeValuesFromObject();
    };
    documentObservers_.emplace_back(
        center, center.addObserver(UndoManager::didUndoChangeNotification, nullptr, redisplay));
    documentObservers_.emplace_back(
        center, center.addObserver(UndoManager::didRedoChangeNotification, nullptr, redisplay));
    documentObservers_.emplace_back(
        center, center.addObserver(objectChangedNotificationName, container_,
                                   [this](const Notification& n) { objectChangedNotification(n); }));
}

// A notification that names an object refreshes the group only if that object is the one shown;
// one that names none refreshes whichever object is shown. With no live object both kinds are
// ignored, even if the group edits the composition.
void InspectorGroupViewController::objectChangedNotification(const Notification& notification) {
    const auto* changed =
        notification.value<std::shared_ptr<CompositionBaseObject>>(compositionChangedObjectKey);
    if (changed && *changed) {
        if (changed->get() != object_.lock().get()) return;
    } else if (object_.expired()) {
        return;
    }
    currentTimeChanged();
}

// Observed objects are held weakly, so one that has gone is skipped. The composition is a raw
// pointer and must still exist here if it was observed. Since the lists end up empty, a second
// call does nothing.
void InspectorGroupViewController::removeObservers() {
    objectNotifications_.clear();
    for (const KeyObservation& observation : objectKeyObservations_)
        if (auto object = observation.object.lock()) object->removeObserver(observation.token);
    objectKeyObservations_.clear();
    if (observedComposition_)
        for (ObservableObject::Token token : compositionObservations_)
            observedComposition_->removeObserver(token);
    compositionObservations_.clear();
    observedComposition_ = nullptr;
}

void InspectorGroupViewController::observeComposition(const std::string& key, std::function<void()> changed) {
    if (!container_) return;
    // Tokens belong to the composition that issued them, so they are returned to it before another
    // one is observed. This drops the object's observers too.
    if (observedComposition_ && observedComposition_ != container_) removeObservers();
    observedComposition_ = container_;
    compositionObservations_.push_back(
        container_->addObserver(key, KeyValueObservingOptions::none, this,
                                [changed = std::move(changed)](const KeyValueChange&) { changed(); }));
}

void InspectorGroupViewController::observeObject(const std::shared_ptr<ObservableObject>& object,
                                                 const std::string& key, std::function<void()> changed) {
    if (!object) return;
    const ObservableObject::Token token =
        object->addObserver(key, KeyValueObservingOptions::none, this,
                            [changed = std::move(changed)](const KeyValueChange&) { changed(); });
    objectKeyObservations_.push_back({object, token});
}

void InspectorGroupViewController::observeNotificationWhileShown(
    const std::string& name, const void* sender, std::function<void(const Notification&)> handler) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    objectNotifications_.emplace_back(center, center.addObserver(name, sender, std::move(handler)));
}

void InspectorGroupViewController::currentObjectChanged() {
    if (hasSubject()) takeValuesFromObject();
}

void InspectorGroupViewController::currentTimeChanged() {
    takeValuesFromObject();
}

void InspectorGroupViewController::takeValuesFromObjectIsPlaying(bool) {}

// Reads in full, as if not playing, so an edit or undo made during playback does not leave skipped
// values stale.
void InspectorGroupViewController::takeValuesFromObject() {
    takeValuesFromObjectIsPlaying(false);
    ++refreshCount_;
    if (valuesChanged_) valuesChanged_();
}

Status
InspectorGroupViewController::edit(const std::string& actionName,
                                   const std::function<Status(CompositionBaseObject& object)>& change) {
    // The local strong pointer keeps the object alive through the change, even if the change takes
    // it out of the composition.
    std::shared_ptr<CompositionBaseObject> object = object_.lock();
    // An object deleted (or undone away) since the group showed it takes no more edits.
    if (!object || !container_ || !container_->containsObject(object.get())) {
        takeValuesFromObject();
        return fail("The object is no longer in the composition.");
    }
    if (isInContinuousEdit()) continuousActionName_ = actionName;
    // A change that alters the object's effects makes the pane rebuild its effect groups, this
    // one among them: after it nothing of the group may be touched.
    const std::weak_ptr<const void> alive = lifetime_;
    Status done;
    {
        EditTransaction transaction(*container_, actionName);
        transaction.step([&] { return change(*object); });
        done = transaction.commit();
    }
    if (!alive.expired()) takeValuesFromObject();
    return done;
}

// The empty notification may destroy the calling group, so the rest works from the arguments
// alone. Those passed by reference must not refer to members of that group. The fill notification
// is posted after a failure as well, or the pane would stay empty, but then without fillInfo, as
// what it names may not exist.
Status InspectorGroupViewController::changeGroupsOfObject(
    CompositionObjectsContainer* container, const std::shared_ptr<CompositionBaseObject>& object,
    const std::string& actionName, const std::function<Status(CompositionBaseObject& object)>& change,
    NotificationUserInfo fillInfo) {
    if (!object || !container || !container->containsObject(object.get()))
        return fail("The object is no longer in the composition.");
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(emptyInspectorNotification, container);
    Status done;
    {
        EditTransaction transaction(*container, actionName);
        transaction.step([&] { return change(*object); });
        done = transaction.commit();
    }
    center.post(fillInspectorNotification, container, done ? std::move(fillInfo) : NotificationUserInfo{});
    return done;
}

Status InspectorGroupViewController::editComposition(
    const std::string& actionName,
    const std::function<Status(CompositionObjectsContainer& container)>& change) {
    if (!container_) return fail("No composition is shown.");
    if (isInContinuousEdit()) continuousActionName_ = actionName;
    Status done;
    {
        EditTransaction transaction(*container_, actionName);
        transaction.step([&] { return change(*container_); });
        done = transaction.commit();
    }
    // Unlike edit, this reads the values without a lifetime check, so the change must not make the
    // pane end this group.
    takeValuesFromObject();
    return done;
}

bool InspectorGroupViewController::isInContinuousEdit() const {
    return continuous_ != nullptr;
}

// A begin during an open gesture keeps the first one. Without a container or an undo manager none
// opens, and each edit then stands as its own transaction.
void InspectorGroupViewController::beginContinuousEdit() {
    if (isInContinuousEdit() || !container_ || !container_->undoManager()) return;
    // Named by the edits made in it.
    continuous_ = std::make_unique<EditTransaction>(*container_, std::string());
    continuousActionName_.clear();
}

void InspectorGroupViewController::discardContinuousEdit() {
    if (!continuous_) return;
    // Taken out of the member before the rollback, so code called back from it finds no gesture
    // open.
    std::unique_ptr<EditTransaction> gesture = std::move(continuous_);
    gesture->rollback();
    if (hasSubject()) takeValuesFromObject();
}

void InspectorGroupViewController::endContinuousEdit() {
    if (!continuous_) return;
    std::unique_ptr<EditTransaction> gesture = std::move(continuous_);
    // The step takes the name of the last edit made in it.
    CompositionUndoManager* undo = container_ ? container_->undoManager() : nullptr;
    // The name has to be set before the commit, while the step is still open. A gesture without
    // edits has an empty name and sets none.
    if (gesture->isOpen() && undo && !continuousActionName_.empty())
        undo->setActionName(continuousActionName_);
    // An undo in the middle of the drag has ended the transaction already; commit reports it.
    logIfFailed(gesture->commit(), "inspector: the change was not kept");
}

} // namespace vtl
