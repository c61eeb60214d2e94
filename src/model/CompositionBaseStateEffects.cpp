// Effect operations of a keyframe: its ordered effect list and the values per effect and
// attribute, with the reserved mask and centre attributes.

#include "model/CompositionBaseObject.h"
#include "model/CompositionBaseState.h"
#include "model/CompositionUndoManager.h"
#include "model/EffectFilterDescriptions.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace vtl {

namespace {

using BaseState = CompositionBaseState;

const Rect noMask(0, 0, 1, 1);

// A missing or non-string name comes back as an empty string, so callers can compare without null
// checks.
std::string stateEntryName(const EffectEntry& entry) {
    const PropertyList* name = entry.find("name");
    return name && name->stringValue() ? *name->stringValue() : std::string();
}

} // namespace

// Gives group names in list order, not bare names: an effect "blur" appears as "effect_blur". That
// is the form moveEffect and removeEffectNamed expect.
std::vector<std::string> BaseState::allEffectNamesAsArray() const {
    std::vector<std::string> names;
    for (const EffectEntry& entry : effects_)
        names.push_back(groupNameForEffect(stateEntryName(entry)));
    return names;
}

// The set drops the list order and merges repeated names; use the array where order matters.
std::set<std::string> BaseState::allEffectNames() const {
    const auto names = allEffectNamesAsArray();
    return {names.begin(), names.end()};
}

bool BaseState::canAddEffect(const EffectEntry& entry) const {
    return !hasEffectNamed(stateEntryName(entry));
}

void BaseState::addEffect(const EffectEntry& entry) {
    if (!canAddEffect(entry)) return;
    insertObjectInEffectsAtIndex(entry, effects_.size());
    updateAfterUndo();
}

void BaseState::moveEffect(const std::string& group, std::size_t index) {
    // The first seven characters are cut off without being compared with the prefix, so the caller
    // must pass a group name. "effect_blur" gives "blur", while a bare "blur" gives an empty
    // string.
    const std::string name = effectNameForGroup(group);
    auto found = std::find_if(effects_.begin(), effects_.end(),
                              [&](const auto& e) { return stateEntryName(e) == name; });
    if (found == effects_.end()) {
        logMessage("effect not found.");
        return;
    }
    const std::size_t from = static_cast<std::size_t>(found - effects_.begin());
    // The match above proves the list is not empty, so size minus one cannot wrap round. The index
    // is the final position: moving A to 2 in A, B, C leaves B, C after the erase and ends as B,
    // C, A. A larger index means the last place.
    index = std::min(index, effects_.size() - 1);
    if (from == index) return;
    if (refusesChanges("effects")) return;
    // Announced as one change of the whole list instead of a removal and an insertion, which also
    // avoids the notification that an effect is about to be deleted.
    willChangeValueForKey("effects");
    // Copied first, because the erase destroys or overwrites the element the iterator points to.
    EffectEntry entry = *found;
    effects_.erase(found);
    effects_.insert(effects_.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
    didChangeValueForKey("effects");
    updateAfterUndo();
}

void BaseState::removeEffectNamed(const std::string& group) {
    const std::string name = effectNameForGroup(group);
    for (std::size_t i = 0; i < effects_.size(); ++i) {
        if (stateEntryName(effects_[i]) == name) {
            removeEffectAtIndex(i);
            // Stops at the first match, so the shifted indices after the removal are not walked.
            return;
        }
    }
    logMessage("effect not found: " + name);
}

void BaseState::removeEffectAtIndex(std::size_t index) {
    if (index >= effects_.size()) return;
    removeObjectFromEffectsAtIndex(index);
    updateAfterUndo();
}

// An empty dictionary is what setFloatForEffectNamed and setColorForEffectNamed need before they
// accept a value. Reads still fall through to the inherited or default value until one is stored.
// Values the effect already had are discarded.
void BaseState::setEmptyEffectValuesForEffectNamed(const std::string& effectName) {
    effectValues_.set(effectName, PropertyList(PlistDictionary()));
}

void BaseState::setAllEffectValues(const PlistDictionary& values) {
    effectValues_ = PlistDictionary();
    for (const auto& [name, perEffect] : values) {
        // Entries that are not dictionaries are dropped, which keeps every value taken over here
        // readable per attribute.
        if (perEffect.dictionaryValue()) effectValues_.set(name, perEffect);
    }
}

void BaseState::storeEffectValue(const std::string& effectName, const std::string& attribute,
                                 const PropertyList& value) {
    PlistDictionary values;
    // The stored dictionary is reachable just as const, so it is copied, changed and put back; the
    // effect's other attributes survive.
    if (const PlistDictionary* existing = effectValuesForEffectNamed(effectName)) values = *existing;
    values.set(attribute, value);
    effectValues_.set(effectName, PropertyList(std::move(values)));
}

std::optional<PropertyList> BaseState::objectForEffectName(const std::string& effectName,
                                                           const std::string& attribute) const {
    if (const PlistDictionary* values = effectValuesForEffectNamed(effectName)) {
        if (const PropertyList* value = values->find(attribute)) return *value;
    }
    if (object_ && object_->isAnimationEnabled()) {
        StateList list = object_->states();
        auto self = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.get() == this; });
        // The first keyframe has already searched its own values, so it skips this step. A
        // keyframe that is not in the list, such as a fresh copy, has no position and goes
        // straight to the filter default.
        if (self != list.end() && self != list.begin()) {
            if (const PlistDictionary* values = list.front()->effectValuesForEffectNamed(effectName)) {
                if (const PropertyList* value = values->find(attribute)) return *value;
            }
        }
    }
    return defaultObjectValueForEffectNamed(effectName, attribute);
}

float BaseState::floatForEffectName(const std::string& effectName, const std::string& attribute) const {
    std::optional<PropertyList> value = objectForEffectName(effectName, attribute);
    // A missing or non-numeric value reads as 0, so the result alone cannot tell an absent value
    // from a stored zero.
    return value ? static_cast<float>(value->numberValue().value_or(0)) : 0.0f;
}

RGBAColor BaseState::colorForEffectName(const std::string& effectName, const std::string& attribute) const {
    std::optional<PropertyList> value = objectForEffectName(effectName, attribute);
    if (value && value->stringValue()) {
        if (auto color = effectColorFromText(*value->stringValue())) return *color;
    }
    // Reached when there is no text or it cannot be read as a colour; the filter default is then
    // tried, and after that a default-constructed colour.
    return defaultColorValueForEffectNamed(effectName, attribute);
}

std::optional<PropertyList> BaseState::defaultObjectValueForEffectNamed(const std::string& effectName,
                                                                        const std::string& attribute) {
    const FilterAttributeDescription* description = filterAttributeDescription(effectName, attribute);
    // A described attribute without a default is treated like an unknown one.
    if (!description || description->defaultValue.isNone()) return std::nullopt;
    return description->defaultValue;
}

float BaseState::defaultFloatValueForEffectNamed(const std::string& effectName,
                                                 const std::string& attribute) {
    std::optional<PropertyList> value = defaultObjectValueForEffectNamed(effectName, attribute);
    return value ? static_cast<float>(value->numberValue().value_or(0)) : 0.0f;
}

RGBAColor BaseState::defaultColorValueForEffectNamed(const std::string& effectName,
                                                     const std::string& attribute) {
    std::optional<PropertyList> value = defaultObjectValueForEffectNamed(effectName, attribute);
    if (value && value->stringValue()) {
        if (auto color = effectColorFromText(*value->stringValue())) return *color;
    }
    return RGBAColor{};
}

// The order matters: the old value is read and registered before the write replaces it. An absent
// value is remembered as nullopt, and passing that back later takes the removal branch.
void BaseState::replaceEffectValue(const std::string& effectName, const std::string& attribute,
                                   const std::optional<PropertyList>& value) {
    std::optional<PropertyList> previous;
    if (const PlistDictionary* values = effectValuesForEffectNamed(effectName)) {
        if (const PropertyList* old = values->find(attribute)) previous = *old;
    }
    if (CompositionUndoManager* manager = acceptsUndoRegistration() ? undoManager() : nullptr) {
        // The undo action holds a shared reference, so the keyframe outlives its removal from the
        // list for as long as the action exists. This needs a keyframe that is itself owned by a
        // shared_ptr.
        auto self = std::static_pointer_cast<BaseState>(shared_from_this());
        manager->registerUndo(this, [self, previous, effectName, attribute] {
            // Undo runs through this same function and so registers the opposite step, which
            // provides redo. After a change from 0.25 to 0.75, undo stores 0.25 and registers
            // 0.75.
            self->replaceEffectValue(effectName, attribute, previous);
            if (self->object_) self->object_->updateAfterUndo();
        });
    }
    if (value) {
        storeEffectValue(effectName, attribute, *value);
    } else if (const PlistDictionary* values = effectValuesForEffectNamed(effectName)) {
        // Only the attribute goes; the dictionary stays even when it becomes empty, so later float
        // and colour writes are still accepted.
        PlistDictionary changed = *values;
        changed.remove(attribute);
        effectValues_.set(effectName, PropertyList(std::move(changed)));
    }
}

void BaseState::setFloatForEffectNamed(float value, const std::string& effectName,
                                       const std::string& attribute) {
    if (!effectValuesForEffectNamed(effectName)) return;
    replaceEffectValue(effectName, attribute, PropertyList(static_cast<double>(value)));
}

// Differs from the plain setter by refreshing the owner afterwards, which happens even when the
// effect has no dictionary and nothing was stored.
void BaseState::undoSetFloatForEffectNamed(float value, const std::string& effectName,
                                           const std::string& attribute) {
    setFloatForEffectNamed(value, effectName, attribute);
    if (object_) object_->updateAfterUndo();
}

void BaseState::setColorForEffectNamed(const RGBAColor& color, const std::string& effectName,
                                       const std::string& attribute) {
    if (!effectValuesForEffectNamed(effectName)) return;
    replaceEffectValue(effectName, attribute, PropertyList(effectColorText(color)));
}

bool BaseState::hasMaskForEffectNamed(const std::string& effectName) const {
    bool valid = false;
    const Rect mask = maskForEffectNamed(effectName, &valid);
    // A stored mask that covers the full unit square counts as none, so the valid flag is not
    // enough by itself. The comparison is exact.
    return valid &&
           !(mask.origin.x == 0 && mask.origin.y == 0 && mask.size.width == 1 && mask.size.height == 1);
}

// The flag tells that mask text is stored, not that it parsed well. Without it, a stored full mask
// and the fallback look the same.
Rect BaseState::maskForEffectNamed(const std::string& effectName, bool* isValid) const {
    if (const PlistDictionary* values = effectValuesForEffectNamed(effectName)) {
        if (const PropertyList* text = values->find(effectMaskAttribute); text && text->stringValue()) {
            if (isValid) *isValid = true;
            return rectFromString(*text->stringValue());
        }
    }
    if (isValid) *isValid = false;
    return noMask;
}

void BaseState::setMaskForEffectNamed(const Rect& requested, const std::string& effectName) {
    // A negative origin is moved to 0 without shrinking the size: x -0.2 with width 0.5 becomes x
    // 0 with width 0.5. Overflow on the far side is cut instead, so x 0.7 with width 0.5 keeps
    // about 0.3. An origin beyond 1 makes the side negative, and the size test below then refuses
    // it.
    double x = std::max(requested.origin.x, 0.0), y = std::max(requested.origin.y, 0.0);
    double w = requested.size.width, h = requested.size.height;
    if (x + w > 1) w += static_cast<float>(1 - (x + w));
    if (y + h > 1) h += static_cast<float>(1 - (y + h));
    if (w < 0.05 || h < 0.05) return;
    undoSetMaskForEffectNamed(Rect(x, y, w, h), effectName);
}

// Stores the rectangle as given, with no clamping. It also works for an effect without a
// dictionary, since storing a value creates one, unlike the float and colour setters.
void BaseState::undoSetMaskForEffectNamed(const Rect& mask, const std::string& effectName) {
    replaceEffectValue(effectName, effectMaskAttribute, PropertyList(stringFromRect(mask)));
    if (object_) object_->invalidate();
}

Point BaseState::centerForEffectNamed(const std::string& effectName) const {
    if (const PlistDictionary* values = effectValuesForEffectNamed(effectName)) {
        if (const PropertyList* text = values->find(effectCenterAttribute); text && text->stringValue())
            return pointFromString(*text->stringValue());
    }
    // With no stored centre the effect sits in the middle of the unit square.
    return Point{0.5, 0.5};
}

// Takes the point unclamped, so it may lie outside the unit square, and asks the owner to redraw.
// Undo restores an earlier absence, which brings the middle back.
void BaseState::setCenterForEffectNamed(Point center, const std::string& effectName) {
    replaceEffectValue(effectName, effectCenterAttribute, PropertyList(stringFromPoint(center)));
    if (object_) object_->invalidate();
}

} // namespace vtl
