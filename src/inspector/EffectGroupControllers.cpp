/*
 * Connects an effect's group in the inspector with the effect on the selected object. The base
 * part handles what every effect has: its end marker, its place in the order, its removal and the
 * jump to the canvas. The parts below it show numbers or the chroma key: a refresh reads them from
 * the object at the current time, and a change is written back through edit() at that same time.
 * The object's value calls take the plain effect name, while moving and removing take the group
 * name with its "effect_" prefix, so the two must not be mixed up.
 */
#include "inspector/EffectGroupControllers.h"

#include "model/EffectFilterDescriptions.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace vtl {

// --- Every effect group

EffectGroupViewController::EffectGroupViewController(InspectorGroupSpec spec)
    : InspectorGroupViewController(std::move(spec)) {}

// Null both when nothing is selected and when the selected object is of a kind that carries no
// effects, so callers need only one test.
std::shared_ptr<CompositionRectangularObject> EffectGroupViewController::visualObject() const {
    return std::dynamic_pointer_cast<CompositionRectangularObject>(currentObject());
}

bool EffectGroupViewController::endMarkerAtCurrentTime() const {
    std::shared_ptr<CompositionRectangularObject> object = visualObject();
    return object && object->endMarkerForEffectNamed(effectName(), currentTime());
}

// Makes no model change and so no undo step; it hands the object and the effect name to the
// canvas. Without an object or an editor it does nothing.
void EffectGroupViewController::editCenter() {
    if (std::shared_ptr<CompositionBaseObject> object = currentObject(); object && canvasEditor_)
        canvasEditor_(object, effectName(), CanvasEdit::Center);
}

void EffectGroupViewController::editMask() {
    if (std::shared_ptr<CompositionBaseObject> object = currentObject(); object && canvasEditor_)
        canvasEditor_(object, effectName(), CanvasEdit::Mask);
}

void EffectGroupViewController::toggleEndMarker() {
    // Name and time are fixed once before the edit, so the marker is read and written for the same
    // effect at the same moment.
    const std::string name = effectName();
    const double time = currentTime();
    (void)edit("End Marker", [&](CompositionBaseObject& object) -> Status {
        auto* visual = dynamic_cast<CompositionRectangularObject*>(&object);
        if (!visual) return fail("The object has no effects.");
        visual->setEndMarker(!visual->endMarkerForEffectNamed(name, time), name, time);
        return {};
    });
}

void EffectGroupViewController::removeEffect() {
    // A local copy, because this group may be dropped during the edit and the lambda must not
    // depend on its fields.
    const std::string group = groupName();
    // The pane drops this group while the effect goes; edit() keeps clear of it afterwards.
    (void)edit("Remove Effect", [&](CompositionBaseObject& object) -> Status {
        object.removeEffect(group);
        return {};
    });
}

void EffectGroupViewController::moveEffectUp() {
    moveEffectBy(-1);
}

void EffectGroupViewController::moveEffectDown() {
    moveEffectBy(+1);
}

void EffectGroupViewController::moveEffectBy(int delta) {
    const std::string group = groupName();
    (void)edit("Move Effect", [&](CompositionBaseObject& object) -> Status {
        auto* visual = dynamic_cast<CompositionRectangularObject*>(&object);
        if (!visual) return fail("The object has no effects.");
        // The list holds group names, which is why the search uses the prefixed name and not
        // effectName().
        const auto& names = visual->namesOfAllUsedEffects();
        const auto found = std::find(names.begin(), names.end(), group);
        if (found == names.end()) return fail("The effect is no longer on the object.");
        // Computed as a signed number so that a step before the first entry shows as -1. With
        // three effects, moving the first up gives -1 and moving the last down gives 3; both are
        // refused before the object is touched.
        const long index = long(found - names.begin()) + delta;
        if (index < 0 || index >= long(names.size())) return fail("The effect is already at that end.");
        visual->moveEffectBy(group, delta);
        return {};
    });
}

// --- Values

std::pair<double, double> effectSliderRange(const std::string& effectName, const std::string& attribute) {
    const FilterAttributeDescription* description =
        CompositionBaseObject::attributeDescriptionForAttribute(attribute, effectName);
    if (!description) return {0, 1};
    // Each end falls back by itself: a filter with a slider minimum of 0, no slider maximum and a
    // maximum of 10 gets 0 to 10.
    const std::optional<double> low =
        description->sliderMinimum ? description->sliderMinimum : description->minimum;
    const std::optional<double> high =
        description->sliderMaximum ? description->sliderMaximum : description->maximum;
    // A slider needs two finite ends with the lower one first. A range such as 5 to 5 has no
    // length, so it too becomes 0 to 1.
    if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || *high <= *low) return {0, 1};
    return {*low, *high};
}

EffectValuesViewController::EffectValuesViewController(InspectorGroupSpec spec, std::size_t rowCount)
    : EffectGroupViewController(std::move(spec))
    , rowCount_(rowCount) {
    // The base has already taken over the spec by move, so the name must come from effectName()
    // and not from the parameter.
    const std::vector<std::string> names =
        CompositionBaseObject::floatAttributeNamesForFilterWithName(effectName(), AttributeNaming::Keys);
    const std::vector<std::string> labels = CompositionBaseObject::floatAttributeNamesForFilterWithName(
        effectName(), AttributeNaming::PreferLocalized);
    // A filter with fewer numbers than the layout's rows shows the ones it has; one with more
    // shows the first. Either way the group stays usable.
    if (names.size() < rowCount_)
        logOnce("effect-rows-" + effectName(), "inspector: the effect \"" + effectName() + "\" has " +
                                                   std::to_string(names.size()) + " numbers for a group of " +
                                                   std::to_string(rowCount_) + "; the ones it has are shown");
    // The rows are built once here, and later refreshes fill in only their values. Five numbers in
    // a group of three give three rows; two numbers give two.
    for (std::size_t i = 0; i < names.size() && i < rowCount_; ++i) {
        EffectValueRow row;
        row.attribute = names[i];
        // Labels are matched to keys by position; a key without a label shows its own name.
        row.label = i < labels.size() ? labels[i] : names[i];
        std::tie(row.minimum, row.maximum) = effectSliderRange(effectName(), names[i]);
        values_.rows.push_back(std::move(row));
    }
}

void EffectValuesViewController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionRectangularObject> object = visualObject();
    // Set before the early returns, so the group turns disabled as soon as the object is gone,
    // even though the old numbers stay in the rows.
    values_.enabled = object != nullptr;
    if (!object) return;
    // During playback only an animated object is read again; the others keep the numbers of the
    // last read.
    if (playing && !object->isAnimationEnabled()) return;
    for (EffectValueRow& row : values_.rows)
        row.value = object->floatForEffectNamed(effectName(), row.attribute, currentTime());
}

Status EffectValuesViewController::valueChanged(std::size_t row, double value) {
    // Tested against the rows that exist, not rowCount_: in a group of three whose filter has two
    // numbers, row 2 is refused.
    if (row >= values_.rows.size()) return fail("The effect has no such value.");
    if (!std::isfinite(value)) {
        takeValuesFromObject();
        return fail("The value is not a number.");
    }
    const std::string name = effectName();
    const std::string attribute = values_.rows[row].attribute;
    const double time = currentTime();
    return edit("Effect", [&](CompositionBaseObject& object) -> Status {
        object.setFloatForEffectNamed(static_cast<float>(value), name, attribute, time);
        return {};
    });
}

// --- Chroma key

void ChromaKeySettingsViewController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionRectangularObject> object = visualObject();
    values_.enabled = object != nullptr;
    // Unlike the number groups, this one is never read during playback, animated or not; only the
    // enabled state is kept up to date.
    if (!object || playing) return;
    const double time = currentTime();
    values_.threshold = object->floatForEffectNamed(effectName(), thresholdKey, time);
    values_.smoothing = object->floatForEffectNamed(effectName(), smoothingKey, time);
    values_.color = object->colorForEffectNamed(effectName(), colorKey, time);
}

// Shared by threshold and smoothing, which differ only in the attribute key. A value that is not
// finite leaves the model untouched and asks for a refresh.
Status ChromaKeySettingsViewController::setNumber(const char* attribute, double value) {
    if (!std::isfinite(value)) {
        takeValuesFromObject();
        return fail("The value is not a number.");
    }
    const std::string name = effectName();
    const double time = currentTime();
    return edit("Chroma Key", [&](CompositionBaseObject& object) -> Status {
        object.setFloatForEffectNamed(static_cast<float>(value), name, attribute, time);
        return {};
    });
}

Status ChromaKeySettingsViewController::setThreshold(double threshold) {
    return setNumber(thresholdKey, threshold);
}

Status ChromaKeySettingsViewController::setSmoothing(double smoothing) {
    return setNumber(smoothingKey, smoothing);
}

// A colour needs no finite test here and is written with its own setter, so it does not pass
// through setNumber().
Status ChromaKeySettingsViewController::setColor(const RGBAColor& color) {
    const std::string name = effectName();
    const double time = currentTime();
    return edit("Chroma Key", [&](CompositionBaseObject& object) -> Status {
        object.setColorForEffectNamed(color, name, colorKey, time);
        return {};
    });
}

} // namespace vtl
