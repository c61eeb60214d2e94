/*
 * Implements a timeline object that holds times, keyframes, triggered states, a track and an owner
 * with dependent tracks, and that reports its changes to observers and undo. A typical setter asks
 * refusesChanges, brackets the write between willChange and didChange, then calls invalidate,
 * which posts to the container. The key table at the end ties these same setters to undo, so an
 * undo step passes through them again. statesMutex_ guards the keyframe list, while the triggered
 * states and dependent tracks do not rely on a lock. Joining a track or taking a dependent needs
 * the object to be held by a shared_ptr already.
 */
#include "model/CompositionBaseObject.h"

#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/CompositionUndoManager.h"
#include "model/VistrelLanguage.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>

namespace vtl {

namespace {

using Object = CompositionBaseObject;
// setAnimationEnabled and copyValuesInto both look for this name before inserting it, so neither
// adds a second one to a pane list.
const char inspectorResetPane[] = "CompositionInspectorReset.nib";

} // namespace

// A number without a matching enumerator becomes Keep, under which stretchStates leaves the
// keyframe times alone, so no value outside the enumeration gets through.
StretchMode stretchModeFromNumber(int32_t number) {
    switch (number) {
    case static_cast<int32_t>(StretchMode::Scale):
        return StretchMode::Scale;
    case static_cast<int32_t>(StretchMode::ShiftSecondHalf):
        return StretchMode::ShiftSecondHalf;
    default:
        return StretchMode::Keep;
    }
}

// Produces a random identifier in the version 4 UUID layout: five groups of 8, 4, 4, 4 and 12
// uppercase hex digits.
std::string makeGloballyUniqueString() {
    static std::atomic<uint64_t> counter{0};
    // Drawn once per process; the initialization of a local static is thread-safe.
    static const uint64_t processSalt = [] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    }();
    // One generator per thread, so drawing numbers needs no lock.
    thread_local std::mt19937_64 generator(std::random_device{}() ^ processSalt);
    const uint64_t a = generator();
    // The counter differs between calls, so even two threads whose generators yielded equal
    // numbers would get different last groups.
    const uint64_t b = generator() ^ (processSalt + counter.fetch_add(1));
    char text[40];
    // The literal 4 is the version digit and takes the place of bits 12 to 15 of a, which are
    // dropped. Or-ing 0x8000 onto 14 bits of b makes the fourth group start with 8, 9, A or B, the
    // UUID variant. The text has 36 characters, so it fits the buffer with its terminator.
    std::snprintf(text, sizeof text, "%08X-%04X-4%03X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

// Leaves the base state null; didConstruct makes one later unless a state was handed over or
// defaultsAwaitArchive_ is set.
Object::CompositionBaseObject(CompositionObjectsContainer* container)
    : name_(localizedString("_CompositionBaseObject_Unnamed"))
    , uniqueID_(makeGloballyUniqueString())
    , language_(VistrelLanguage::languageWithLanguageScript(VistrelLanguage::allLanguages)) {
    setObjectsContainer(container);
}

// Takes the given state over and points it back at this object. A null state is accepted and
// leaves the choice to didConstruct.
Object::CompositionBaseObject(CompositionObjectsContainer* container,
                              std::shared_ptr<CompositionBaseState> baseState)
    : CompositionBaseObject(container) {
    noneAnimationState_ = std::move(baseState);
    if (noneAnimationState_) noneAnimationState_->adoptBaseObject(this);
}

Object::~CompositionBaseObject() {
    // Undo steps and copies may keep states beyond their object: they must not reach it then.
    RecursiveMutexLock lock(statesMutex_);
    // A state that another object has adopted since keeps its new link; just the links that still
    // lead here are cleared.
    for (const auto& state : states_)
        if (state && state->baseObject() == this) state->adoptBaseObject(nullptr);
    if (noneAnimationState_ && noneAnimationState_->baseObject() == this)
        noneAnimationState_->adoptBaseObject(nullptr);
    for (const auto& state : triggeredStates_)
        if (state && state->object() == this) state->setObject(nullptr);
}

void Object::didConstruct() {
    CompositionUndoObject::didConstruct();
    // A base state passed to the constructor is kept. With defaultsAwaitArchive_ set, none is made
    // here and the field stays null until something else fills it.
    if (!noneAnimationState_ && !defaultsAwaitArchive_) noneAnimationState_ = createNewStateForTime(0);
}

// --- Container, teardown, deletion

CompositionObjectsContainer* Object::compositionObjectsContainer() const {
    // A container that had a shared owner when it was set yields null once it is destroyed. For
    // one that had none, the weak reference cannot tell, so the plain pointer is returned.
    if (containerTracked_ && containerRef_.expired()) return nullptr;
    return container_;
}

bool Object::refusesChangeDuringExport(const std::string& key) const {
    const CompositionObjectsContainer* container = compositionObjectsContainer();
    return container && container->refusesObjectChange(key);
}

void Object::setObjectsContainer(CompositionObjectsContainer* container) {
    container_ = container;
    containerRef_ = container ? container->weak_from_this() : std::weak_ptr<CompositionUndoObject>();
    // weak_from_this is empty for a container not yet held by a shared_ptr, for example inside its
    // own constructor. The flag separates that case from a reference that was valid and has
    // expired.
    containerTracked_ = !containerRef_.expired();
}

void Object::tearDown() {
    // Remembered before the next line clears the track, because awakeAfterUndelete needs it to put
    // the object back.
    if (containerTrack_) rememberedTrack_ = containerTrack_;
    setContainerTrack(nullptr);
    // removeSubtrack changes the owner's list but not this object's link to the owner, so the link
    // is dropped separately below, without reporting a change.
    if (std::shared_ptr<Object> owner = owningTrack()) owner->removeSubtrack(this);
    owningTrack_.reset();
}

// Registers the way back, announces the deletion, then detaches the object from its track, its
// owner and its dependents. Without an undo manager the deletion goes ahead but registers no step.
void Object::prepareForDeletion() {
    if (CompositionUndoManager* manager = undoManager()) {
        if (auto self = std::static_pointer_cast<Object>(shared_from_this())) {
            // Registered ahead of the changes made by tearDown, so when steps are undone in
            // reverse this one runs after them. The captured shared_ptr keeps the deleted object
            // alive for as long as the step is held.
            manager->registerUndo(this, [self] { self->awakeAfterUndelete(); });
        }
    }
    // Posted before tearDown, so listeners still find the object on its track and linked to its
    // owner.
    postObjectNotification(objectWillBeDeletedNotification, this);
    tearDown();
    // setOwningTrack posts notifications, and the copy keeps the loop valid if a listener edits
    // the list. The list itself is not emptied here; the members just lose their link to this
    // object.
    const auto dependents = dependentTracks_;
    for (const auto& dependent : dependents)
        dependent->setOwningTrack(nullptr);
}

// If containerTrack_ is already set, the clip merely has to be entered in the track again.
// Otherwise the remembered track is used through setContainerTrack, which does both sides. If that
// track no longer exists, the object wakes without one.
void Object::awakeAfterUndelete() {
    std::shared_ptr<CompositionObjectsContainerTrack> track =
        containerTrack_ ? containerTrack_ : rememberedTrack_.lock();
    if (track) {
        if (containerTrack_) {
            track->addClip(std::static_pointer_cast<Object>(shared_from_this()));
        } else {
            setContainerTrack(track);
        }
    }
    CompositionUndoObject::awakeAfterUndelete();
}

// --- Time

void Object::setStartTime(const TimeMoveKey&, double startTime) {
    // Read before startTime_ changes, since stretchStates compares the old length with the new
    // one.
    const double oldSnapDuration = snapDuration();
    const double delta = startTime - startTime_;
    // An unchanged or NaN start ends here, so it neither notifies observers nor touches the
    // keyframes.
    if (delta == 0 || std::isnan(delta)) return;
    if (refusesChanges("startTime")) return;
    // The change is reported around the keyframe moves, so undo restores the start after the
    // keyframes have their times back.
    willChangeValueForKey("startTime");
    startTime_ = startTime;
    stretchStates(oldSnapDuration, delta, MovedTime::Start);
    didChangeValueForKey("startTime");
    invalidate();
}

// Works like setStartTime, except that an unchanged end is still reported and posted; in that case
// just the stretching is skipped.
void Object::setEndTime(const TimeMoveKey&, double endTime) {
    const double oldSnapDuration = snapDuration();
    const double delta = endTime - endTime_;
    if (refusesChanges("endTime")) return;
    willChangeValueForKey("endTime");
    endTime_ = endTime;
    if (delta != 0 && !std::isnan(delta)) stretchStates(oldSnapDuration, delta, MovedTime::End);
    didChangeValueForKey("endTime");
    invalidate();
}

// Adapts the keyframe times after one end of the object has moved; the new time must already be
// stored, because the new length is read here. In Keep mode neither branch applies and the times
// stay as they are.
void Object::stretchStates(double oldSnapDuration, double delta, MovedTime moved) {
    const double newSnapDuration = snapDuration();
    // A copy of the list, so the loops stay valid if setting a time leads to a reordering of
    // states_.
    StateList list = states();
    if (list.empty()) return;
    if (stretchMode_ == StretchMode::Scale) {
        // An object that had no length gives no ratio to scale by, so its keyframes keep their
        // times.
        if (oldSnapDuration == 0) return;
        // When the length grows from 10 to 15 the factor is 1.5, and a keyframe at 4 goes to 6.
        const double factor = newSnapDuration / oldSnapDuration;
        for (const auto& state : list)
            state->setTime(state->time() * factor);
    } else if (stretchMode_ == StretchMode::ShiftSecondHalf) {
        // The middle is taken from the new length. If the end moves by 4 and the length goes from
        // 10 to 14, the middle is 7: a keyframe at 6 stays, one at 8 goes to 12.
        const double half = newSnapDuration * 0.5;
        for (const auto& state : list) {
            if (state->time() < half) continue;
            // Keyframe times count from the start, so a start moved later by 2 takes 2 off them,
            // and the keyframe stays at the same place on the timeline. With the length going from
            // 10 to 8, a keyframe at 6 becomes 4.
            state->setTime(moved == MovedTime::End ? state->time() + delta : state->time() - delta);
        }
    }
}

// Sets both times as one step and leaves the keyframes alone. Both fields are written before the
// first didChange, so an observer of either key never sees a new start paired with an old end.
// Refusal is asked for the start key alone and covers both.
void Object::setStartTimeEndTime(const TimeMoveKey&, double startTime, double endTime) {
    if (refusesChanges("startTime")) return;
    willChangeValueForKey("startTime");
    willChangeValueForKey("endTime");
    startTime_ = startTime;
    endTime_ = endTime;
    didChangeValueForKey("endTime");
    didChangeValueForKey("startTime");
    invalidate();
}

// Shifts without stretching keyframes. Times 2 and 5 moved by 3 become 5 and 8; if
// alsoWantsEndSetWhenMovingInTime says no, the end stays at 5.
void Object::moveSnapStartTimeByTimeValue(const TimeMoveKey&, double delta) {
    setObservedValue("startTime", startTime_, startTime_ + delta);
    if (alsoWantsEndSetWhenMovingInTime()) setObservedValue("endTime", endTime_, endTime_ + delta);
    invalidate();
}

// A move, not a stretch: both times change together, so every keyframe keeps its time relative
// to the start whatever the stretch mode.
void Object::moveSnapStartTimeTo(const TimeMoveKey& key, double time) {
    // The distance is measured on the snap start but applied to the stored times, so an offset
    // between the two survives. From snap start 4 to time 6, d is -2 and both times grow by 2.
    const double d = snapStartTime() - time;
    if (d == 0 || std::isnan(d)) return;
    setStartTimeEndTime(key, startTime_ - d, endTime_ - d);
}

// Two spans overlap when the start of one lies within the other. The ends are inclusive, so 0 to 5
// and 5 to 8 count as overlapping.
bool Object::timeOverlapsObject(const CompositionBaseObject& other) const {
    const double ownStart = snapStartTime(), ownEnd = snapEndTime();
    const double otherStart = other.snapStartTime(), otherEnd = other.snapEndTime();
    return (otherStart >= ownStart && otherStart <= ownEnd) ||
           (ownStart >= otherStart && ownStart <= otherEnd);
}

// --- Name and panes

void Object::setName(const std::string& name) {
    setObservedValue("name", name_, name);
    invalidate();
}

// Reports the change to observers but, unlike setName, does not call invalidate.
void Object::setPropertyNames(const std::vector<std::string>& names) {
    setObservedValue("properties", propertyNames_, names);
}

void Object::addPropertyName(const std::string& name) {
    // A name already listed is ignored, so the order of the panes stays and nothing is reported.
    if (std::find(propertyNames_.begin(), propertyNames_.end(), name) != propertyNames_.end()) return;
    std::vector<std::string> names = propertyNames_;
    names.push_back(name);
    setPropertyNames(names);
}

// --- Keyframe list

void Object::setNoneAnimationState(std::shared_ptr<CompositionBaseState> state) {
    // The state's link to its object is not changed here, unlike in the constructor, and no change
    // is reported.
    noneAnimationState_ = std::move(state);
}

// With animation off this is the base state. With animation on it is the first keyframe, or null
// when there are none, even if a base state exists.
std::shared_ptr<CompositionBaseState> Object::noneAnimationStateOrFirstAnimationState() const {
    if (!animationEnabled_) return noneAnimationState_;
    RecursiveMutexLock lock(statesMutex_);
    return states_.empty() ? nullptr : states_.front();
}

// Returns a copy made under the lock, so the caller can walk it without holding the lock and is
// not affected by later edits.
StateList Object::states() const {
    RecursiveMutexLock lock(statesMutex_);
    return states_;
}

std::size_t Object::countOfStates() const {
    RecursiveMutexLock lock(statesMutex_);
    return states_.size();
}

std::shared_ptr<CompositionBaseState> Object::objectInStatesAtIndex(std::size_t index) const {
    RecursiveMutexLock lock(statesMutex_);
    return index < states_.size() ? states_[index] : nullptr;
}

void Object::insertObjectInStatesAtIndex(const std::shared_ptr<CompositionBaseState>& state,
                                         std::size_t index) {
    // An index equal to the count is valid and appends. A null state or a larger index is treated
    // as a programming error, whereas a refused change just returns.
    if (!state || index > countOfStates()) {
        assertionFailure(__FILE__, __LINE__, "insertObjectInStatesAtIndex: no state or index out of range");
        return;
    }
    if (refusesChanges("states")) return;
    willChange(KeyValueChangeKind::insertion, {index}, "states");
    {
        // Held for the write alone, so this method does not itself keep the lock while observers
        // run.
        RecursiveMutexLock lock(statesMutex_);
        states_.insert(states_.begin() + static_cast<std::ptrdiff_t>(index), state);
        // Cleared under the same lock as the edit, so a reader holding the lock cannot meet the
        // new list together with the old group keyframes.
        forgetGroupKeyframes();
    }
    didChange(KeyValueChangeKind::insertion, {index}, "states");
    // Called after didChange, when the state is in the list and observers have been told of it.
    stateAdded(state);
    invalidate();
}

void Object::removeObjectFromStatesAtIndex(std::size_t index) {
    // There is no last position to append at here, so an index equal to the count is already out
    // of range.
    if (index >= countOfStates()) {
        assertionFailure(__FILE__, __LINE__, "removeObjectFromStatesAtIndex: index out of range");
        return;
    }
    if (refusesChanges("states")) return;
    willChange(KeyValueChangeKind::removal, {index}, "states");
    {
        RecursiveMutexLock lock(statesMutex_);
        states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(index));
        forgetGroupKeyframes();
    }
    didChange(KeyValueChangeKind::removal, {index}, "states");
    invalidate();
}

// Replaces the whole list as one change of the key. It does not call stateAdded for the members;
// the effect names are collected anew from the full list instead.
void Object::setStates(const StateList& list) {
    if (refusesChanges("states")) return;
    willChangeValueForKey("states");
    {
        RecursiveMutexLock lock(statesMutex_);
        states_ = list;
        forgetGroupKeyframes();
    }
    didChangeValueForKey("states");
    recacheNamesOfAllUsedEffects();
}

// Fills both lists without asking for refusal, reporting or posting, which suits an object that
// nobody observes yet; copyValuesInto uses it that way.
void Object::setStatesTriggeredStates(StateList list, TriggeredStateList triggered) {
    {
        RecursiveMutexLock lock(statesMutex_);
        states_ = std::move(list);
        forgetGroupKeyframes();
    }
    triggeredStates_ = std::move(triggered);
}

void Object::addNewState(const std::shared_ptr<CompositionBaseState>& state) {
    if (!state) return;
    // The position comes from indexForState, so callers need not know where the keyframe belongs.
    insertObjectInStatesAtIndex(state, indexForState(*state));
}

void Object::removeState(const std::shared_ptr<CompositionBaseState>& state) {
    // The base state is kept outside the keyframe list and cannot be removed this way.
    if (state && state == noneAnimationState_) {
        logMessage("attempt to remove noneAnimationState!");
        return;
    }
    // Held from the search to the removal, so the index found stays right. The removal locks
    // again, which works because the mutex is recursive.
    RecursiveMutexLock lock(statesMutex_);
    auto it = std::find(states_.begin(), states_.end(), state);
    if (!state || it == states_.end()) {
        logMessage("attempt to remove state that is not in states");
        return;
    }
    removeObjectFromStatesAtIndex(static_cast<std::size_t>(it - states_.begin()));
}

void Object::removeAllStates() {
    RecursiveMutexLock lock(statesMutex_);
    // Going from the back, a removal does not shift the entries still to be visited. The loop
    // counts down by itself, so it also ends when removals are refused.
    for (std::size_t i = states_.size(); i > 0; --i)
        removeObjectFromStatesAtIndex(i - 1);
}

// The kept indexes refer to the list as it is before the call. Working from the back keeps them
// right: with four states and index 1 kept, 3, 2 and 0 are removed in that order.
void Object::removeAllStatesExcept(const std::set<std::size_t>& keptIndexes) {
    RecursiveMutexLock lock(statesMutex_);
    for (std::size_t i = states_.size(); i > 0; --i) {
        if (!keptIndexes.count(i - 1)) removeObjectFromStatesAtIndex(i - 1);
    }
}

// Moves a keyframe to its proper place, for use after its time has changed. The list change is not
// reported to observers.
void Object::removeAndReinsertState(const std::shared_ptr<CompositionBaseState>& state) {
    RecursiveMutexLock lock(statesMutex_);
    auto it = std::find(states_.begin(), states_.end(), state);
    if (!state || it == states_.end()) {
        logMessage("unknown state");
        return;
    }
    states_.erase(it);
    // The index is computed after the erase, so it refers to the list without the state itself.
    states_.insert(states_.begin() + static_cast<std::ptrdiff_t>(indexForState(*state)), state);
    forgetGroupKeyframes();
}

// Moves the listed keyframes; the base state is not in that list and keeps its time.
void Object::shiftAllStatesBy(double delta) {
    for (const auto& state : states())
        state->setTime(state->time() + delta);
}

// Compares by address, not by value, and counts the base state as listed although it is not in
// states_.
bool Object::listsState(const CompositionBaseState& state) const {
    if (noneAnimationState_.get() == &state) return true;
    RecursiveMutexLock lock(statesMutex_);
    return std::any_of(states_.begin(), states_.end(),
                       [&](const auto& member) { return member.get() == &state; });
}

bool Object::listsTriggeredState(const CompositionBaseTriggeredState& state) const {
    return std::any_of(triggeredStates_.begin(), triggeredStates_.end(),
                       [&](const auto& member) { return member.get() == &state; });
}

bool Object::canMoveState(const std::shared_ptr<CompositionBaseState>& state) const {
    return state != noneAnimationState_;
}

std::shared_ptr<CompositionBaseState> Object::newStateOfStateClass() {
    return makeModelObject<CompositionBaseState>(this);
}

// --- Animation switch

void Object::setAnimationEnabled(bool enabled) {
    // The pane list is edited on a copy and set as a whole before the flag changes, so observers
    // hear of the panes first.
    std::vector<std::string> panes = propertyNames_;
    auto found = std::find(panes.begin(), panes.end(), inspectorResetPane);
    // The reset pane goes in fourth place: A, B, C, D becomes A, B, C, reset, D. A list that
    // already has it is left alone.
    if (enabled && found == panes.end()) {
        // A list shorter than three panes gets the reset pane at its end.
        panes.insert(panes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, panes.size())),
                     inspectorResetPane);
        setPropertyNames(panes);
    } else if (!enabled && found != panes.end()) {
        panes.erase(found);
        setPropertyNames(panes);
    }
    setObservedValue("animationEnabled", animationEnabled_, enabled);
    // Posted even if the flag already had this value; enableAnimations and disableAnimations check
    // first to avoid that.
    NotificationCenter::defaultCenter().post(objectAnimationEnabledChangedNotification,
                                             compositionObjectsContainer());
    invalidate();
}

void Object::enableAnimations() {
    if (!animationEnabled_) setAnimationEnabled(true);
}

void Object::disableAnimations() {
    if (animationEnabled_) setAnimationEnabled(false);
}

void Object::toggleAnimationEnabled() {
    if (animationEnabled_) {
        disableAnimations();
    } else {
        enableAnimations();
    }
}

// --- Triggered states

std::shared_ptr<CompositionBaseTriggeredState>
Object::objectInTriggeredStatesAtIndex(std::size_t index) const {
    return index < triggeredStates_.size() ? triggeredStates_[index] : nullptr;
}

// Works like the keyframe insertion, but bad arguments return quietly and no hook is called for
// the new state.
void Object::insertObjectInTriggeredStatesAtIndex(const std::shared_ptr<CompositionBaseTriggeredState>& state,
                                                  std::size_t index) {
    if (!state || index > triggeredStates_.size()) return;
    if (refusesChanges("triggeredStates")) return;
    willChange(KeyValueChangeKind::insertion, {index}, "triggeredStates");
    triggeredStates_.insert(triggeredStates_.begin() + static_cast<std::ptrdiff_t>(index), state);
    didChange(KeyValueChangeKind::insertion, {index}, "triggeredStates");
    invalidate();
}

void Object::removeObjectFromTriggeredStatesAtIndex(std::size_t index) {
    if (index >= triggeredStates_.size()) return;
    if (refusesChanges("triggeredStates")) return;
    willChange(KeyValueChangeKind::removal, {index}, "triggeredStates");
    triggeredStates_.erase(triggeredStates_.begin() + static_cast<std::ptrdiff_t>(index));
    didChange(KeyValueChangeKind::removal, {index}, "triggeredStates");
    invalidate();
}

// --- Track and language

void Object::setContainerTrack(const std::shared_ptr<CompositionObjectsContainerTrack>& track) {
    // Besides skipping needless work, this stops a call back from addClip with the same track,
    // since containerTrack_ is already set by then.
    if (track == containerTrack_) return;
    if (refusesChanges("containerTrack")) return;
    willChangeValueForKey("containerTrack");
    // The old track lets go of the clip before the new one takes it, so the object is not handed
    // to two tracks at once.
    if (containerTrack_) containerTrack_->removeClip(this);
    containerTrack_ = track;
    if (track) {
        // Leaving a track does not clear this, so the last track can still be found on undelete.
        rememberedTrack_ = track;
        track->addClip(std::static_pointer_cast<Object>(shared_from_this()));
    }
    didChangeValueForKey("containerTrack");
    // Leaving a track posts no object change, but the track notification below goes out in both
    // cases.
    if (track) invalidate();
    NotificationCenter::defaultCenter().post(objectTrackChangedNotification, compositionObjectsContainer());
}

void Object::removeFromContainerTrack() {
    // Asks the track to drop the clip; containerTrack_ is not written here.
    if (containerTrack_) containerTrack_->removeClip(this);
}

// A null language is stored as the one for all languages, so the setter never leaves the field
// empty.
void Object::setVistrelLanguage(const std::shared_ptr<VistrelLanguage>& language) {
    setObservedValue("languageScript", language_,
                     language ? language
                              : VistrelLanguage::languageWithLanguageScript(VistrelLanguage::allLanguages));
    // Emptied so that languageName asks the new language for its name.
    cachedLanguageName_.clear();
    // With undo disabled the value is set, but neither the language notification nor the object
    // change is posted.
    if (undoDisabled()) return;
    postObjectNotification(objectLanguageChangedNotification, this);
    invalidate();
}

int32_t Object::languageScriptCode() const {
    return language_ ? language_->languageScript() : VistrelLanguage::allLanguages;
}

std::string Object::languageName() const {
    // Fetched on first use and then kept; an empty string marks the name as not fetched yet.
    if (cachedLanguageName_.empty() && language_) cachedLanguageName_ = language_->name();
    return cachedLanguageName_;
}

// --- Dependent tracks

void Object::postObjectNotification(const std::string& name, const CompositionBaseObject* subject) const {
    NotificationUserInfo info;
    // A null subject leaves the user info empty. Any other subject must be held by a shared_ptr,
    // because shared_from_this throws otherwise.
    if (subject) {
        if (auto shared = std::const_pointer_cast<CompositionBaseObject>(
                std::static_pointer_cast<const CompositionBaseObject>(subject->shared_from_this()))) {
            info[compositionObjectKey] = shared;
        }
    }
    NotificationCenter::defaultCenter().post(name, compositionObjectsContainer(), std::move(info));
}

// Writes this side of the link alone. To put an object under an owner, go through
// addDependentTrack, which also updates the owner's list.
void Object::setOwningTrack(const std::shared_ptr<CompositionBaseObject>& owner) {
    if (refusesChanges("owningTrack")) return;
    willChangeValueForKey("owningTrack");
    owningTrack_ = owner;
    didChangeValueForKey("owningTrack");
    postObjectNotification(objectDependencyStatusMightHaveChangedNotification, this);
}

bool Object::isDependentTrack(const CompositionBaseObject* object) const {
    return std::any_of(dependentTracks_.begin(), dependentTracks_.end(),
                       [&](const auto& member) { return member.get() == object; });
}

std::shared_ptr<CompositionBaseObject> Object::objectInDependentTracksAtIndex(std::size_t index) const {
    return index < dependentTracks_.size() ? dependentTracks_[index] : nullptr;
}

void Object::insertObjectInDependentTracksAtIndex(const std::shared_ptr<CompositionBaseObject>& object,
                                                  std::size_t index) {
    if (!object || index > dependentTracks_.size()) return;
    if (refusesChanges("dependentTracks")) return;
    willChange(KeyValueChangeKind::insertion, {index}, "dependentTracks");
    dependentTracks_.insert(dependentTracks_.begin() + static_cast<std::ptrdiff_t>(index), object);
    didChange(KeyValueChangeKind::insertion, {index}, "dependentTracks");
    postObjectNotification(objectDependencyStatusMightHaveChangedNotification, object.get());
    // The member is in the list before its link is set, so observers of the link find both sides
    // in agreement.
    object->setOwningTrack(std::static_pointer_cast<CompositionBaseObject>(shared_from_this()));
}

void Object::removeObjectFromDependentTracksAtIndex(std::size_t index) {
    if (index >= dependentTracks_.size()) return;
    // Keeps the member alive past the erase, since the notification below still carries it. Its
    // link to this owner is not cleared here; addDependentTrack and tearDown do that themselves.
    std::shared_ptr<CompositionBaseObject> removed = dependentTracks_[index];
    if (refusesChanges("dependentTracks")) return;
    willChange(KeyValueChangeKind::removal, {index}, "dependentTracks");
    dependentTracks_.erase(dependentTracks_.begin() + static_cast<std::ptrdiff_t>(index));
    didChange(KeyValueChangeKind::removal, {index}, "dependentTracks");
    postObjectNotification(objectDependencyStatusMightHaveChangedNotification, removed.get());
}

void Object::addDependentTrack(const std::shared_ptr<CompositionBaseObject>& object) {
    if (!object) return;
    // The object leaves its previous owner first. If that owner is this object, it simply moves to
    // the end, because the size below is read after the removal.
    if (std::shared_ptr<CompositionBaseObject> previous = object->owningTrack()) {
        previous->removeSubtrack(object.get());
        object->setOwningTrack(nullptr);
    }
    insertObjectInDependentTracksAtIndex(object, dependentTracks_.size());
}

void Object::removeSubtrack(const CompositionBaseObject* object) {
    for (std::size_t i = 0; i < dependentTracks_.size(); ++i) {
        // Returning right after the removal matters, as the indexes behind it have shifted.
        if (dependentTracks_[i].get() == object) {
            removeObjectFromDependentTracksAtIndex(i);
            return;
        }
    }
}

void Object::removeAllDependentTracks() {
    // The removals edit dependentTracks_, so the loop walks a copy.
    const auto snapshot = dependentTracks_;
    for (const auto& member : snapshot)
        removeSubtrack(member.get());
}

// Keeps the nesting one level deep: a subtrack cannot own others, and an object that has an owner
// or dependents cannot be taken. addDependentTrack does not ask this, so the check is up to its
// caller.
bool Object::canBecomeOwnerOfObject(const CompositionBaseObject& object) const {
    if (isSubtrack()) return false;
    if (isDependentTrack(&object)) return false;
    if (object.isSubtrack()) return false;
    if (object.hasDependentTracks()) return false;
    return true;
}

// --- Metadata and identity

void Object::setMetaDataObject(const PropertyList& value, const std::string& key) {
    // The metadata stays absent until the first value is set. The write is not bracketed by
    // willChange and didChange; it is announced through invalidate alone.
    if (!metaData_) metaData_.emplace();
    metaData_->set(key, value);
    invalidate();
}

// Null means that there is no metadata or no such key. Do not hold the pointer across a change of
// the metadata.
const PropertyList* Object::metaDataObjectForKey(const std::string& key) const {
    return metaData_ ? metaData_->find(key) : nullptr;
}

void Object::setOriginalObjectUniqueID(const std::string& identifier) {
    if (!originalObjectUniqueID_.empty())
        logMessage("originalObjectUniqueID was not nil. Overwriting anyway.");
    originalObjectUniqueID_ = identifier;
}

// Gives the object a new identity while recording the identifier passed in, not its own previous
// one. Unlike setOriginalObjectUniqueID it overwrites without logging.
void Object::regenerateIDAndSetOld(const std::string& oldIdentifier) {
    originalObjectUniqueID_ = oldIdentifier;
    uniqueID_ = makeGloballyUniqueString();
}

// --- Change reporting and undo

void Object::invalidate() {
    if (!postsChangeNotifications() || undoDisabled()) return;
    NotificationUserInfo info;
    // Uses weak_from_this because shared_from_this would throw for an object without a shared
    // owner; the change is then posted without the object in its info.
    if (auto self = weak_from_this().lock())
        info[compositionChangedObjectKey] = std::static_pointer_cast<Object>(self);
    NotificationCenter::defaultCenter().post(objectChangedNotificationName, compositionObjectsContainer(),
                                             std::move(info));
}

// An object without a container, or whose tracked container has gone, has no undo manager.
CompositionUndoManager* Object::undoManager() const {
    CompositionObjectsContainer* container = compositionObjectsContainer();
    return container ? container->undoManager() : nullptr;
}

void Object::updateAfterUndo() {
    if (undoDisabled()) return;
    // The object's own change is posted first, then the container brings itself up to date.
    invalidate();
    if (CompositionObjectsContainer* container = compositionObjectsContainer()) container->updateAfterUndo();
}

// The container can veto as well, by having undo disabled or by being offscreen. An object without
// a container is judged by its own flag alone.
bool Object::acceptsUndoRegistration() const {
    if (undoDisabled()) return false;
    CompositionObjectsContainer* container = compositionObjectsContainer();
    if (container && (container->undoDisabled() || container->isOffscreen())) return false;
    return true;
}

std::string Object::startEndTimeDescriptionString() const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "from %f to %f", startTime_, endTime_);
    return buffer;
}

std::string Object::description() const {
    char buffer[128];
    // Joined as a string below instead of going through the fixed buffer, so a long track
    // description is not cut off.
    const std::string trackText = containerTrack_ ? containerTrack_->description() : std::string("(null)");
    std::snprintf(buffer, sizeof buffer, "<%s: %p> %s on track ", className().c_str(),
                  static_cast<const void*>(this), startEndTimeDescriptionString().c_str());
    std::string text = buffer + trackText;
    StateList list = states();
    for (std::size_t i = 0; i < list.size(); ++i) {
        text += "\n -> State " + std::to_string(i) + ": " + list[i]->description();
    }
    for (std::size_t i = 0; i < triggeredStates_.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "\n -> Triggered State %zu: %p", i,
                      static_cast<const void*>(triggeredStates_[i].get()));
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "\nOwning Track: %p", static_cast<const void*>(owningTrack().get()));
    text += buffer;
    if (!dependentTracks_.empty()) {
        text += "\nDependent Tracks:\n";
        for (const auto& member : dependentTracks_) {
            std::snprintf(buffer, sizeof buffer, "%p ", static_cast<const void*>(member.get()));
            text += buffer;
        }
    }
    return text;
}

// --- Copying

std::shared_ptr<CompositionBaseObject> Object::copy() const {
    // Copied ahead of the object because the constructor takes the base state and adopts it; with
    // one supplied, didConstruct does not make a default.
    std::shared_ptr<CompositionBaseState> baseState =
        noneAnimationState_ ? noneAnimationState_->copy() : nullptr;
    std::shared_ptr<CompositionBaseObject> target = makeEmptyCopy(baseState);
    copyValuesInto(*target);
    return target;
}

std::shared_ptr<CompositionBaseObject>
Object::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    return makeModelObject<CompositionBaseObject>(compositionObjectsContainer(), std::move(baseState));
}

// A copy is not yet in the composition: its values are written directly, so making it registers
// no undo and posts nothing.
void Object::copyValuesInto(CompositionBaseObject& target) const {
    // Set before the values and the track, so the copy already follows the source's undo setting
    // when the track receives it.
    target.setUndoDisabled(undoDisabled());
    target.startTime_ = startTime_;
    target.endTime_ = endTime_;
    CompositionObjectsContainer* container = compositionObjectsContainer();
    // The container chooses the name of a copy; without one the name is taken over unchanged.
    target.name_ = container ? container->nameOfCopyForObject(*this) : name_;
    StateList copies;
    for (const auto& state : states()) {
        std::shared_ptr<CompositionBaseState> stateCopy = state->copy();
        // The copied keyframe must lead to the new object, otherwise its changes would be
        // attributed to the source.
        stateCopy->adoptBaseObject(&target);
        copies.push_back(std::move(stateCopy));
    }
    target.propertyNames_ = propertyNames_;
    target.language_ = language_;
    // The copy joins the same track directly: it is not yet in the composition.
    if (containerTrack_) {
        target.containerTrack_ = containerTrack_;
        target.rememberedTrack_ = containerTrack_;
        // The copy's track field is set before this call, the same order that setContainerTrack
        // uses.
        containerTrack_->addClip(std::static_pointer_cast<Object>(target.shared_from_this()));
    }
    TriggeredStateList triggeredCopies;
    for (const auto& state : triggeredStates_) {
        std::shared_ptr<CompositionBaseTriggeredState> stateCopy = state->copy();
        stateCopy->setObject(&target);
        triggeredCopies.push_back(std::move(stateCopy));
    }
    target.setStatesTriggeredStates(std::move(copies), std::move(triggeredCopies));
    // The flag is written directly, so the reset pane that setAnimationEnabled would insert has to
    // be added here. Usually it came along with the copied pane list, hence the search first.
    if (animationEnabled_ && !target.animationEnabled_) {
        auto& panes = target.propertyNames_;
        if (std::find(panes.begin(), panes.end(), inspectorResetPane) == panes.end()) {
            panes.insert(panes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, panes.size())),
                         inspectorResetPane);
        }
        target.animationEnabled_ = true;
    }
    // Needs the keyframes in place, so it follows setStatesTriggeredStates.
    target.recacheNamesOfAllUsedEffects();
    // A chain of copies keeps pointing at the first object: if B is a copy of A, a copy of B also
    // records the identifier of A, not that of B.
    target.originalObjectUniqueID_ = originalObjectUniqueID_.empty() ? uniqueID_ : originalObjectUniqueID_;
    target.stretchMode_ = stretchMode_;
}

// --- Keys

const ModelKeyTable<Object>& Object::keyValueTable() {
    // Undo puts the times back directly: the keyframes restore their own times, so no stretching.
    // Key-value coding only reads them: they move through the timeline's model, and undo alone
    // puts them back.
    auto restoreTime = [](double Object::*field, const char* key) {
        // Makes a setter for one time field, so start and end share the code. It changes that
        // field alone and leaves the other time as it is.
        return [field, key](Object& object, double time) {
            object.setObservedValue(key, object.*field, time);
            object.invalidate();
        };
    };
    // Built once, on first use, and shared by all objects of this type. Restoring snapStartTime
    // goes through moveSnapStartTimeTo, which shifts both times and so keeps the length.
    // snapEndTime has a getter but no setter.
    static const auto table =
        ModelKeyTable<Object>()
            .restoredByUndo("startTime", &Object::startTime, restoreTime(&Object::startTime_, "startTime"))
            .restoredByUndo("endTime", &Object::endTime, restoreTime(&Object::endTime_, "endTime"))
            .restoredByUndo(
                "snapStartTime", &Object::snapStartTime,
                [](Object& object, double time) { object.moveSnapStartTimeTo(ownTimeMoveKey(), time); })
            .undoable("snapEndTime", &Object::snapEndTime, nullptr)
            .undoable("owningTrack", &Object::owningTrack, &Object::setOwningTrack)
            .undoableToMany("dependentTracks", &Object::countOfDependentTracks,
                            &Object::objectInDependentTracksAtIndex,
                            &Object::insertObjectInDependentTracksAtIndex,
                            &Object::removeObjectFromDependentTracksAtIndex)
            .undoableToMany("triggeredStates", &Object::countOfTriggeredStates,
                            &Object::objectInTriggeredStatesAtIndex,
                            &Object::insertObjectInTriggeredStatesAtIndex,
                            &Object::removeObjectFromTriggeredStatesAtIndex)
            .undoableToMany("states", &Object::countOfStates, &Object::objectInStatesAtIndex,
                            &Object::insertObjectInStatesAtIndex, &Object::removeObjectFromStatesAtIndex,
                            &Object::states, &Object::setStates)
            .undoable("animationEnabled", &Object::isAnimationEnabled, &Object::setAnimationEnabled)
            .undoable("name", &Object::name, &Object::setName)
            .undoable("containerTrack", &Object::containerTrack, &Object::setContainerTrack)
            .undoable("languageScript", &Object::vistrelLanguage, &Object::setVistrelLanguage)
            .property("properties", &Object::propertyNames, &Object::setPropertyNames);
    return table;
}

} // namespace vtl
