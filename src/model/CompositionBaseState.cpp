/*
 * Keeps one keyframe's time, disabled flag, effect list and effect values, and passes changes on
 * to observers, undo and the owning object. The guarded writes share one order: ask the owner
 * whether changes are refused, announce the change, write the field, announce that it is done,
 * then let the owner redraw or send a notification. Other paths assign fields directly, for copies
 * and bulk moves where that reporting is not wanted. The owner pointer may be null, and then
 * locking, clamping and owner updates drop out.
 */
#include "model/CompositionBaseState.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionModelNotifications.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cstdio>

namespace vtl {

const ModelKeyTable<CompositionBaseState>& CompositionBaseState::keyValueTable() {
    using State = CompositionBaseState;
    // Built once on the first call and then shared by the keyframes that use this table.
    static const auto table =
        ModelKeyTable<State>()
            .undoable("time", &State::time, &State::restoreTime)
            .undoable("effectValues", &State::effectValues, &State::setEffectValues)
            .undoable("disabled", &State::isDisabled, &State::setDisabled)
            .undoable("baseObject", &State::baseObject, &State::setBaseObject)
            .undoableToMany("effects", &State::countOfEffects, &State::objectInEffectsAtIndex,
                            &State::insertObjectInEffectsAtIndex, &State::removeObjectFromEffectsAtIndex,
                            &State::effects, &State::setEffects);
    return table;
}

CompositionBaseState::CompositionBaseState(CompositionBaseObject* owner)
    : object_(owner) {}

// Rendering threads read the times and disabled flags of keyframes while they hold the owner's
// keyframe-list lock, so those fields change only under it.
template <typename Write> void CompositionBaseState::writeUnderOwnerLock(Write&& write) {
    // A keyframe without an owner is in no list that has a lock, so it is written directly.
    if (!object_) {
        write();
        return;
    }
    RecursiveMutexLock lock(object_->statesLock());
    write();
}

void CompositionBaseState::setTime(double time) {
    // The inner max keeps the upper bound at 0 or more, because std::clamp is undefined when the
    // bounds cross. With an owner from 10 to 14, a time of 6 becomes 4 and -1 becomes 0.
    if (object_) time = std::clamp(time, 0.0, std::max(0.0, object_->endTime() - object_->startTime()));
    writeTime(time);
    postTimeChanged();
}

void CompositionBaseState::restoreTime(double time) {
    writeTime(time);
    postTimeChanged();
}

bool CompositionBaseState::refusesChanges(const std::string& key) const {
    return object_ && object_->refusesChangeDuringExport(key);
}

void CompositionBaseState::writeTime(double time) {
    // The refusal has to come before willChangeValueForKey, or an announced change would be left
    // without its matching didChangeValueForKey.
    if (refusesChanges("time")) return;
    willChangeValueForKey("time");
    // Just the assignment runs inside this lock; the two announcements stay outside, so observers
    // do not extend the time it is held.
    writeUnderOwnerLock([&] { time_ = time; });
    didChangeValueForKey("time");
}

// Goes round the key-value announcements too, so this step gives undo nothing to record; a caller
// that needs it undone has to arrange that itself.
void CompositionBaseState::moveByTime(double delta) {
    writeUnderOwnerLock([&] { time_ += delta; });
}

void CompositionBaseState::postTimeChanged() const {
    NotificationCenter::defaultCenter().post(stateChangedTimeNotification,
                                             object_ ? object_->compositionObjectsContainer() : nullptr);
}

void CompositionBaseState::setBaseObject(CompositionBaseObject* object) {
    setObservedValue("baseObject", object_, object);
}

void CompositionBaseState::setDisabled(bool disabled) {
    // Compared before the write, since afterwards the two would be equal. Setting the same value
    // again still invalidates the owner but does not report changed groups.
    const bool changes = disabled != isDisabled_;
    if (refusesChanges("disabled")) return;
    willChangeValueForKey("disabled");
    writeUnderOwnerLock([&] { isDisabled_ = disabled; });
    didChangeValueForKey("disabled");
    if (changes) attributeGroupsChanged();
    if (object_) object_->invalidate();
}

void CompositionBaseState::attributeGroupsChanged() {
    if (object_) object_->keyframeGroupsChanged();
}

void CompositionBaseState::setEffects(const std::vector<EffectEntry>& effects) {
    setObservedValue("effects", effects_, effects);
    updateAfterUndo();
}

bool CompositionBaseState::hasEffectNamed(const std::string& name) const {
    return std::any_of(effects_.begin(), effects_.end(), [&](const EffectEntry& entry) {
        // An entry with no name, or with a name that is not a string, matches nothing.
        const PropertyList* entryName = entry.find("name");
        return entryName && entryName->stringValue() && *entryName->stringValue() == name;
    });
}

void CompositionBaseState::insertObjectInEffectsAtIndex(const EffectEntry& entry, std::size_t index) {
    // An index equal to the size is valid and appends; anything beyond is ignored.
    if (index > effects_.size()) return;
    if (refusesChanges("effects")) return;
    willChange(KeyValueChangeKind::insertion, {index}, "effects");
    effects_.insert(effects_.begin() + static_cast<std::ptrdiff_t>(index), entry);
    didChange(KeyValueChangeKind::insertion, {index}, "effects");
    if (object_) object_->invalidate();
}

void CompositionBaseState::removeObjectFromEffectsAtIndex(std::size_t index) {
    if (index >= effects_.size() || refusesChanges("effects")) return;
    // Posted before the erase, so receivers still find the effect in the list.
    NotificationCenter::defaultCenter().post(effectWillBeDeletedNotification,
                                             object_ ? object_->compositionObjectsContainer() : nullptr);
    willChange(KeyValueChangeKind::removal, {index}, "effects");
    effects_.erase(effects_.begin() + static_cast<std::ptrdiff_t>(index));
    didChange(KeyValueChangeKind::removal, {index}, "effects");
    if (object_) object_->invalidate();
}

void CompositionBaseState::setEffectValues(const PlistDictionary& values) {
    setObservedValue("effectValues", effectValues_, values);
}

// Replaces the effect's whole dictionary, dropping attributes absent from the new one, and reports
// no change.
void CompositionBaseState::setEffectValuesForEffectNamed(const PlistDictionary& values,
                                                         const std::string& name) {
    effectValues_.set(name, PropertyList(values));
}

CompositionUndoManager* CompositionBaseState::undoManager() const {
    return object_ ? object_->undoManager() : nullptr;
}

void CompositionBaseState::updateAfterUndo() {
    // With undo switched off the owner is not refreshed, so setEffects can fill such a keyframe
    // without disturbing it.
    if (!undoDisabled() && object_) object_->updateAfterUndo();
}

std::string CompositionBaseState::description() const {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "<%s: %p>, object: %p at time: %f", className().c_str(),
                  static_cast<const void*>(this), static_cast<const void*>(object_), time_);
    std::string text = buffer;
    if (!effects_.empty())
        text += "\nEffects: " + std::to_string(effects_.size()) + "\r\nValues " +
                std::to_string(effectValues_.size());
    return text + descriptionDetails();
}

// Both steps are virtual: a subclass with fields of its own must override makeEmptyCopy for the
// right type and copyValuesInto for the fields, or the copy loses them.
std::shared_ptr<CompositionBaseState> CompositionBaseState::copy() const {
    std::shared_ptr<CompositionBaseState> target = makeEmptyCopy();
    copyValuesInto(*target);
    return target;
}

std::shared_ptr<CompositionBaseState> CompositionBaseState::makeEmptyCopy() const {
    return makeModelObject<CompositionBaseState>(object_);
}

void CompositionBaseState::copyValuesInto(CompositionBaseState& target) const {
    target.setUndoDisabled(undoDisabled());
    target.effects_ = effects_;
    target.effectValues_ = effectValues_;
    target.time_ = time_;
    target.isDisabled_ = isDisabled_;
}

// The keyframe's own setting is asked first and can refuse alone; the owner can add a refusal but
// not lift one.
bool CompositionBaseState::acceptsUndoRegistration() const {
    if (!CompositionUndoObject::acceptsUndoRegistration()) return false;
    return !object_ || object_->registersUndoForChanges();
}

} // namespace vtl
