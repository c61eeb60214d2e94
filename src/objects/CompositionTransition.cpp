// CompositionTransition: the two objects and their links, the times kept in step with them, the
// type with its filters and the stored parameter values, undo, copying, archiving and removal.

#include "objects/CompositionTransition.h"

#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "objects/TransitionValues.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/imaging/CIFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace vtl {

namespace {

using Transition = CompositionTransition;

// Joins two objects of a composition by a transition and keeps both sides of that link, the times
// and the filter settings in step. Setting either object writes the link back into it and then
// runs setupTimes, which derives the times from the overlap of the two. The type picks a row of a
// fixed table, from which the inspected filter is built together with the stored values. Those
// values sit in two maps behind valuesMutex_, and their undo steps run back through the same store
// and restore methods. After decoding, repairLinksAfterDecoding has to run before the links can be
// relied on.
constexpr const char* generalPane = "TransitionProperties.nib";
constexpr const char* colorKey = "transitionColor";
constexpr double blurDissolvePresetRadius = 20;

// Gives null both for an empty pointer and for an object of another kind, so callers need a single
// test. The result does not own the object.
CompositionRectangularObject* rectangular(const std::shared_ptr<CompositionBaseObject>& object) {
    return dynamic_cast<CompositionRectangularObject*>(object.get());
}

// An object a transition may join: one with a frame on the canvas that is no transition.
bool canBeJoined(const std::shared_ptr<CompositionBaseObject>& object) {
    return object && rectangular(object) && !object->isTransition();
}

// A key that is absent and a stored nil both end as null, which leaves that side of the transition
// empty until the links are repaired.
std::shared_ptr<CompositionBaseObject> decodeJoinedObject(KeyedUnarchiver& coder, std::string_view key) {
    if (!coder.containsValueForKey(key)) return nullptr;
    ArchivedValue value = coder.decodeObjectForKey(key);
    return value.isNil() ? nullptr : value.objectAs<CompositionBaseObject>();
}

// An absent key, or a value that does not convert to a dictionary, gives an empty map, so the
// decoding loops simply run zero times.
PlistDictionary decodeValues(KeyedUnarchiver& coder, std::string_view key) {
    PlistDictionary values;
    if (std::optional<ArchivedDictionary> archived = coder.decodeDictionaryForKey(key)) {
        PropertyList converted = ArchivedValue(*archived).toPropertyList();
        if (const PlistDictionary* dictionary = converted.dictionaryValue()) values = *dictionary;
    }
    return values;
}

} // namespace

const TransitionTypeDescription* Transition::descriptionOfType(int32_t type) {
    // The position in this list is the type number, which is also what archives store, so rows
    // must keep their places and new ones go at the end. Rows 0 and 6 share the main filter; row 6
    // adds a blur as the second filter.
    static const std::vector<TransitionTypeDescription> types = {
        {"CIDissolveTransition", "", {generalPane}},
        {"CICopyMachineTransition", "", {generalPane, "CopyMachineTransition.nib"}},
        {"CIPageCurlTransition", "CIColorControls", {generalPane, "CurlTransition.nib"}},
        {"CIRippleTransition", "", {generalPane, "RippleTransition.nib"}},
        {"ColorTransition", "", {generalPane, "ColorTransitionSettings.nib"}},
        {"CIBarsSwipeTransition", "", {generalPane, "BarSwipeTransition.nib"}},
        {"CIDissolveTransition", "CIGaussianBlur", {generalPane, "BlurDissolveTransition.nib"}},
        {"CIPageCurlWithShadowTransition", "CIColorControls", {generalPane, "CurlWithShadowTransition.nib"}},
    };
    // With eight rows, 0 to 7 are accepted, while -1 and 8 give null. Callers treat null as a
    // transition that has no filter.
    if (type < 0 || type >= static_cast<int32_t>(types.size())) return nullptr;
    return &types[static_cast<std::size_t>(type)];
}

const ModelKeyTable<CompositionTransition>& Transition::keyValueTable() {
    // The stored filter values are not listed here because they register their undo steps
    // themselves, in storeFilterValue and storeHelperValue.
    static const auto table =
        ModelKeyTable<Transition>()
            .undoable("transitionStartTime", &Transition::transitionStartTime,
                      &Transition::setTransitionStartTime)
            .undoable("transitionEndTime", &Transition::transitionEndTime, &Transition::setTransitionEndTime)
            .undoable("fromObject", &Transition::fromObject, &Transition::setFromObject)
            .undoable("toObject", &Transition::toObject, &Transition::setToObject)
            .undoable("transitionType", &Transition::transitionType, &Transition::setTransitionType);
    return table;
}

Transition::CompositionTransition(CompositionObjectsContainer* container)
    : ModelKeyCoding(container) {}

Transition::CompositionTransition(CompositionObjectsContainer* container,
                                  std::shared_ptr<CompositionBaseState> baseState)
    : ModelKeyCoding(container, std::move(baseState)) {}

Transition::~CompositionTransition() = default;

void Transition::didConstruct() {
    CompositionRectangularObject::didConstruct();
    // Builds the property names and the inspected filter for the initial type. Silent keeps this
    // from announcing a change or registering an undo step.
    applyType(transitionType(), Registration::Silent);
}

std::shared_ptr<CompositionTransition>
Transition::transitionWithObjects(const std::shared_ptr<CompositionBaseObject>& from,
                                  const std::shared_ptr<CompositionBaseObject>& to,
                                  CompositionObjectsContainer* container) {
    auto transition = makeModelObject<CompositionTransition>(container);
    // The first setter finds no to-object and leaves the times alone; the second one completes the
    // pair and derives them. An object that a setter refuses leaves its side empty, and the
    // transition is returned all the same.
    transition->setFromObject(from);
    transition->setToObject(to);
    return transition;
}

CompositionRectangularObject* Transition::from() const {
    // The local shared pointer ends with this method, so the raw pointer is good only while
    // something else keeps the object alive.
    auto object = fromObject();
    return rectangular(object);
}

CompositionRectangularObject* Transition::to() const {
    auto object = toObject();
    return rectangular(object);
}

// --- The two objects

void Transition::setObjectLink(const std::shared_ptr<CompositionBaseObject>& object, bool outgoing) {
    CompositionRectangularObject* joined = rectangular(object);
    if (!joined) return;
    auto self = std::static_pointer_cast<CompositionBaseObject>(shared_from_this());
    // The from-object reaches this transition through its toTransition, the to-object through its
    // fromTransition. A link that is already right is not set again.
    if (outgoing) {
        if (joined->toTransition() != self) joined->setToTransition(self);
    } else if (joined->fromTransition() != self) {
        joined->setFromTransition(self);
    }
}

void Transition::setFromObject(const std::shared_ptr<CompositionBaseObject>& object) {
    // Null passes this test and empties the side. That does not clear the link held by the former
    // object; invalidateTransitionAndRemoveFromObjects does so before it calls here.
    if (object && (!canBeJoined(object) || object == toObject())) {
        logMessage("Refused a from-object that a transition cannot join.");
        return;
    }
    // Asked before willChangeValueForKey, so a refused change is not announced and leaves links
    // and times as they were.
    if (refusesChanges("fromObject")) return;
    willChangeValueForKey("fromObject");
    fromObject_ = object;
    didChangeValueForKey("fromObject");
    setObjectLink(object, true);
    setupTimes();
}

void Transition::setToObject(const std::shared_ptr<CompositionBaseObject>& object) {
    // The mirror of the test in setFromObject: together they keep one object from standing on both
    // sides.
    if (object && (!canBeJoined(object) || object == fromObject())) {
        logMessage("Refused a to-object that a transition cannot join.");
        return;
    }
    if (refusesChanges("toObject")) return;
    willChangeValueForKey("toObject");
    toObject_ = object;
    didChangeValueForKey("toObject");
    setObjectLink(object, false);
    setupTimes();
}

// A link of the current object that leads to another transition belongs to that transition and
// is left alone.
void Transition::changeFromObjectTo(const std::shared_ptr<CompositionBaseObject>& object) {
    CompositionRectangularObject* current = from();
    // As long as the present from-object still points back here, the call does nothing. Its
    // toTransition has to be cleared or redirected before another object can take the place.
    if (current && current->toTransition().get() == this) return;
    setFromObject(object);
}

void Transition::changeToObjectTo(const std::shared_ptr<CompositionBaseObject>& object) {
    CompositionRectangularObject* current = to();
    // The same condition for the other side, read from the to-object's fromTransition.
    if (current && current->fromTransition().get() == this) return;
    setToObject(object);
}

// --- Times

double Transition::transitionStartTimeInGlobalTime() const {
    const CompositionRectangularObject* object = from();
    // The stored start counts from the beginning of the from-object: an object starting at 10 with
    // a stored 3 gives 13. Without an object the two terms cancel out and startTime() remains.
    return (object ? object->snapStartTime() : startTime() - transitionStartTime_) + transitionStartTime_;
}

double Transition::transitionEndTimeInGlobalTime() const {
    const CompositionRectangularObject* object = to();
    // The stored end counts from the beginning of the to-object, not from that of the transition:
    // an object starting at 13 with a stored 2 gives 15.
    return (object ? object->snapStartTime() : startTime()) + transitionEndTime_;
}

double Transition::latestGlobalStartTime() const {
    const CompositionRectangularObject* object = from();
    // The transition cannot start later than the moment the from-object ends, as there would be
    // nothing left to leave.
    return object ? object->snapEndTime() : endTime();
}

double Transition::earliestGlobalEndTime() const {
    const CompositionRectangularObject* object = to();
    return object ? object->snapStartTime() : startTime();
}

void Transition::setTransitionStartTime(double seconds) {
    // A NaN or an infinity would spread into the global times and the progress, so the old value
    // stays.
    if (!std::isfinite(seconds)) {
        logMessage("Refused a transition start that is not a finite number.");
        return;
    }
    setObservedValue("transitionStartTime", transitionStartTime_, seconds);
    invalidate();
}

void Transition::setTransitionEndTime(double seconds) {
    if (!std::isfinite(seconds)) {
        logMessage("Refused a transition end that is not a finite number.");
        return;
    }
    setObservedValue("transitionEndTime", transitionEndTime_, seconds);
    invalidate();
}

void Transition::setTransitionStartTimeInGlobalTime(double compositionTime) {
    const CompositionRectangularObject* object = from();
    // The start may move between startTime() and the current end of the transition, both included.
    // A time outside is ignored, not clamped, and so is a call without a from-object.
    if (!object || !(startTime() <= compositionTime && compositionTime <= transitionEndTimeInGlobalTime()))
        return;
    setTransitionStartTime(compositionTime - object->snapStartTime());
}

void Transition::setTransitionEndTimeInGlobalTime(double compositionTime) {
    const CompositionRectangularObject* object = to();
    // The end may move between the current start of the transition and endTime(), both included;
    // other times are ignored.
    if (!object || !(transitionStartTimeInGlobalTime() <= compositionTime && compositionTime <= endTime()))
        return;
    setTransitionEndTime(compositionTime - object->snapStartTime());
}

// Corrects the caller's two numbers in place and leaves the transition itself unchanged. Both are
// relative times, start in the from-object and end in the to-object; if either object is missing
// they come back as given.
void Transition::validateTransitionStartEnd(double& start, double& end) const {
    const CompositionRectangularObject* f = from();
    const CompositionRectangularObject* t = to();
    if (!f || !t) return;
    // This has to come before the clamp, which would hand a NaN through.
    if (!std::isfinite(start)) start = 0;
    if (!std::isfinite(end)) end = 0;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    start = std::clamp(start, 0.0, std::max(0.0, f->snapDuration()));
    end = std::clamp(end, 0.0, std::max(0.0, t->snapDuration()));
    // Converts the start into the clock of the to-object so that the end cannot precede it. With
    // objects starting at 0 and 8, a start of 9 needs an end of at least 0 + 9 - 8 = 1. This comes
    // after the clamp and so has the last word.
    const double earliestEnd = f->snapStartTime() + start - t->snapStartTime();
    if (end < earliestEnd) end = earliestEnd;
}

// Derives the times from the overlap of the objects. With a from-object from 0 to 10 and a
// to-object from 8 to 20, the transition spans 8 to 10, its relative start is 8 - 0 = 8 and its
// relative end 10 - 8 = 2. Does nothing until both objects are set.
void Transition::setupTimes() {
    const CompositionRectangularObject* f = from();
    const CompositionRectangularObject* t = to();
    if (!f || !t) return;
    const double end = f->snapEndTime();
    const double start = t->snapStartTime();
    const double overlap = end - start;
    // The tolerance keeps rounding differences from being announced as changes.
    if (std::abs(startTime_ - start) > timeToleranceSeconds) setObservedValue("startTime", startTime_, start);
    if (std::abs(endTime_ - end) > timeToleranceSeconds) setObservedValue("endTime", endTime_, end);
    // While undo or redo replays a step, the relative times come back through steps of their own;
    // deriving them here would overwrite what the user had set.
    if (CompositionUndoManager* manager = undoManager();
        manager && (manager->isUndoing() || manager->isRedoing()))
        return;
    const double relativeStart = start - f->snapStartTime();
    // Goes through the setters, so the change is observed and invalidates the transition.
    if (std::abs(transitionStartTime_ - relativeStart) > timeToleranceSeconds)
        setTransitionStartTime(relativeStart);
    if (std::abs(transitionEndTime_ - overlap) > timeToleranceSeconds) setTransitionEndTime(overlap);
}

// Maps the time to 0 to 1 and holds the ends: a transition starting at 8 with a duration of 2
// gives 0.5 at 9, 0 before 8 and 1 after 10.
double Transition::progressAtTime(double compositionTime) const {
    const double duration = transitionDuration();
    // A transition without length has already happened.
    if (!(duration > 0)) return 1;
    const double progress = (compositionTime - transitionStartTimeInGlobalTime()) / duration;
    // Infinity divided by infinity gives NaN, which the clamp would let through, so it counts as
    // finished.
    if (std::isnan(progress)) return 1;
    return std::clamp(progress, 0.0, 1.0);
}

bool Transition::needsToDrawAtTime(double compositionTime) const {
    // Both ends are included, so the transition still draws at the exact moment it ends.
    return transitionStartTimeInGlobalTime() <= compositionTime &&
           compositionTime <= transitionEndTimeInGlobalTime();
}

// A transition covers the whole canvas at whatever time is asked, since it mixes two pictures that
// may lie anywhere on it.
Rect Transition::rectForTime(double) const {
    const Size canvas = originalSize();
    return Rect(0, 0, canvas.width, canvas.height);
}

Size Transition::originalSize() const {
    const CompositionObjectsContainer* container = compositionObjectsContainer();
    // Without a container there is no canvas to ask, and a fixed size of 1280 by 720 stands in.
    return container ? container->canvasSize() : Size{1280, 720};
}

// --- Type and values

void Transition::setTransitionType(int32_t type) {
    // The refusal is tested here and not in applyType, so construction, copying and decoding can
    // set the type without being turned away.
    if (refusesChanges("transitionType")) return;
    applyType(type, Registration::Undoable);
}

void Transition::applyType(int32_t type, Registration registration) {
    if (registration == Registration::Undoable) willChangeValueForKey("transitionType");
    // The number is stored even if no row of the table matches. Such a transition keeps its type
    // but gets the general pane alone and no filter.
    transitionType_.store(type);
    if (registration == Registration::Undoable) didChangeValueForKey("transitionType");
    const TransitionTypeDescription* description = descriptionOfType(type);
    if (!description) logMessage("A transition of unknown type " + std::to_string(type) + " draws nothing.");
    if (registration == Registration::Undoable) {
        setPropertyNames(description ? description->propertyNames : std::vector<std::string>{generalPane});
    } else {
        propertyNames_ = description ? description->propertyNames : std::vector<std::string>{generalPane};
    }
    // Must follow the store above, because the rebuild reads the type back through
    // transitionType().
    rebuildInspectedFilter();
    // Choosing this type replaces a stored radius with the preset of 20. Code that brings its own
    // radius has to store it after the type is set.
    if (type == static_cast<int32_t>(TransitionType::BlurDissolve))
        storeHelperValue(PropertyList(blurDissolvePresetRadius), "inputRadius", registration);
    // Names the base class on purpose: the override in this class would also post the notification
    // about changed times, which a change of type does not touch.
    if (registration == Registration::Undoable) CompositionRectangularObject::invalidate();
}

// The colour of colour transitions is one for the whole program: only setting the value changes
// it, never rebuilding a filter.
void Transition::rebuildInspectedFilter() {
    // Dropped first, so that an unknown type does not keep the filter of the type before it.
    inspectedFilter_.reset();
    const TransitionTypeDescription* description = descriptionOfType(transitionType());
    if (!description) return;
    inspectedFilter_ = detail::makeTransitionFilter(*description, transitionType(), filterValues(),
                                                    detail::ColourHandling::Skip);
}

PropertyList Transition::filterValueForKey(const std::string& key) const {
    // Reads from the built filter, so inputs that were not stored show the filter's own values. An
    // unknown input or a missing filter gives an empty value.
    if (!inspectedFilter_ || !inspectedFilter_->hasInput(key)) return {};
    return detail::storedFormOfFilterValue(inspectedFilter_->value(key));
}

PropertyList Transition::helperFilterValueForKey(const std::string& key) const {
    MutexLock lock(valuesMutex_);
    const PropertyList* value = helperFilterValues_.find(key);
    // The pointer from find leads into the guarded map, so the value is copied before the lock
    // ends.
    return value ? *value : PropertyList();
}

PlistDictionary Transition::filterValues() const {
    MutexLock lock(valuesMutex_);
    // Returns a copy made under the lock, so callers can walk it while another thread stores a
    // value.
    return filterValues_;
}

PlistDictionary Transition::helperFilterValues() const {
    MutexLock lock(valuesMutex_);
    return helperFilterValues_;
}

void Transition::setFilterValue(const PropertyList& value, const std::string& key) {
    storeFilterValue(value, key, Registration::Undoable);
}

void Transition::setHelperFilterValue(const PropertyList& value, const std::string& key) {
    storeHelperValue(value, key, Registration::Undoable);
}

void Transition::storeFilterValue(const PropertyList& value, const std::string& key,
                                  Registration registration) {
    // Both refusals come before the map is touched, so a rejected value leaves map, undo stack and
    // filter as they were.
    if (!detail::isStorableTransitionValue(value)) {
        logMessage("Refused the transition value " + key + ": it is not a finite number, colour or vector.");
        return;
    }
    // The kind can be checked only for an input the current filter has. A key unknown to it, or
    // set while there is no filter, is stored unchecked.
    if (inspectedFilter_ && inspectedFilter_->hasInput(key) &&
        !detail::filterValueFromStoredForm(value, *inspectedFilter_->attributes().input(key))) {
        logMessage("Refused the transition value " + key + ": it is not of the kind the filter takes.");
        return;
    }
    // Empty means that the key was absent, which differs from a stored empty value: undo then
    // removes the key.
    std::optional<PropertyList> previous;
    {
        MutexLock lock(valuesMutex_);
        if (const PropertyList* stored = filterValues_.find(key)) previous = *stored;
        filterValues_.set(key, value);
    }
    if (registration == Registration::Undoable) {
        if (CompositionUndoManager* manager = registersUndoForChanges() ? undoManager() : nullptr) {
            // The undo step holds a weak pointer, so it does not keep the transition alive and
            // does nothing once the transition is gone.
            std::weak_ptr<CompositionUndoObject> weakSelf = weak_from_this();
            manager->registerUndo(this, [weakSelf, key, previous] {
                if (auto self = std::dynamic_pointer_cast<Transition>(weakSelf.lock()))
                    self->restoreFilterValue(key, previous ? &*previous : nullptr);
            });
        }
    }
    // The rebuild takes valuesMutex_ itself through filterValues(), which is why the lock has its
    // own scope above.
    rebuildInspectedFilter();
    // The rebuild leaves the colour out, so it is set here by hand. This also happens for silent
    // stores, that is, while a document is decoded.
    if (key == colorKey && inspectedFilter_ && inspectedFilter_->hasInput(key)) {
        if (auto colour =
                detail::filterValueFromStoredForm(value, *inspectedFilter_->attributes().input(key)))
            inspectedFilter_->setValue(key, *colour);
    }
    if (registration == Registration::Undoable) CompositionRectangularObject::invalidate();
}

// Undo puts back exactly what was stored, absence included.
void Transition::restoreFilterValue(const std::string& key, const PropertyList* previous) {
    if (previous) {
        // Storing as undoable registers the opposite step, and this is what makes redo work after
        // an undo.
        storeFilterValue(*previous, key, Registration::Undoable);
        return;
    }
    std::optional<PropertyList> removed;
    {
        MutexLock lock(valuesMutex_);
        if (const PropertyList* stored = filterValues_.find(key)) removed = *stored;
        filterValues_.remove(key);
    }
    // If nothing was stored there is nothing to bring back, and no step is registered.
    if (removed) {
        if (CompositionUndoManager* manager = registersUndoForChanges() ? undoManager() : nullptr) {
            std::weak_ptr<CompositionUndoObject> weakSelf = weak_from_this();
            manager->registerUndo(this, [weakSelf, key, removed] {
                // The value is passed by pointer to the copy inside the step, which lives as long
                // as the step does.
                if (auto self = std::dynamic_pointer_cast<Transition>(weakSelf.lock()))
                    self->restoreFilterValue(key, &*removed);
            });
        }
    }
    rebuildInspectedFilter();
    CompositionRectangularObject::invalidate();
}

void Transition::storeHelperValue(const PropertyList& value, const std::string& key,
                                  Registration registration) {
    // Helper values get this general check but not the check of kind, because inspectedFilter_ is
    // the filter that filterValues_ belongs to.
    if (!detail::isStorableTransitionValue(value)) {
        logMessage("Refused the transition helper value " + key +
                   ": it is not a finite number, colour or vector.");
        return;
    }
    std::optional<PropertyList> previous;
    {
        MutexLock lock(valuesMutex_);
        if (const PropertyList* stored = helperFilterValues_.find(key)) previous = *stored;
        helperFilterValues_.set(key, value);
    }
    // A silent store ends here with no undo step and no redraw. No filter is rebuilt in either
    // case, since the inspected filter is made without the helper values.
    if (registration == Registration::Undoable) {
        if (CompositionUndoManager* manager = registersUndoForChanges() ? undoManager() : nullptr) {
            std::weak_ptr<CompositionUndoObject> weakSelf = weak_from_this();
            manager->registerUndo(this, [weakSelf, key, previous] {
                if (auto self = std::dynamic_pointer_cast<Transition>(weakSelf.lock()))
                    self->restoreHelperValue(key, previous ? &*previous : nullptr);
            });
        }
        CompositionRectangularObject::invalidate();
    }
}

void Transition::restoreHelperValue(const std::string& key, const PropertyList* previous) {
    if (previous) {
        // As with the filter values, the undoable store supplies the step for redo.
        storeHelperValue(*previous, key, Registration::Undoable);
        return;
    }
    std::optional<PropertyList> removed;
    {
        MutexLock lock(valuesMutex_);
        if (const PropertyList* stored = helperFilterValues_.find(key)) removed = *stored;
        helperFilterValues_.remove(key);
    }
    if (removed) {
        if (CompositionUndoManager* manager = registersUndoForChanges() ? undoManager() : nullptr) {
            std::weak_ptr<CompositionUndoObject> weakSelf = weak_from_this();
            manager->registerUndo(this, [weakSelf, key, removed] {
                if (auto self = std::dynamic_pointer_cast<Transition>(weakSelf.lock()))
                    self->restoreHelperValue(key, &*removed);
            });
        }
    }
    CompositionRectangularObject::invalidate();
}

// Holds the look alone: type and both maps, but neither times nor objects, so it can be applied to
// a transition elsewhere.
PlistDictionary Transition::serializedSettings() const {
    PlistDictionary settings;
    settings.set("transitionType", PropertyList(static_cast<std::int64_t>(transitionType())));
    settings.set("filterValues", PropertyList(filterValues()));
    settings.set("helperFilterValues", PropertyList(helperFilterValues()));
    return settings;
}

void Transition::configureFromSerializedSettings(const PlistDictionary& settings) {
    const PropertyList* type = settings.find("transitionType");
    const std::optional<double> number = type ? type->numberValue() : std::nullopt;
    // The number must be whole and fit into 32 bits before the cast: 2.5, NaN and 3000000000 are
    // refused. A whole number without a table row, such as 99, passes and is reported by
    // applyType.
    if (number && std::isfinite(*number) && *number == std::trunc(*number) && *number >= INT32_MIN &&
        *number <= INT32_MAX) {
        setTransitionType(static_cast<int32_t>(*number));
    } else {
        logMessage("Pasted transition settings name no type; the type stays.");
    }
    // Keys found in the settings replace stored ones, and other stored keys stay. An absent map is
    // skipped.
    auto apply = [&](const char* mapKey, void (Transition::*set)(const PropertyList&, const std::string&)) {
        const PropertyList* map = settings.find(mapKey);
        const PlistDictionary* values = map ? map->dictionaryValue() : nullptr;
        if (!values) return;
        for (const auto& [key, value] : *values)
            (this->*set)(value, key);
    };
    // Runs after the type is set, because values are checked against the inputs of the new filter
    // and the blur preset would otherwise overwrite a pasted radius.
    apply("filterValues", &Transition::setFilterValue);
    apply("helperFilterValues", &Transition::setHelperFilterValue);
}

// --- Answers of the kind

std::vector<std::string> Transition::undoKeyPaths() const {
    std::vector<std::string> keys = ModelKeyCoding::undoKeyPaths();
    // These two are derived from the objects in setupTimes, so an undo step of their own would
    // compete with that calculation.
    std::erase_if(keys, [](const std::string& key) { return key == "startTime" || key == "endTime"; });
    return keys;
}

std::vector<std::string> Transition::additionalInvalidateKeys() const {
    std::vector<std::string> keys = CompositionRectangularObject::additionalInvalidateKeys();
    // The relative times decide when and how far the transition draws, so a change to them has to
    // invalidate as well.
    keys.push_back("transitionStartTime");
    keys.push_back("transitionEndTime");
    return keys;
}

std::string Transition::description() const {
    std::string text = CompositionRectangularObject::description();
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "\n transitions from: %p",
                  static_cast<const void*>(fromObject().get()));
    text += buffer;
    std::snprintf(buffer, sizeof buffer, "\n transitions to:   %p",
                  static_cast<const void*>(toObject().get()));
    text += buffer;
    return text;
}

// --- Removal and lifecycle

void Transition::invalidate() {
    // The notification about times is held back while changes are not announced or undo is
    // disabled; the invalidation below happens regardless.
    if (postsChangeNotifications() && !undoDisabled()) {
        NotificationUserInfo info;
        // The lock fails if no shared pointer owns the object any more, and the notification then
        // goes out without this entry.
        if (auto self = weak_from_this().lock())
            info[compositionChangedObjectKey] =
                std::static_pointer_cast<CompositionBaseObject>(std::static_pointer_cast<Transition>(self));
        NotificationCenter::defaultCenter().post(objectTransitionTimesChangedNotification, this,
                                                 std::move(info));
    }
    CompositionRectangularObject::invalidate();
}

void Transition::remove() {
    // The container may hold the last reference.
    auto keepAlive = shared_from_this();
    // Track and container are left independently, as either may be absent.
    if (const auto& track = containerTrack()) track->removeClip(this);
    if (CompositionObjectsContainer* container = compositionObjectsContainer()) container->removeObject(this);
}

bool Transition::objectsAreApart() const {
    const CompositionRectangularObject* f = from();
    const CompositionRectangularObject* t = to();
    // Strictly less: objects that touch, one ending at 10 and the other starting at 10, are not
    // apart. With a missing object the answer is no, so such a transition is not removed on this
    // ground.
    return f && t && f->snapEndTime() < t->snapStartTime();
}

void Transition::removeIfNecessary() {
    if (objectsAreApart()) remove();
}

void Transition::removeLaterIfApart() {
    // The pending flag folds repeated calls into one queued removal, for example while an object
    // is being dragged.
    if (removalPending_ || invalidated_ || !objectsAreApart()) return;
    // During undo or redo the objects may stand apart for a moment until the remaining steps have
    // run.
    if (CompositionUndoManager* manager = undoManager();
        manager && (manager->isUndoing() || manager->isRedoing()))
        return;
    removalPending_ = true;
    std::weak_ptr<CompositionUndoObject> weakSelf = weak_from_this();
    DispatchQueue::mainQueue()->async([weakSelf] {
        auto self = std::dynamic_pointer_cast<Transition>(weakSelf.lock());
        if (!self) return;
        // Cleared before the tests below, so that an early return does not block later requests.
        self->removalPending_ = false;
        const CompositionObjectsContainer* container = self->compositionObjectsContainer();
        // Between queueing and running, the transition may have been deleted or taken out of its
        // container. removeIfNecessary then tests the distance again, as the objects may have
        // moved back together.
        if (self->invalidated_ || !container || !container->containsObject(self.get())) return;
        self->removeIfNecessary();
    });
}

void Transition::invalidateTransitionAndRemoveFromObjects() {
    // The objects' links are cleared first, while to() and from() still find them. A link that
    // already leads to another transition is kept.
    if (CompositionRectangularObject* t = to(); t && t->fromTransition().get() == this)
        t->setFromTransition(nullptr);
    if (CompositionRectangularObject* f = from(); f && f->toTransition().get() == this)
        f->setToTransition(nullptr);
    setFromObject(nullptr);
    setToObject(nullptr);
}

void Transition::prepareForDeletion() {
    if (invalidated_) return;
    // Set before the links are cut, so that a repeated call returns at once and removeLaterIfApart
    // queues nothing meanwhile.
    invalidated_ = true;
    invalidateTransitionAndRemoveFromObjects();
    CompositionRectangularObject::prepareForDeletion();
}

void Transition::awakeAfterUndelete() {
    // Without this reset a second deletion would return early and leave the links in place.
    invalidated_ = false;
    CompositionRectangularObject::awakeAfterUndelete();
}

void Transition::tearDown() {
    // Drops the references directly, without the setters, so nothing is announced, no undo step
    // arises and the objects' own links are not touched.
    fromObject_.reset();
    toObject_.reset();
    CompositionRectangularObject::tearDown();
}

void Transition::clearLinksToThis() {
    for (const auto& object : {fromObject(), toObject()}) {
        CompositionRectangularObject* joined = rectangular(object);
        if (!joined) continue;
        // Both directions are tested on both objects, since a damaged document may hold a link on
        // the wrong side.
        if (joined->toTransition().get() == this) joined->setToTransition(nullptr);
        if (joined->fromTransition().get() == this) joined->setFromTransition(nullptr);
    }
}

// Returns false if the transition has to be dropped, in which case it has let go of both objects.
// The list holds the objects of the composition and decides which ones count as belonging to it.
bool Transition::repairLinksAfterDecoding(
    const std::vector<std::shared_ptr<CompositionBaseObject>>& objects) {
    auto listed = [&](const std::shared_ptr<CompositionBaseObject>& object) {
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    };
    auto linksElsewhere = [this](const std::shared_ptr<CompositionBaseObject>& link) {
        return link && link.get() != this;
    };
    const auto f = fromObject(), t = toObject();
    const char* fault = nullptr;
    // The order matters: the last test dereferences rectangular(f) and rectangular(t), which the
    // earlier ones have shown to be there. The first fault found is the one reported.
    if (!f || !t) {
        fault = "misses one of its objects";
    } else if (f == t) {
        fault = "joins an object to itself";
    } else if (!canBeJoined(f) || !canBeJoined(t)) {
        fault = "joins a transition or an object without a frame";
    } else if (!listed(f) || !listed(t)) {
        fault = "names an object outside the composition";
    } else if (linksElsewhere(rectangular(f)->toTransition()) ||
               linksElsewhere(rectangular(t)->fromTransition())) {
        fault = "joins an object that another transition joins";
    }
    auto self = std::static_pointer_cast<CompositionBaseObject>(shared_from_this());
    // Whatever else points at this transition does not belong to it.
    for (const auto& object : objects) {
        CompositionRectangularObject* other = rectangular(object);
        if (!other) continue;
        // With a fault, links in both directions go. Without one, the from-object keeps its
        // toTransition and the to-object its fromTransition, and other objects lose theirs.
        if (other->toTransition() == self && (fault || object != f)) other->setToTransition(nullptr);
        if (other->fromTransition() == self && (fault || object != t)) other->setFromTransition(nullptr);
    }
    if (fault) {
        logMessage(std::string("A transition of the document ") + fault + "; it is dropped.");
        // The loop covered the listed objects; this reaches the joined ones that are not in the
        // list.
        clearLinksToThis();
        fromObject_.reset();
        toObject_.reset();
        return false;
    }
    // Fills in a back link that the object's archive lacked, so both sides agree from here on.
    setObjectLink(f, true);
    setObjectLink(t, false);
    return true;
}

// --- Copying and archiving

std::shared_ptr<CompositionBaseObject>
Transition::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    return makeModelObject<CompositionTransition>(compositionObjectsContainer(), std::move(baseState));
}

// A copy takes the look and the times, not the objects: those belong to the original's place.
void Transition::copyValuesInto(CompositionBaseObject& base) const {
    CompositionRectangularObject::copyValuesInto(base);
    auto* target = dynamic_cast<Transition*>(&base);
    if (!target) return;
    // Written to the fields directly, so filling the copy announces nothing and registers no undo.
    target->transitionStartTime_ = transitionStartTime_;
    target->transitionEndTime_ = transitionEndTime_;
    {
        MutexLock lock(target->valuesMutex_);
        target->filterValues_ = filterValues();
        target->helperFilterValues_ = helperFilterValues();
    }
    target->applyType(transitionType(), Registration::Silent);
}

void Transition::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionRectangularObject::encodeWithCoder(coder);
    // In copy mode the two objects are left out, and decoding such an archive gives a transition
    // with both sides empty.
    if (serializationMode() != SerializationMode::Copy) {
        coder.encodeObject("key_fromObject", ArchivedValue(fromObject()));
        coder.encodeObject("key_toObject", ArchivedValue(toObject()));
    }
    coder.encodeDouble("key_transitionStartTime", transitionStartTime_);
    coder.encodeDouble("key_transitionEndTime", transitionEndTime_);
    coder.encodeInt32("key_transitionType", transitionType());
    coder.encodeObject("key_renderFilterValues",
                       ArchivedValue::fromPropertyList(PropertyList(filterValues())));
    coder.encodeObject("key_helperFilterValues",
                       ArchivedValue::fromPropertyList(PropertyList(helperFilterValues())));
}

// The objects' own links come from their archives; whether the two sides agree is settled once
// the whole document is read (repairLinksAfterDecoding). Values that are not finite are left out
// and the defaults stay.
void Transition::initWithCoder(KeyedUnarchiver& coder) {
    CompositionRectangularObject::initWithCoder(coder);
    fromObject_ = decodeJoinedObject(coder, "key_fromObject");
    toObject_ = decodeJoinedObject(coder, "key_toObject");
    const double start = coder.decodeDoubleForKey("key_transitionStartTime");
    const double end = coder.decodeDoubleForKey("key_transitionEndTime");
    transitionStartTime_ = std::isfinite(start) ? start : 0;
    transitionEndTime_ = std::isfinite(end) ? end : 0;
    {
        // Emptied before the type is applied, or the filter would be built with values from before
        // the decoding.
        MutexLock lock(valuesMutex_);
        filterValues_ = PlistDictionary();
        helperFilterValues_ = PlistDictionary();
    }
    // The type comes before the values: for the blur type it stores the preset radius of 20, which
    // a saved radius of 35 then replaces. An archive without a radius keeps 20.
    applyType(coder.decodeInt32ForKey("key_transitionType"), Registration::Silent);
    // Values pass the same checks as edits do, so a bad one is logged and skipped while the rest
    // are taken.
    for (const auto& [key, value] : decodeValues(coder, "key_renderFilterValues"))
        storeFilterValue(value, key, Registration::Silent);
    for (const auto& [key, value] : decodeValues(coder, "key_helperFilterValues"))
        storeHelperValue(value, key, Registration::Silent);
    invalidated_ = false;
}

void Transition::registerClasses(ArchiveClassRegistry& registry) {
    registry.registerClass("CompositionTransition", "CompositionRectangularObject", [] {
        // Created without a container, since the archive reader fills the object through
        // initWithCoder afterwards.
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionTransition>(nullptr));
    });
}

} // namespace vtl
