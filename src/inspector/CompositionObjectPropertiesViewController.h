#pragma once
// The logic of the inspector pane of a composition window: for the one selected object, the
// stack of groups its property names and effects call for; with nothing selected, the four
// document groups (after a short wait, so clicking from object to object never flashes them);
// with several selected, one title-less message group. It keeps each group's place in the stack
// (y from the top, collapsed groups counting their title bar only) and the per-object collapse
// and scroll record that is saved with the document. Qt-free: the pane view shows what it holds
// and reports collapses, content heights and scroll positions back. Owned by the window's
// inspector pane; main thread only.

#include "inspector/InspectorCollapseRecord.h"
#include "inspector/InspectorGroupSpec.h"
#include "inspector/InspectorPaneHost.h"
#include "inspector/InspectorScheduler.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ObservableObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionBaseState;
class CompositionObjectsContainer;
class EditingState;
class InspectorGroupRegistry;
class InspectorGroupViewController;

// Notification names the rest of the window posts to the pane, with the objects container as
// sender (emptying and filling the pane: model/CompositionObjectsContainer.h).
inline constexpr const char* takeValuesFromInspectorNotification = "Vistrel_TakeValuesFromInspector";
inline constexpr const char* effectPresetChangedNotification = "Vistrel_EffectPresetChangedNotification";

class CompositionObjectPropertiesViewController {
public:
    enum class Content { Nothing, DocumentGroups, MultipleSelection, Object };

    struct Group {
        std::unique_ptr<InspectorGroupViewController> controller;
        bool expanded = true;
        double titleBarHeight = 0;
        // The content's height below the title bar, as its view reports it.
        double contentHeight = 0;
        // From the top of the stack.
        double y = 0;

        double countedHeight() const { return expanded ? titleBarHeight + contentHeight : titleBarHeight; }
    };

    // How long "nothing or several selected" waits before the pane empties.
    static constexpr double emptyDelaySeconds = 0.1;

    CompositionObjectPropertiesViewController(const InspectorGroupRegistry& registry,
                                              InspectorScheduler& scheduler);
    ~CompositionObjectPropertiesViewController();
    CompositionObjectPropertiesViewController(const CompositionObjectPropertiesViewController&) = delete;
    CompositionObjectPropertiesViewController&
    operator=(const CompositionObjectPropertiesViewController&) = delete;

    // The window's composition and editing state; shows the one selected object at once. The
    // editing state outlives the pane.
    void setDocument(std::shared_ptr<CompositionObjectsContainer> container, EditingState* editing);
    void setHost(InspectorPaneHost* host) { host_ = host; }

    // --- Rebuilds
    // Skipped while the movie plays.
    void setCurrentObject(const std::shared_ptr<CompositionBaseObject>& object, bool showMultipleSelection);
    void setCurrentObject(const std::shared_ptr<CompositionBaseObject>& object, bool showMultipleSelection,
                          bool force);
    // After the short wait: the document groups (false) or the multiple-selection group (true).
    void emptyInspectorShowMultipleSelection(bool showMultipleSelection);
    // Freezes the pane on the message group until resumeObserving.
    void stopObserving();
    // Follows the selection again, showing it as it now stands: it may have changed, or been
    // emptied, while the pane was frozen on the message.
    void resumeObserving();
    // Lays the groups out again (after content heights changed).
    void redoInspector();

    // --- What the view reports
    void setGroupExpanded(std::size_t index, bool expanded);
    void setGroupContentHeight(std::size_t index, double height);

    // --- State
    Content content() const { return content_; }
    const std::vector<Group>& groups() const { return groups_; }
    double documentHeight() const { return documentHeight_; }
    std::shared_ptr<CompositionBaseObject> shownObject() const { return shownObject_.lock(); }
    double currentTime() const { return currentTime_; }
    bool isIgnoring() const { return ignoring_; }

    // --- The record saved with the document
    void setExpandedCollapsedStates(PlistDictionary states) { record_.replace(std::move(states)); }
    // Without the entries of objects no longer in the composition.
    PlistDictionary expandedCollapsedPropertyViewStates() const;
    const InspectorCollapseRecord& record() const { return record_; }

    // --- Effects
    // Rebuilds the effect groups when the state in force changed (always when forced).
    void checkForDifferentRelevantState(bool force);

private:
    struct Request {
        std::shared_ptr<CompositionBaseObject> object;
        bool showMultipleSelection = false;
        bool force = false;
    };
    void rebuild(const Request& request);
    void clearGroups();
    // Null when no controller is registered for the group's nib.
    InspectorGroupViewController* addGroup(const InspectorGroupSpec& spec,
                                           const std::shared_ptr<CompositionBaseObject>& object);
    void addEffectGroups(const std::shared_ptr<CompositionBaseState>& state);
    void removeEffectGroups();
    void observeShownObject(const std::shared_ptr<CompositionBaseObject>& object);
    void selectionChanged(bool propertyNamesChanged);
    void timeChanged();
    void cancelPendingEmpty();
    void takeValuesFromInspector();
    void layoutChanged();
    void notifyGroupsReplaced();

    const InspectorGroupRegistry& registry_;
    InspectorScheduler& scheduler_;
    InspectorPaneHost* host_ = nullptr;
    std::shared_ptr<CompositionObjectsContainer> container_;
    EditingState* editing_ = nullptr;

    Content content_ = Content::Nothing;
    std::weak_ptr<CompositionBaseObject> selectedObject_;
    std::weak_ptr<CompositionBaseObject> shownObject_;
    std::weak_ptr<CompositionBaseObject> rememberedObject_;
    std::shared_ptr<CompositionBaseState> relevantState_;
    // The effect names the effect groups were built for; the model reports their changes only
    // through "objectChanged".
    std::vector<std::string> shownEffectNames_;
    bool effectPassRunning_ = false;
    std::vector<Group> groups_;
    double documentHeight_ = 0;
    double currentTime_ = 0;
    InspectorCollapseRecord record_;
    std::optional<std::pair<std::string, int>> focusRequest_;
    std::optional<std::size_t> focusEffectIndex_;

    bool ignoring_ = false;
    // A rebuild runs; one asked for meanwhile waits for the next event-loop turn.
    bool rebuilding_ = false;
    std::optional<Request> deferredRequest_;
    InspectorScheduler::Ticket pendingEmpty_ = 0;
    InspectorScheduler::Ticket pendingDeferred_ = 0;

    struct KeyObservation {
        std::weak_ptr<ObservableObject> object;
        ObservableObject::Token token = 0;
    };
    void dropObservations(std::vector<KeyObservation>& observations);
    std::vector<KeyObservation> documentObservations_;
    std::vector<KeyObservation> shownObjectObservations_;
    std::vector<KeyObservation> stateObservations_;
    std::vector<ScopedNotificationObserver> documentNotifications_;
    // The editing state is owned by the window, not shared: observed by raw pointer.
    std::vector<ObservableObject::Token> editingTokens_;
};

} // namespace vtl
