/*
 * Builds the pane's list of groups for one object, for a multiple selection or for the document,
 * and keeps it in step with selection, time and model changes. A new subject goes through
 * rebuild(), which replaces the whole list; a new animation state goes through
 * checkForDifferentRelevantState() and addEffectGroups(), which replace only the effect groups.
 * Both passes set a flag while they run, and a request arriving meanwhile goes to the scheduler
 * instead of touching the list. Groups enter through addGroup() and lose their observers and
 * object before tearDown(). The host is told before groups go and after new ones stand.
 */
#include "inspector/CompositionObjectPropertiesViewController.h"

#include "audio/AudioTrackPlayer.h"
#include "editing/EditingState.h"
#include "inspector/InspectorGroupPlan.h"
#include "inspector/InspectorGroupRegistry.h"
#include "inspector/InspectorGroupViewController.h"
#include "inspector/InspectorTitleBarLayout.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

bool isRectangular(const CompositionBaseObject* object) {
    return dynamic_cast<const CompositionRectangularObject*>(object) != nullptr;
}

} // namespace

CompositionObjectPropertiesViewController::CompositionObjectPropertiesViewController(
    const InspectorGroupRegistry& registry, InspectorScheduler& scheduler)
    : registry_(registry)
    , scheduler_(scheduler) {}

CompositionObjectPropertiesViewController::~CompositionObjectPropertiesViewController() {
    // The scheduled callbacks hold this, so they are cancelled before anything is taken apart.
    cancelPendingEmpty();
    if (pendingDeferred_) scheduler_.cancel(pendingDeferred_);
    clearGroups();
    dropObservations(stateObservations_);
    dropObservations(shownObjectObservations_);
    dropObservations(documentObservations_);
    if (editing_)
        for (ObservableObject::Token token : editingTokens_)
            editing_->removeObserver(token);
}

void CompositionObjectPropertiesViewController::dropObservations(std::vector<KeyObservation>& observations) {
    // The observed objects are held weakly: one that is already gone has no observer left to
    // remove and is skipped.
    for (const KeyObservation& observation : observations)
        if (auto object = observation.object.lock()) object->removeObserver(observation.token);
    observations.clear();
}

void CompositionObjectPropertiesViewController::setDocument(
    std::shared_ptr<CompositionObjectsContainer> container, EditingState* editing) {
    clearGroups();
    // With the content reset, rebuild() cannot mistake an object shown for the previous document
    // for one that is already on display.
    content_ = Content::Nothing;
    documentNotifications_.clear();
    if (editing_)
        for (ObservableObject::Token token : editingTokens_)
            editing_->removeObserver(token);
    editingTokens_.clear();
    container_ = std::move(container);
    editing_ = editing;
    if (!container_ || !editing_) return;

    editingTokens_.push_back(
        editing_->addObserver(EditingState::selectedObjectsKey, KeyValueObservingOptions::none, this,
                              [this](const KeyValueChange&) { selectionChanged(false); }));
    editingTokens_.push_back(editing_->addObserver(EditingState::currentTimeKey,
                                                   KeyValueObservingOptions::none, this,
                                                   [this](const KeyValueChange&) { timeChanged(); }));
    // The observers are registered without an initial call and hear only later changes, so the
    // present time is fetched here. The first groups built below receive it.
    currentTime_ = editing_->currentTime();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Observers made with this sender hear only the notifications of this document's container,
    // not those of other open documents.
    const void* sender = container_.get();
    const auto observe = [&](const char* name, NotificationCenter::Observer observer) {
        documentNotifications_.emplace_back(center, center.addObserver(name, sender, std::move(observer)));
    };
    observe(emptyInspectorNotification, [this](const Notification&) {
        // The object is remembered before the pane is emptied, because the rebuild replaces
        // shownObject_. The fill notification below brings it back.
        rememberedObject_ = shownObject_;
        setCurrentObject(nullptr, true);
    });
    observe(fillInspectorNotification, [this](const Notification& notification) {
        // A request left over from an earlier fill is dropped first. The new one has to be in
        // place before setCurrentObject(), since rebuild() reads it and then clears it.
        focusRequest_.reset();
        focusEffectIndex_.reset();
        const std::string* nib = notification.value<std::string>("nibName");
        const int64_t* tag = notification.value<int64_t>("tag");
        if (nib) focusRequest_ = std::make_pair(*nib, tag ? static_cast<int>(*tag) : 0);
        if (const int64_t* index = notification.value<int64_t>("effectIndex"); index && *index >= 0)
            focusEffectIndex_ = static_cast<std::size_t>(*index);
        // An object that died in the meantime gives null here, and the pane then shows the
        // document groups.
        std::shared_ptr<CompositionBaseObject> object = rememberedObject_.lock();
        // Noted as the selected object before the rebuild, so a selection change naming the same
        // object does not build the pane again.
        selectedObject_ = object;
        setCurrentObject(object, false);
        rememberedObject_.reset();
    });
    observe(takeValuesFromInspectorNotification, [this](const Notification&) { takeValuesFromInspector(); });
    observe(objectAnimationEnabledChangedNotification,
            [this](const Notification&) { checkForDifferentRelevantState(true); });
    // The number or order of units may have changed, and the groups address units by index, so an
    // audio object is rebuilt by force. Other objects are left alone.
    observe(didAddOrRemoveAudioEffectNotification, [this](const Notification&) {
        if (auto shown = shownObject_.lock(); shown && shown->isAudioObject())
            setCurrentObject(shown, false, true);
    });
    observe(objectWillBeDeletedNotification, [this](const Notification& notification) {
        // The pane leaves a dying object before any group can write to it.
        const auto* dying = notification.value<std::shared_ptr<CompositionBaseObject>>(compositionObjectKey);
        std::shared_ptr<CompositionBaseObject> shown = shownObject_.lock();
        // Forced, because the unforced call does nothing during playback and the groups would keep
        // the dying object.
        if (shown && dying && dying->get() == shown.get()) setCurrentObject(nullptr, false, true);
    });
    observe(objectChangedNotificationName, [this](const Notification& notification) {
        // Of all changes to the shown object only a different list of effect names matters here. A
        // change of a mere value leaves the names equal and the groups in place.
        const auto* changed =
            notification.value<std::shared_ptr<CompositionBaseObject>>(compositionChangedObjectKey);
        std::shared_ptr<CompositionBaseObject> shown = shownObject_.lock();
        if (shown && changed && changed->get() == shown.get() && content_ == Content::Object &&
            shown->namesOfAllUsedEffects() != shownEffectNames_)
            checkForDifferentRelevantState(true);
    });
    const auto undone = [this](const Notification& notification) {
        // This observer is registered without a sender, so the undo managers of other documents
        // are sorted out here.
        if (notification.object != static_cast<const void*>(container_->undoManager())) return;
        if (auto shown = shownObject_.lock(); shown && shown->isAudioObject())
            setCurrentObject(shown, false, true);
    };
    documentNotifications_.emplace_back(
        center, center.addObserver(UndoManager::didUndoChangeNotification, nullptr, undone));
    documentNotifications_.emplace_back(
        center, center.addObserver(UndoManager::didRedoChangeNotification, nullptr, undone));
    // Registered without a sender: the notification rebuilds whatever object is shown, by force
    // since the object itself is the same.
    documentNotifications_.emplace_back(
        center, center.addObserver(effectPresetChangedNotification, nullptr, [this](const Notification&) {
            if (auto shown = shownObject_.lock()) setCurrentObject(shown, false, true);
        }));

    const ObjectList& selected = editing_->selectedObjects();
    if (selected.size() == 1) {
        selectedObject_ = selected.front();
        setCurrentObject(selected.front(), false);
    } else {
        // An empty selection shows the document groups, several objects show the message. The call
        // is forced so that the pane has content even if the document is playing.
        setCurrentObject(nullptr, !selected.empty(), true);
    }
}

void CompositionObjectPropertiesViewController::selectionChanged(bool propertyNamesChanged) {
    if (!editing_) return;
    const ObjectList& selected = editing_->selectedObjects();
    if (selected.size() == 1) {
        const std::shared_ptr<CompositionBaseObject>& object = selected.front();
        // The same object is built again only if its property names changed. The call is forced,
        // as otherwise rebuild() would return early for an object already shown.
        if (object != selectedObject_.lock() || propertyNamesChanged) {
            selectedObject_ = object;
            setCurrentObject(object, false, true);
        }
        return;
    }
    // Neither an empty nor a multiple selection takes effect at once; the delay lets a passing
    // state go by without a rebuild.
    emptyInspectorShowMultipleSelection(!selected.empty());
}

void CompositionObjectPropertiesViewController::timeChanged() {
    if (!editing_) return;
    // Stored first, because groups added by the check at the end are given currentTime_. The
    // existing groups get the time before that check, which may remove some of them.
    currentTime_ = editing_->currentTime();
    const bool playing = editing_->isPlaying();
    for (Group& group : groups_)
        group.controller->setCurrentTime(currentTime_, playing);
    checkForDifferentRelevantState(false);
}

void CompositionObjectPropertiesViewController::cancelPendingEmpty() {
    if (pendingEmpty_) scheduler_.cancel(pendingEmpty_);
    pendingEmpty_ = 0;
}

void CompositionObjectPropertiesViewController::emptyInspectorShowMultipleSelection(
    bool showMultipleSelection) {
    // Only one emptying is ever pending: a newer one replaces the older along with its choice of
    // message. rebuild() cancels it too, so moving from one object to another through an empty
    // selection costs a single rebuild.
    cancelPendingEmpty();
    pendingEmpty_ = scheduler_.schedule(emptyDelaySeconds, [this, showMultipleSelection] {
        pendingEmpty_ = 0;
        setCurrentObject(nullptr, showMultipleSelection, true);
    });
}

void CompositionObjectPropertiesViewController::setCurrentObject(
    const std::shared_ptr<CompositionBaseObject>& object, bool showMultipleSelection) {
    // Requests through this overload are dropped during playback, not put off. The pane's own
    // callers that must get through use the overload with force.
    if (editing_ && editing_->isPlaying()) return;
    setCurrentObject(object, showMultipleSelection, false);
}

void CompositionObjectPropertiesViewController::setCurrentObject(
    const std::shared_ptr<CompositionBaseObject>& object, bool showMultipleSelection, bool force) {
    rebuild({object, showMultipleSelection, force});
}

void CompositionObjectPropertiesViewController::stopObserving() {
    // The order matters: once ignoring_ is set, rebuild() returns at once and the message could no
    // longer be put up.
    setCurrentObject(nullptr, true, true);
    ignoring_ = true;
}

void CompositionObjectPropertiesViewController::resumeObserving() {
    if (!ignoring_) return;
    ignoring_ = false;
    // The pane shows the message, not the object it last followed: one selected object is shown anew.
    selectedObject_.reset();
    selectionChanged(false);
}

void CompositionObjectPropertiesViewController::takeValuesFromInspector() {
    if (host_) host_->commitEditing();
}

// Works in two passes: all groups are cut off from their observers and object before the first
// tearDown(), so tearing one down cannot make another react to it. The host is told first, while
// the controllers still exist.
void CompositionObjectPropertiesViewController::clearGroups() {
    if (host_ && !groups_.empty()) host_->groupsWillBeRemoved();
    for (Group& group : groups_) {
        group.controller->removeObservers();
        group.controller->setCurrentObject(nullptr);
    }
    for (Group& group : groups_)
        group.controller->tearDown();
    groups_.clear();
    documentHeight_ = 0;
}

void CompositionObjectPropertiesViewController::rebuild(const Request& request) {
    cancelPendingEmpty();
    // Requests made while observing is stopped are dropped; resumeObserving() asks for the
    // selection afresh instead of replaying them.
    if (ignoring_) return;
    if (rebuilding_ || effectPassRunning_) {
        // Asked for from inside a rebuild (an observer of something the rebuild touched): the
        // list must not change under the loop that is walking it, so the request waits a turn.
        deferredRequest_ = request;
        if (!pendingDeferred_)
            pendingDeferred_ = scheduler_.schedule(0, [this] {
                pendingDeferred_ = 0;
                // The slot is emptied before the rebuild starts, so a request made during that
                // rebuild is kept and not wiped afterwards.
                if (std::optional<Request> deferred = std::exchange(deferredRequest_, std::nullopt))
                    rebuild(*deferred);
            });
        return;
    }
    std::shared_ptr<CompositionBaseObject> leaving = shownObject_.lock();
    // Without force, asking for the object already on display changes nothing. The content is
    // checked as well, because the object alone does not tell what the pane shows.
    if (request.object && !request.force && request.object == leaving && content_ == Content::Object) return;

    // Set before the pending edits are committed: a commit changes the model, and a rebuild set
    // off by that must not start inside this one.
    rebuilding_ = true;
    // An edit still open in a field belongs to the leaving object, so it is committed while the
    // old groups still hold that object.
    takeValuesFromInspector();
    if (!request.force && leaving && content_ == Content::Object && isRectangular(leaving.get()) && host_)
        record_.saveScrollPosition(leaving->uniqueID(), host_->scrollOffset(), host_->visibleHeight());
    // The observers go before the groups do, so nothing that happens while the groups are torn
    // down comes back as a change of the old object.
    dropObservations(stateObservations_);
    relevantState_.reset();
    shownEffectNames_.clear();
    dropObservations(shownObjectObservations_);
    clearGroups();

    const std::shared_ptr<CompositionBaseObject>& object = request.object;
    // Has to be set before addEffectGroups(), which takes its object from shownObject_ and not
    // from the request.
    shownObject_ = object;
    std::optional<std::pair<std::size_t, int>> focus;
    if (!object) {
        selectedObject_.reset();
        if (!request.showMultipleSelection) {
            content_ = Content::DocumentGroups;
            for (const InspectorGroupSpec& spec : documentInspectorGroupSpecs())
                addGroup(spec, nullptr);
        } else {
            content_ = Content::MultipleSelection;
            addGroup(multipleSelectionInspectorGroupSpec(), nullptr);
        }
    } else {
        content_ = Content::Object;
        for (const std::string& entry : object->propertyNames()) {
            // Names without a group and groups that addGroup() refuses are passed over. The focus
            // therefore uses the index of the group just added, not the position of the name.
            std::optional<InspectorGroupSpec> spec = inspectorGroupSpecForPropertyName(entry);
            if (!spec) continue;
            if (!addGroup(*spec, object)) continue;
            if (focusRequest_ && focusRequest_->first == entry)
                focus = std::make_pair(groups_.size() - 1, focusRequest_->second);
        }
        // The effect index counts from the first effect group. With 3 property groups, effect
        // index 1 means group 4, which is accepted only if at least 5 groups exist by then. The
        // language help group is added later and so cannot be hit by mistake.
        const std::size_t firstEffectGroup = groups_.size();
        addEffectGroups(object->noneAnimationState());
        if (focusEffectIndex_ && firstEffectGroup + *focusEffectIndex_ < groups_.size())
            focus = std::make_pair(firstEffectGroup + *focusEffectIndex_, 0);
        // Speech without a language says how to add one.
        if (auto* speech = dynamic_cast<CompositionGeneratedSpeechTrackObject*>(object.get());
            speech && speech->languages().empty())
            addGroup(newLanguageHelpInspectorGroupSpec(), object);
    }
    // A focus request serves one rebuild and is dropped even when no group matched it.
    focusRequest_.reset();
    focusEffectIndex_.reset();

    // While rebuilding_ is set this only computes positions; the host hears of the new list once,
    // through groupsReplaced(). Focus and scrolling come after that, as they refer to the new
    // groups.
    redoInspector();
    notifyGroupsReplaced();
    if (host_) {
        if (focus)
            host_->focusGroup(focus->first, focus->second);
        else
            host_->scrollToOffset(0);
    }
    // Observing starts only when the groups stand. setupComplete() still runs under rebuilding_,
    // so a rebuild it sets off cannot alter the list under this loop.
    if (object) observeShownObject(object);
    for (Group& group : groups_)
        group.controller->setupComplete();
    // The remembered position is used only for an unforced change, the same condition under which
    // it is saved, and a focused group takes precedence over it.
    if (!request.force && !focus && object && isRectangular(object.get()) && host_) {
        if (std::optional<double> y = record_.takeScrollPosition(object->uniqueID(), host_->visibleHeight()))
            host_->scrollToOffset(*y);
    }
    rebuilding_ = false;
}

InspectorGroupViewController*
CompositionObjectPropertiesViewController::addGroup(const InspectorGroupSpec& spec,
                                                    const std::shared_ptr<CompositionBaseObject>& object) {
    // A title bar needs a serialization key, since the collapsed state is recorded under it. A
    // group without a title bar cannot collapse and may do without.
    const bool hasTitleBar = (spec.options & inspector_option::NoTitleBar) == 0;
    if (spec.nibName.empty() || (hasTitleBar && spec.serializationKey.empty())) {
        logMessage("inspector: a group without " + std::string(spec.nibName.empty() ? "nib name" : "key") +
                   " is left out (" + spec.controllerClass + ")");
        return nullptr;
    }
    std::unique_ptr<InspectorGroupViewController> controller = registry_.makeController(spec);
    if (!controller) {
        logOnce("inspector-unregistered-" + spec.nibName,
                "inspector: no group is registered for \"" + spec.nibName + "\"; it is not shown");
        return nullptr;
    }
    // The group edits either the object or, without one, the composition itself. Subject, time and
    // document are all set before the group joins the list.
    if (object)
        controller->setCurrentObject(object);
    else
        controller->setEditsComposition(true);
    controller->setCurrentTime(currentTime_);
    controller->setCompositionDocument(container_.get(), editing_);

    Group group;
    group.titleBarHeight = InspectorTitleBarLayout(spec.options, 0).height();
    // Only timeline objects remember collapsed groups; the document groups always open expanded.
    group.expanded = !(object && record_.isCollapsed(object->uniqueID(), spec.serializationKey));
    group.controller = std::move(controller);
    groups_.push_back(std::move(group));
    // The pointer is only lent: the list owns the controller, and the pointer ends with the
    // group's removal.
    return groups_.back().controller.get();
}

void CompositionObjectPropertiesViewController::observeShownObject(
    const std::shared_ptr<CompositionBaseObject>& object) {
    const auto observe = [&](const char* key, std::function<void()> changed) {
        const ObservableObject::Token token =
            object->addObserver(key, KeyValueObservingOptions::none, this,
                                [changed = std::move(changed)](const KeyValueChange&) { changed(); });
        shownObjectObservations_.push_back({object, token});
    };
    // Changed property names mean a different set of groups, hence a full rebuild. Changed states
    // concern only the effect groups.
    observe("properties", [this] { selectionChanged(true); });
    observe("states", [this] {
        dropObservations(stateObservations_);
        // With no relevant state the unforced check passes both of its early returns, so the
        // effect groups are built again even for an object without animation.
        relevantState_.reset();
        checkForDifferentRelevantState(false);
    });
}

void CompositionObjectPropertiesViewController::checkForDifferentRelevantState(bool force) {
    std::shared_ptr<CompositionBaseObject> object = shownObject_.lock();
    if (!object || content_ != Content::Object) return;
    // Without animation the state does not depend on time, so once one is known a time change has
    // nothing to do.
    if (!force && !object->isAnimationEnabled() && relevantState_) return;
    // States are looked up in the object's own time: with the playhead at 6.5 and an object
    // starting at 4, the state at 2.5 is wanted. Where there is none, the none-animation state
    // stands in.
    std::shared_ptr<CompositionBaseState> state =
        object->stateForEffectsAtTime(currentTime_ - object->startTime());
    if (!state) state = object->noneAnimationState();
    if (!force && state == relevantState_) return;
    if (rebuilding_ || effectPassRunning_) {
        deferredRequest_.reset();
        if (!pendingDeferred_)
            pendingDeferred_ = scheduler_.schedule(0, [this] {
                pendingDeferred_ = 0;
                checkForDifferentRelevantState(true);
            });
        return;
    }
    addEffectGroups(state);
    notifyGroupsReplaced();
}

void CompositionObjectPropertiesViewController::removeEffectGroups() {
    // The host is warned only if an effect group is really going to be removed.
    const bool anyEffect = std::any_of(groups_.begin(), groups_.end(),
                                       [](const Group& group) { return group.controller->isForEffect(); });
    if (host_ && anyEffect) host_->groupsWillBeRemoved();
    for (auto it = groups_.begin(); it != groups_.end();) {
        if (!it->controller->isForEffect()) {
            ++it;
            continue;
        }
        it->controller->removeObservers();
        it->controller->setCurrentObject(nullptr);
        it->controller->tearDown();
        // erase() gives the iterator of the next group, so the loop steps forward by itself only
        // for the groups it keeps.
        it = groups_.erase(it);
    }
}

void CompositionObjectPropertiesViewController::addEffectGroups(
    const std::shared_ptr<CompositionBaseState>& state) {
    if (ignoring_ || effectPassRunning_) return;
    std::shared_ptr<CompositionBaseObject> object = shownObject_.lock();
    if (!object) return;
    // From here until the flag is cleared, a rebuild or another effect pass asked for by an
    // observer does not run inside this one.
    effectPassRunning_ = true;
    removeEffectGroups();
    dropObservations(stateObservations_);
    // State and names are noted together as what the groups now stand for; later checks compare
    // against them to see whether a new pass is needed.
    relevantState_ = state;
    shownEffectNames_ = object->namesOfAllUsedEffects();
    if (state) {
        for (const char* key : {"effects", "endMarkerForAnyEffect"}) {
            const ObservableObject::Token token =
                state->addObserver(key, KeyValueObservingOptions::none, this, [this](const KeyValueChange&) {
                    // The next check builds the effect groups again.
                    relevantState_.reset();
                    checkForDifferentRelevantState(false);
                });
            stateObservations_.push_back({state, token});
        }
    }
    auto* rectangular = dynamic_cast<CompositionRectangularObject*>(object.get());
    if (auto* track = dynamic_cast<CompositionAudioTrackObject*>(object.get())) {
        // An audio track's effects are its chain of units, in the none-animation state.
        std::vector<InspectorAudioUnitDescription> units;
        const AudioTrackPlayer* player = track->player();
        // The position of a name doubles as the unit's index in the player's chain, so both have
        // to keep the same order. Without a player each unit still gets a description, with
        // neither view nor presets.
        for (std::size_t i = 0; i < shownEffectNames_.size(); ++i) {
            InspectorAudioUnitDescription unit;
            const std::string& groupName = shownEffectNames_[i];
            // The prefix has 7 characters, so "effect_Echo" becomes "Echo"; a name without it is
            // used whole.
            unit.name = groupName.starts_with("effect_") ? groupName.substr(7) : groupName;
            unit.hasPropertiesView = player && player->unitAtIndex(i);
            unit.hasPresets = unit.hasPropertiesView && track->unitWithIndexHasPresets(i);
            units.push_back(std::move(unit));
        }
        for (const InspectorGroupSpec& spec : planAudioUnitGroups(units).groups)
            addGroup(spec, object);
    } else if (state && rectangular) {
        // Collects the effects that have a configuration in this state. Entries whose name is
        // missing or no string are skipped, and an effect used elsewhere but not here ends up with
        // hasConfiguration false.
        std::vector<std::string> configured;
        for (const PlistDictionary& configuration :
             rectangular->effectConfigurationsForState(*state, EffectVisibility::Ignore)) {
            const PropertyList* name = configuration.find("name");
            if (name && name->stringValue()) configured.push_back(*name->stringValue());
        }
        std::vector<InspectorEffectDescription> effects;
        for (const std::string& groupName : shownEffectNames_) {
            InspectorEffectDescription effect;
            effect.groupName = groupName;
            const std::string effectName = groupName.starts_with("effect_") ? groupName.substr(7) : groupName;
            effect.hasConfiguration =
                std::find(configured.begin(), configured.end(), effectName) != configured.end();
            effect.nibName = CompositionBaseObject::nibNameForEffectNamed(effectName);
            effect.controllerClass =
                CompositionBaseObject::classNameForPropertyInspectorForEffectNamed(effectName);
            effect.localizedName = object->localizedNameForEffect(effectName);
            effect.hasCenter = CompositionRectangularObject::effectWithNameHasCenter(effectName);
            // The end marker is asked for at the state's own time, not at the playhead.
            effect.endMarkerSet = rectangular->endMarkerForEffectNamed(effectName, state->time());
            effects.push_back(std::move(effect));
        }
        for (const InspectorGroupSpec& spec : planVisualEffectGroups(effects).groups)
            addGroup(spec, object);
    }
    // Cleared before the layout is announced, so the host may ask for a change in reply without it
    // being put off.
    effectPassRunning_ = false;
    redoInspector();
}

void CompositionObjectPropertiesViewController::redoInspector() {
    if (ignoring_) return;
    double y = 0;
    for (Group& group : groups_) {
        // Groups are stacked without gaps: counted heights of 120 and 40 put them at 0 and 120 and
        // make the document 160 high.
        group.y = y;
        y += group.countedHeight();
    }
    documentHeight_ = y;
    if (!rebuilding_ && host_) host_->layoutChanged();
}

void CompositionObjectPropertiesViewController::notifyGroupsReplaced() {
    if (host_) host_->groupsReplaced();
}

void CompositionObjectPropertiesViewController::setGroupExpanded(std::size_t index, bool expanded) {
    if (index >= groups_.size()) return;
    Group& group = groups_[index];
    if (group.titleBarHeight == 0) return; // a group without a title bar cannot collapse
    group.expanded = expanded;
    // Groups of the document have no object and are not recorded. What is stored is the collapsed
    // state, the opposite of the argument.
    if (std::shared_ptr<CompositionBaseObject> object = group.controller->currentObject())
        record_.setCollapsed(object->uniqueID(), group.controller->serializationKey(), !expanded);
    redoInspector();
}

void CompositionObjectPropertiesViewController::setGroupContentHeight(std::size_t index, double height) {
    // A negative, infinite or NaN height would spoil the position of every group below, so the old
    // height is kept.
    if (index >= groups_.size() || !std::isfinite(height) || height < 0) return;
    groups_[index].contentHeight = height;
    redoInspector();
}

PlistDictionary CompositionObjectPropertiesViewController::expandedCollapsedPropertyViewStates() const {
    // Without a container no ID can be looked up, so the whole record is returned. With one, the
    // copy leaves out objects the container no longer knows, while the record itself keeps them.
    if (!container_) return record_.dictionary();
    return record_.prunedCopy(
        [&](const std::string& objectID) { return container_->objectWithID(objectID) != nullptr; });
}

} // namespace vtl
