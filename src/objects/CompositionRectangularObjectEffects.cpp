// Object effects: which effects are active at a time, filters configured from the object's values
// for each render, masks and centres between their stored and object-space forms, end markers,
// the effect order and the removal of an effect.

#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "model/EffectFilterDescriptions.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/imaging/CIFilter.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/CIImageTools.h"
#include "platform/imaging/FilterRegistry.h"

#include <algorithm>
#include <cmath>

namespace vtl {

using Object = CompositionRectangularObject;

namespace {

// Turns an object's stored effect data into filtered pictures and keeps the ordered list of
// effects that rendering and the inspector read. For a render, imageWithFiltersAppliedAtTime takes
// the active names in list order and passes the picture through one filter after another. The list
// holds groups, while keyframe look-ups, values and the filter registry use the name that
// effectNameForGroup makes of a group. The cached list and userEffectOrder_ are shared state:
// recaching sorts by the user's order, and a reordering must replace the list before it stores the
// new order.
constexpr const char* centerInput = "inputCenter";
// removeEffect keeps a keyframe that still carries one of these groups, even when its last effect
// is gone.
constexpr const char* attributeGroups[] = {groupRectOrScaling, groupOpacity, groupRotation, groupFrame};

// The marker is looked up per effect, so one keyframe can end one effect and leave another
// running. A state that is not a CompositionRectangularState never ends an effect.
bool endsEffect(const CompositionBaseState& state, const std::string& effectName) {
    auto rectangular = dynamic_cast<const CompositionRectangularState*>(&state);
    return rectangular && rectangular->endMarkerForAttributeGroupNamed(effectName);
}

// Rounding to the nearest millisecond lets times that differ by a tiny arithmetic error compare as
// equal: 0.9996 s and 1.0 s both give 1000.
std::int64_t wholeMilliseconds(double seconds) {
    return std::llround(seconds * 1000.0);
}

// Guards the divisions in the centre and mask setters; NaN and infinity fail the first test, zero
// the second.
bool finiteAndNonZero(double v) {
    return std::isfinite(v) && v != 0;
}

// The latest of the effect's keyframes at or before the time, or none.
std::shared_ptr<CompositionBaseState> latestEffectStateAtOrBefore(const StateList& states, double time) {
    // There is no early exit: a later match overwrites an earlier one, so the result is the latest
    // only if the list ascends in time. With keyframes at 0, 1 and 2 and a time of 1.5, the one at
    // 1 remains.
    std::shared_ptr<CompositionBaseState> latest;
    for (const auto& state : states)
        if (state->time() <= time) latest = state;
    return latest;
}

} // namespace

// --- The list of used effects

std::vector<std::string> Object::uncachedNamesOfAllUsedEffects() const {
    // Names are kept in the order of first appearance and without duplicates. If the state without
    // animation holds A and B and a keyframe holds B and C, the result is A, B, C.
    std::vector<std::string> names;
    auto collect = [&](const CompositionBaseState& state) {
        for (const std::string& group : state.allEffectNamesAsArray())
            if (std::find(names.begin(), names.end(), group) == names.end()) names.push_back(group);
    };
    // This state is visited before the keyframes, so its effects come first wherever the user has
    // set no order.
    if (auto none = noneAnimationState()) collect(*none);
    for (const auto& state : states())
        collect(*state);
    return names;
}

// A name's rank is its position in userEffectOrder_, and a name missing there gets the list's
// size, which puts it behind the ranked ones. With the order C, A the names A, B, C rank 1, 2, 0
// and come out as C, A, B. The sort must be stable so that several unranked names keep their
// order.
std::vector<std::string> Object::inUserEffectOrder(std::vector<std::string> names) const {
    if (userEffectOrder_.empty()) return names;
    auto rank = [this](const std::string& name) {
        return std::size_t(std::find(userEffectOrder_.begin(), userEffectOrder_.end(), name) -
                           userEffectOrder_.begin());
    };
    std::stable_sort(names.begin(), names.end(),
                     [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    return names;
}

// Builds the wanted list first and returns if it equals the cached one, so an unchanged list
// causes no removals or insertions. Otherwise the list is emptied and refilled through its element
// methods.
void Object::recacheNamesOfAllUsedEffects() {
    const std::vector<std::string> names = inUserEffectOrder(uncachedNamesOfAllUsedEffects());
    if (names == namesOfAllUsedEffects()) return;
    // Removing from the end keeps the remaining indices valid while the list shrinks.
    while (countOfNamesOfAllUsedEffects() > 0)
        removeObjectFromNamesOfAllUsedEffectsAtIndex(countOfNamesOfAllUsedEffects() - 1);
    for (std::size_t i = 0; i < names.size(); ++i)
        insertObjectInNamesOfAllUsedEffectsAtIndex(names[i], i);
}

// The undo action calls this same method, which registers the order it replaces, and that makes
// redo work. When undo is not being registered, the order is simply stored.
void Object::setUserEffectOrderUndoably(std::vector<std::string> order) {
    if (CompositionUndoManager* manager = undoManager(); manager && registersUndoForChanges()) {
        // The weak pointer keeps the undo stack from holding the object alive; if the object is
        // gone when the undo runs, nothing happens.
        std::weak_ptr<CompositionUndoObject> weakSelf = weak_from_this();
        manager->registerUndo(this, [weakSelf, previous = userEffectOrder_] {
            if (auto self = std::dynamic_pointer_cast<Object>(weakSelf.lock()))
                self->setUserEffectOrderUndoably(previous);
        });
    }
    userEffectOrder_ = std::move(order);
}

// Equal lists return before anything is registered, so a move that changes nothing leaves no undo
// step from here. Call this while userEffectOrder_ still has its old value, because that value is
// what undo will restore.
void Object::replaceNamesOfAllUsedEffects(const std::vector<std::string>& names) {
    if (names == namesOfAllUsedEffects()) return;
    // The list's own changes register their undo one element at a time; the user's order, which
    // the caller may set next, is put back with it.
    setUserEffectOrderUndoably(userEffectOrder_);
    while (countOfNamesOfAllUsedEffects() > 0)
        removeObjectFromNamesOfAllUsedEffectsAtIndex(countOfNamesOfAllUsedEffects() - 1);
    for (std::size_t i = 0; i < names.size(); ++i)
        insertObjectInNamesOfAllUsedEffectsAtIndex(names[i], i);
}

// With animation off, or for an effect without keyframes, the effect is active at any time.
// Otherwise the last keyframe reached decides: with a start at 1 s and an end marker at 3 s, the
// effect is inactive at 0.5 s, active at 2 s and inactive again from 3 s on.
std::vector<std::string> Object::namesOfActiveEffectsAtTime(double compositionTime) const {
    std::vector<std::string> names;
    // Keyframe times count from the object's start, so the composition time is shifted before
    // comparing.
    const double relative = compositionTime - startTime();
    for (const std::string& group : namesOfAllUsedEffects()) {
        const std::string name = CompositionBaseState::effectNameForGroup(group);
        if (!isAnimationEnabled()) {
            names.push_back(name);
            continue;
        }
        const StateList states = statesForEffectNamed(name, NoneAnimationState::Exclude);
        if (states.empty()) {
            names.push_back(name);
            continue;
        }
        const CompositionBaseState* passed = nullptr;
        for (const auto& state : states) {
            // Stopping at the first later keyframe relies on ascending times. Comparing whole
            // milliseconds means a keyframe at 1.0 s already counts at 0.9996 s.
            if (wholeMilliseconds(state->time()) > wholeMilliseconds(relative)) break;
            passed = state.get();
        }
        // A null pointer here means the time lies before the effect's first keyframe.
        if (passed && !endsEffect(*passed, name)) names.push_back(name);
    }
    return names;
}

// An effect the registry does not know, or one with an empty display name, is shown under its
// filter name.
std::string Object::localizedNameForEffect(const std::string& effectName) const {
    if (auto attributes = FilterRegistry::shared().attributesOfFilter(effectName); attributes)
        return attributes->displayName.empty() ? effectName : attributes->displayName;
    return effectName;
}

// Without a string under "name", or with a name that has no description, the state is left
// untouched.
void Object::setDefaultValuesForEffectInState(const EffectEntry& effect, CompositionBaseState& state) {
    const PropertyList* nameValue = effect.find("name");
    const std::string* name = nameValue ? nameValue->stringValue() : nullptr;
    if (!name) return;
    const FilterDescription* description = filterWithName(*name);
    if (!description) return;
    PlistDictionary values;
    for (const FilterAttributeDescription& attribute : description->attributes) {
        // Number and colour attributes are the two classes that filterWithNameForTime later reads
        // back as effect values; others get no default here.
        if (attribute.attributeClass == filterAttributeClassNumber ||
            attribute.attributeClass == filterAttributeClassColor)
            values.set(attribute.name, attribute.defaultValue);
    }
    state.setEffectValuesForEffectNamed(values, *name);
}

// --- Filters at a time

bool Object::effectWithNameHasCenter(const std::string& effectName) {
    // An unknown effect counts as having no centre.
    auto attributes = FilterRegistry::shared().attributesOfFilter(effectName);
    return attributes && attributes->input(centerInput) != nullptr;
}

// Builds a new filter on each call and sets its numbers and colours to the object's values at this
// time. The image and the centre are left to imageFromFilterNamedAtTime, which also treats a null
// result as no change to the picture.
std::unique_ptr<CIFilter> Object::filterWithNameForTime(const std::string& effectName,
                                                        double compositionTime) const {
    if (!FilterRegistry::shared().attributesOfFilter(effectName)) return nullptr;
    std::unique_ptr<CIFilter> filter = FilterRegistry::shared().filterWithName(effectName);
    if (!filter) return nullptr;
    for (const std::string& attribute : configuredAttributesForFilterWithName(effectName, compositionTime)) {
        const FilterAttribute* input = filter->attributes().input(attribute);
        // A configured attribute that the filter does not declare is skipped rather than set.
        if (!input) continue;
        if (input->attributeClass == filterAttributeClassNumber) {
            filter->setValue(attribute, double(floatForEffectNamed(effectName, attribute, compositionTime)));
        } else if (input->attributeClass == filterAttributeClassColor) {
            const RGBAColor c = colorForEffectNamed(effectName, attribute, compositionTime);
            filter->setValue(attribute, CIColor(c.red, c.green, c.blue, c.alpha));
        }
    }
    return filter;
}

// The output of one effect is the input of the next, so the list order changes the result: a blur
// before a distortion differs from a distortion before a blur.
CIImage Object::imageWithFiltersAppliedAtTime(double compositionTime, const CIImage& image) const {
    CIImage result = image;
    // Tiles and some distortions fill the whole plane; the compositor draws only finite pictures, so
    // every effect's output is confined to the object's picture.
    const Rect picture = image.isNull() ? Rect() : image.extent();
    // A null or infinite picture gives no usable bounds, so in those cases the outputs are not
    // cropped.
    const bool confine = !image.isNull() && !isInfiniteRect(picture);
    for (const std::string& name : namesOfActiveEffectsAtTime(compositionTime)) {
        if (!FilterRegistry::shared().attributesOfFilter(name)) {
            logOnce("unknown effect " + name, "The effect \"" + name + "\" is not known; it is left out.");
            continue;
        }
        result = imageFromFilterNamedAtTime(name, compositionTime, result);
        // Cropping after each effect, not once at the end, gives the next filter a finite input
        // too.
        if (confine && !result.isNull()) result = result.imageByCroppingToRect(picture);
    }
    return result;
}

// When the filter cannot be made or yields no output, the incoming image is returned, so one
// failing effect does not break the chain.
CIImage Object::imageFromFilterNamedAtTime(const std::string& effectName, double compositionTime,
                                           const CIImage& image) const {
    if (image.isNull()) return image;
    std::unique_ptr<CIFilter> filter = filterWithNameForTime(effectName, compositionTime);
    if (!filter) return image;
    if (effectWithNameHasCenter(effectName)) {
        // The centre is stored as a fraction of the object and the filter needs a position, hence
        // the conversion before it is set.
        const Point center = normalizedCenterForEffect(effectName, compositionTime);
        filter->setValue(centerInput, CIVector{center.x, center.y});
    }
    bool valid = true, covers = false;
    // Both flags are needed: valid tells whether there is a mask at all, covers whether it spans
    // the whole object.
    const Rect mask = normalizedMaskEffect(effectName, compositionTime, &valid, &covers);
    // An effect without a mask works on the whole picture.
    if (covers || !valid) {
        filter->setValue("inputImage", image);
        CIImage output = filter->outputImage();
        return output.isNull() ? image : output;
    }
    const Rect area = mask.integral();
    // A mask without area leaves nothing to filter, so the picture passes through unchanged.
    if (area.isEmpty()) return image;
    filter->setValue("inputImage", image.imageByCroppingToRect(area));
    // What the filter spreads beyond its mask (a blur's fringe) stays out: outside the mask the
    // picture is left exactly as it was.
    CIImage filtered = filter->outputImage();
    if (filtered.isNull()) return image;
    filtered = filtered.imageByCroppingToRect(area);
    std::unique_ptr<CIFilter> over = CIFilter::filterWithName("CISourceOverCompositing");
    // The masked area is cut out of the background before the filtered piece is laid over it.
    // Otherwise the unfiltered picture would show through wherever the filter's output is
    // transparent.
    const CIImage around = vtltools::imageByCuttingOutRect(image, area);
    if (!over || around.isNull()) return filtered;
    over->setValue("inputImage", filtered);
    over->setValue("inputBackgroundImage", around);
    CIImage output = over->outputImage();
    return output.isNull() ? image : output;
}

// --- Centres and masks

Point Object::normalizedCenterForEffect(const std::string& effectName, double compositionTime) const {
    const Point stored = centerForEffectAtTime(effectName, compositionTime);
    const Size size = rectForTime(compositionTime).size;
    Point p{stored.x * size.width, stored.y * size.height};
    if (wantsRectSetInsteadOfScaling()) {
        p.x *= xScalingFactorForTime(compositionTime);
        p.y *= yScalingFactorForTime(compositionTime);
    }
    return p;
}

// The inverse of normalizedCenterForEffect: (200, 50) on a 200 by 100 object scaled by 2 is stored
// as (0.5, 0.25). Returns false and stores nothing when the conversion is impossible.
bool Object::setNormalizedEffectCenter(Point center, const std::string& effectName, double compositionTime) {
    const Size size = rectForTime(compositionTime).size;
    double xs = 1, ys = 1;
    if (wantsRectSetInsteadOfScaling()) {
        xs = xScalingFactorForTime(compositionTime);
        ys = yScalingFactorForTime(compositionTime);
    }
    // Testing the product covers both factors at once, since a zero, NaN or infinite size or scale
    // cannot give a finite non-zero product.
    if (!finiteAndNonZero(size.width * xs) || !finiteAndNonZero(size.height * ys) ||
        !std::isfinite(center.x) || !std::isfinite(center.y)) {
        logMessage("An effect centre cannot be set on an object without size or scaling; ignored.");
        return false;
    }
    setCenterForEffectNamed(Point{center.x / xs / size.width, center.y / ys / size.height}, effectName,
                            compositionTime);
    return true;
}

// Converts the stored fractions to object space. A mask of (0.25, 0.5, 0.5, 0.25) on a 200 by 100
// object gives (50, 50, 100, 25), and twice that with a scaling of 2. Either output pointer may be
// null.
Rect Object::normalizedMaskEffect(const std::string& effectName, double compositionTime, bool* isValid,
                                  bool* coversEntireImage) const {
    bool valid = true;
    Rect m = maskForEffectAtTime(effectName, compositionTime, &valid);
    if (isValid) *isValid = valid;
    // A nearly full mask snaps to the full extent, separately on each axis: x 0.01 with width 0.98
    // becomes 0 and 1, while a width of exactly 0.97 stays. The origin is reset too, or the
    // widened mask would run past the edge.
    if (m.size.width > 0.97) {
        m.origin.x = 0;
        m.size.width = 1;
    }
    if (m.size.height > 0.97) {
        m.origin.y = 0;
        m.size.height = 1;
    }
    // This has to be decided while the mask is still in fractions and after the snapping, so a
    // mask of 0.98 by 0.98 counts as covering everything.
    if (coversEntireImage) *coversEntireImage = m == Rect(0, 0, 1, 1);
    const Size size = rectForTime(compositionTime).size;
    Rect r(m.origin.x * size.width, m.origin.y * size.height, m.size.width * size.width,
           m.size.height * size.height);
    if (wantsRectSetInsteadOfScaling()) {
        const double xs = xScalingFactorForTime(compositionTime), ys = yScalingFactorForTime(compositionTime);
        r = Rect(r.origin.x * xs, r.origin.y * ys, r.size.width * xs, r.size.height * ys);
    }
    return r;
}

// Places the mask within a given rectangle instead of the object's own, adding that rectangle's
// origin and without snapping nearly full masks. Unscaled, (10, 20, 200, 100) with a mask of
// (0.25, 0.5, 0.5, 0.25) gives (60, 70, 100, 25).
Rect Object::normalizedMaskEffectFromRect(const std::string& effectName, const Rect& rect,
                                          double compositionTime) const {
    const Rect m = maskForEffectAtTime(effectName, compositionTime);
    Rect r(rect.origin.x + m.origin.x * rect.size.width, rect.origin.y + m.origin.y * rect.size.height,
           m.size.width * rect.size.width, m.size.height * rect.size.height);
    if (wantsRectSetInsteadOfScaling()) {
        r.size.width *= xScalingFactorForTime(compositionTime);
        r.size.height *= yScalingFactorForTime(compositionTime);
    }
    return r.integral();
}

// The inverse of normalizedMaskEffect apart from the snapping, which happens on reading, so the
// stored fractions stay as given. They are not limited to the range 0 to 1.
bool Object::setNormalizedMask(const Rect& mask, const std::string& effectName, double compositionTime) {
    const Size size = rectForTime(compositionTime).size;
    double xs = 1, ys = 1;
    if (wantsRectSetInsteadOfScaling()) {
        xs = xScalingFactorForTime(compositionTime);
        ys = yScalingFactorForTime(compositionTime);
    }
    if (!finiteAndNonZero(size.width * xs) || !finiteAndNonZero(size.height * ys)) {
        logMessage("An effect mask cannot be set on an object without size or scaling; ignored.");
        return false;
    }
    const double w = size.width * xs, h = size.height * ys;
    const Rect stored(mask.origin.x / w, mask.origin.y / h, mask.size.width / w, mask.size.height / h);
    // The size was checked above, but the mask itself may hold NaN or infinity, or overflow in the
    // division; such a value must not reach the keyframes.
    if (!std::isfinite(stored.origin.x) || !std::isfinite(stored.origin.y) ||
        !std::isfinite(stored.size.width) || !std::isfinite(stored.size.height)) {
        logMessage("An effect mask that is not a number was ignored.");
        return false;
    }
    setMaskForEffectNamed(stored, effectName, compositionTime);
    return true;
}

// The rectangle is discarded; the validity flag alone is the answer.
bool Object::hasMaskForEffectNamed(const std::string& effectName, double compositionTime) const {
    bool valid = false;
    maskForEffectAtTime(effectName, compositionTime, &valid);
    return valid;
}

// --- End markers

bool Object::endMarkerForEffectNamed(const std::string& effectName, double compositionTime) const {
    const StateList states =
        findStatesToInterpolateForTimeForEffectNamed(compositionTime - startTime(), effectName);
    return !states.empty() && states.front() && endsEffect(*states.front(), effectName);
}

// Markers live on keyframes, so with animation off nothing is stored. A keyframe of this effect
// near the time is reused, otherwise a new one is made for it.
void Object::setEndMarker(bool marker, const std::string& effectName, double compositionTime) {
    if (isAnimationEnabled()) {
        const double relative = compositionTime - startTime();
        std::shared_ptr<CompositionBaseState> state =
            stateForTimeForEffectNamed(relative, TimeTolerance::Loose, effectName);
        if (state && state != noneAnimationState()) {
            if (auto rectangular = std::dynamic_pointer_cast<CompositionRectangularState>(state))
                rectangular->setEndMarker(marker, effectName);
        } else if (auto created = std::dynamic_pointer_cast<CompositionRectangularState>(
                       createNewStateForTime(relative, NewStateValues::Empty))) {
            // The new keyframe starts with its animation properties switched off so that it takes
            // part in this effect alone. Its values and marker are filled in before addNewState
            // puts it among the keyframes.
            created->disableAllAnimationProperties();
            fillStateWithValuesForEffectNamed(*created, effectName);
            created->setEndMarker(marker, effectName);
            addNewState(created);
        }
    }
    invalidate();
}

// --- Inspector listings

std::vector<PlistDictionary> Object::effectConfigurationsForState(const CompositionBaseState& state,
                                                                  EffectVisibility visibility) const {
    std::vector<PlistDictionary> configurations;
    for (const std::string& name : effectNamesForState(state, visibility)) {
        PlistDictionary entry;
        entry.set("name", PropertyList(name));
        configurations.push_back(std::move(entry));
    }
    return configurations;
}

// If visibility is to be respected and animation is on, an effect is listed when its latest
// keyframe up to this state does not end it; one without such a keyframe is left out. In other
// cases the full list is returned.
std::vector<std::string> Object::effectNamesForState(const CompositionBaseState& state,
                                                     EffectVisibility visibility) const {
    std::vector<std::string> names;
    for (const std::string& group : namesOfAllUsedEffects()) {
        const std::string name = CompositionBaseState::effectNameForGroup(group);
        if (visibility == EffectVisibility::Respect && isAnimationEnabled()) {
            auto latest = latestEffectStateAtOrBefore(statesForEffectNamed(name, NoneAnimationState::Exclude),
                                                      state.time() + 0.01);
            if (!latest || endsEffect(*latest, name)) continue;
        }
        names.push_back(name);
    }
    return names;
}

// A binary search for the last keyframe at or before the time, which needs ascending times. For
// keyframes at 0, 1, 2, 3 and a time of 1.5 it probes 2, then 1, and returns 1 because the next
// one lies later.
std::shared_ptr<CompositionBaseState> Object::stateAtTime(double objectTime) const {
    const StateList list = states();
    if (list.empty()) return nullptr;
    // A single keyframe is returned whatever the time.
    if (list.size() == 1) return list.front();
    std::size_t low = 0, high = list.size();
    std::shared_ptr<CompositionBaseState> probed;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        probed = list[middle];
        const double time = probed->time();
        if (time == objectTime) return probed;
        if (time < objectTime) {
            if (middle + 1 < list.size() && list[middle + 1]->time() > objectTime) return probed;
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // Reached when the time lies before the first keyframe or after the last; the final probe was
    // then that end keyframe.
    return probed;
}

// --- Order and removal

void Object::moveEffectBy(const std::string& group, int delta) {
    const auto& names = namesOfAllUsedEffects();
    auto found = std::find(names.begin(), names.end(), group);
    if (found == names.end()) {
        logMessage("effect not found");
        return;
    }
    const long index = long(found - names.begin()) + delta;
    if (index < 0 || index >= long(names.size())) {
        logMessage("moving effect by specified delta would move it out of the legal range. ignoring.");
        return;
    }
    moveEffectToIndex(group, int(index));
}

// The index is the position in the finished list. Moving A to 2 in A, B, C first leaves B, C and
// then gives B, C, A.
void Object::moveEffectToIndex(const std::string& group, int index) {
    std::vector<std::string> names = namesOfAllUsedEffects();
    auto found = std::find(names.begin(), names.end(), group);
    if (found == names.end()) {
        logMessage("effect not found");
        return;
    }
    if (index < 0 || index >= int(names.size())) {
        logMessage("moving effect by specified delta would move it out of the legal range. ignoring.");
        return;
    }
    names.erase(found);
    names.insert(names.begin() + index, group);
    replaceNamesOfAllUsedEffects(names);
    // Set after the list is replaced, because replaceNamesOfAllUsedEffects registers the previous
    // order for undo. From now on recaching keeps this order.
    userEffectOrder_ = names;
}

// The effect's place in userEffectOrder_ is not cleared, so an effect added again later returns to
// its old rank.
void Object::removeEffect(const std::string& group) {
    const std::string name = CompositionBaseState::effectNameForGroup(group);
    // Posted before anything changes, so that observers still find the effect in place.
    NotificationCenter::defaultCenter().post(effectWillBeDeletedNotification, compositionObjectsContainer());
    auto dropEffect = [&](CompositionBaseState& state) {
        if (state.hasEffectNamed(name)) state.removeEffectNamed(group);
        // The effect entry goes by group and its values by name, so both must be removed. The
        // values are edited in a copy and then stored back.
        if (state.effectValuesForEffectNamed(name)) {
            PlistDictionary values = state.effectValues();
            values.remove(name);
            state.setEffectValues(values);
        }
    };
    if (auto none = noneAnimationState()) dropEffect(*none);
    std::vector<std::string> names = namesOfAllUsedEffects();
    names.erase(std::remove(names.begin(), names.end(), group), names.end());
    replaceNamesOfAllUsedEffects(names);
    for (const auto& state : statesForEffectNamed(name, NoneAnimationState::Exclude)) {
        dropEffect(*state);
        const bool carriesGroup = std::any_of(std::begin(attributeGroups), std::end(attributeGroups),
                                              [&](const char* g) { return state->carriesAttributeGroup(g); });
        // A keyframe that held nothing but this effect would be left empty, so it goes too; one
        // that also carries opacity, for example, stays.
        if (!carriesGroup && !state->hasEffects()) removeState(state);
    }
    invalidate();
}

} // namespace vtl
