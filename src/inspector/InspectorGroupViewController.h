#pragma once
// Base of every inspector group's logic: keeps the object the group edits (a timeline object, or
// the whole composition for the document groups) and the time it edits at, refreshes when the
// object, the time or the undo stack changes, and turns each user action into one undo step.
// Subclasses read the object into a values struct in takeValuesFromObject and say what is
// enabled; the group's view shows that struct. Created and owned by the inspector pane, one per
// shown group; main thread only.
//
// Observers are kept per scope: those of the document (undo, redo, "objectChanged") live as long
// as the document is set, those of the shown object as long as the object is; dropping one scope
// never drops the other.

#include "inspector/InspectorGroupSpec.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ObservableObject.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionObjectsContainer;
class EditTransaction;
class EditingState;

class InspectorGroupViewController {
public:
    explicit InspectorGroupViewController(InspectorGroupSpec spec);
    virtual ~InspectorGroupViewController();
    InspectorGroupViewController(const InspectorGroupViewController&) = delete;
    InspectorGroupViewController& operator=(const InspectorGroupViewController&) = delete;

    const InspectorGroupSpec& spec() const { return spec_; }
    const std::string& serializationKey() const { return spec_.serializationKey; }
    bool isForEffect() const { return spec_.isEffect; }

    // --- What the pane calls, in this order for a new group
    // The object the group edits, or null. Drops the old object's observers first.
    void setCurrentObject(const std::shared_ptr<CompositionBaseObject>& object);
    // The document groups edit the composition itself.
    void setEditsComposition(bool editsComposition);
    void setCurrentTime(double seconds);
    void setCurrentTime(double seconds, bool isPlaying);
    // The window's composition and editing state (null: none). Re-installs the document scope.
    void setCompositionDocument(CompositionObjectsContainer* container, const EditingState* editing);
    // All groups of a rebuild exist.
    virtual void setupComplete() {}
    // The pane discards the group.
    virtual void tearDown() {}
    // Drops the object's observers (the document's stay).
    void removeObservers();

    // --- State
    // Null when none is set or the object has gone.
    std::shared_ptr<CompositionBaseObject> currentObject() const { return object_.lock(); }
    bool editsComposition() const { return editsComposition_; }
    bool hasSubject() const { return editsComposition_ || !object_.expired(); }
    double currentTime() const { return currentTime_; }
    bool isPlaying() const;
    CompositionObjectsContainer* container() const { return container_; }
    const EditingState* editingState() const { return editing_; }
    // Refreshes since creation, for views that redraw only on change.
    std::uint64_t refreshCount() const { return refreshCount_; }

    // The view hears here whenever the values were read again.
    void setValuesChangedHandler(std::function<void()> handler) { valuesChanged_ = std::move(handler); }

    // --- Title-bar presets and spinner (groups whose options ask for them)
    struct TitleBarPreset {
        std::string name;
        bool checked = false;
        bool operator==(const TitleBarPreset&) const = default;
    };
    virtual std::vector<TitleBarPreset> titleBarPresets() const { return {}; }
    // The preset at an index of titleBarPresets was chosen. The pane may rebuild from inside: the
    // caller must not touch the group afterwards (see groupLifetime).
    virtual void titleBarPresetChosen(std::size_t index) { (void)index; }
    // The group works on something (a speech synthesis): its spinner turns.
    virtual bool isWorking() const { return false; }

    // Expires when the group ends: actions that can make the pane rebuild (and so end the group)
    // are followed by a check of it before anything else touches the group.
    std::weak_ptr<const void> groupLifetime() const { return lifetime_; }

    // --- Title-bar actions (no-ops unless a group has the button)
    virtual void removeProperty() {}
    virtual void removeEffect() {}
    virtual void editCenter() {}
    virtual void editMask() {}
    virtual void toggleEndMarker() {}
    virtual void moveEffectUp() {}
    virtual void moveEffectDown() {}

    // Reads the object at the current time; what subclasses override is the hook below.
    void takeValuesFromObject();

    // --- A continuous gesture (a slider drag): one edit transaction from begin to end, so every
    // edit between lands in one undo step, held open across event-loop passes so the preview
    // follows the drag. The view ends it on release or a lost grab; a new object, a new document
    // or the group's end end it too, so it is never left open.
    void beginContinuousEdit();
    void endContinuousEdit();
    // Ends it taking back what it did, leaving the undo and redo stacks as they were.
    void discardContinuousEdit();
    bool isInContinuousEdit() const;

protected:
    // --- Hooks
    virtual void currentObjectChanged();
    virtual void currentTimeChanged();
    // Reads the values at currentTime(); while playing a group may skip what cannot change.
    virtual void takeValuesFromObjectIsPlaying(bool playing);
    // Subclasses add their observations of the object through observeObject.
    virtual void installObjectObservers() {}

    // Observes a key of the shown object for as long as it is shown.
    void observeObject(const std::shared_ptr<ObservableObject>& object, const std::string& key,
                       std::function<void()> changed);
    // Observes a key of the composition for as long as the group shows it (document groups).
    void observeComposition(const std::string& key, std::function<void()> changed);
    // Observes a notification for as long as the object is shown.
    void observeNotificationWhileShown(const std::string& name, const void* sender,
                                       std::function<void(const Notification&)> handler);

    // One user action as one undo step on the shown object: refused (no change, no undo step)
    // when the object has left the composition; afterwards the values are read again, so a
    // value the model refused shows the model's value.
    Status edit(const std::string& actionName,
                const std::function<Status(CompositionBaseObject& object)>& change);
    // A change that alters which groups the object has (a transition's type, a language added or
    // removed): the pane is emptied, the change made as one undo step, and the pane filled again,
    // focusing what `fillInfo` names. The pane ends this group on the way, so this is static and
    // the caller returns at once without touching the group.
    static Status changeGroupsOfObject(CompositionObjectsContainer* container,
                                       const std::shared_ptr<CompositionBaseObject>& object,
                                       const std::string& actionName,
                                       const std::function<Status(CompositionBaseObject& object)>& change,
                                       NotificationUserInfo fillInfo = {});
    // The same for the composition itself (document groups).
    Status editComposition(const std::string& actionName,
                           const std::function<Status(CompositionObjectsContainer& container)>& change);

private:
    void installDocumentObservers();
    void objectChangedNotification(const Notification& notification);

    InspectorGroupSpec spec_;
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
    std::weak_ptr<CompositionBaseObject> object_;
    bool editsComposition_ = false;
    double currentTime_ = 0;
    CompositionObjectsContainer* container_ = nullptr;
    const EditingState* editing_ = nullptr;
    std::uint64_t refreshCount_ = 0;
    std::function<void()> valuesChanged_;
    // The continuous gesture's transaction; null: none open.
    std::unique_ptr<EditTransaction> continuous_;
    std::string continuousActionName_;

    std::vector<ScopedNotificationObserver> documentObservers_;
    std::vector<ScopedNotificationObserver> objectNotifications_;
    struct KeyObservation {
        std::weak_ptr<ObservableObject> object;
        ObservableObject::Token token = 0;
    };
    std::vector<KeyObservation> objectKeyObservations_;
    // The pane holds the composition for longer than any of its groups.
    std::vector<ObservableObject::Token> compositionObservations_;
    ObservableObject* observedComposition_ = nullptr;
};

} // namespace vtl
