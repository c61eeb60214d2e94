/*
 * Shows up to a fixed number of an effect's numeric values as slider rows and writes changes back.
 * The constructor settles the key, label and range of each row from the filter's description.
 * After that a refresh changes only the values and the enabled state, so a row's index keeps
 * meaning the same attribute for the life of the group, and valueChanged() relies on this.
 */
#include "inspector/EffectValuesViewController.h"

#include "model/EffectFilterDescriptions.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace vtl {

std::pair<double, double> effectSliderRange(const std::string& effectName, const std::string& attribute) {
    const FilterAttributeDescription* description =
        CompositionBaseObject::attributeDescriptionForAttribute(attribute, effectName);
    // An attribute without a description still gets a usable slider, from 0 to 1.
    if (!description) return {0, 1};
    const std::optional<double> low =
        description->sliderMinimum ? description->sliderMinimum : description->minimum;
    const std::optional<double> high =
        description->sliderMaximum ? description->sliderMaximum : description->maximum;
    // The ends may come from different sources, so they are compared after the fallback: a slider
    // minimum of 2 with a plain maximum of 1 would be reversed and gives 0 to 1.
    if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || *high <= *low) return {0, 1};
    return {*low, *high};
}

EffectValuesViewController::EffectValuesViewController(InspectorGroupSpec spec, std::size_t rowCount)
    : EffectGroupViewController(std::move(spec))
    , rowCount_(rowCount) {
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
    // Stops at the shorter of the filter's list and the layout, so no row exists without an
    // attribute behind it.
    for (std::size_t i = 0; i < names.size() && i < rowCount_; ++i) {
        EffectValueRow row;
        row.attribute = names[i];
        row.label = i < labels.size() ? labels[i] : names[i];
        std::tie(row.minimum, row.maximum) = effectSliderRange(effectName(), names[i]);
        values_.rows.push_back(std::move(row));
    }
}

void EffectValuesViewController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionRectangularObject> object = visualObject();
    values_.enabled = object != nullptr;
    if (!object) return;
    // Skips repeated reads during playback for an object whose animation is off.
    if (playing && !object->isAnimationEnabled()) return;
    for (EffectValueRow& row : values_.rows)
        row.value = object->floatForEffectNamed(effectName(), row.attribute, currentTime());
}

Status EffectValuesViewController::valueChanged(std::size_t row, double value) {
    if (row >= values_.rows.size()) return fail("The effect has no such value.");
    // Tested before edit() is called, so a rejected entry makes no undo step; the refresh is meant
    // to bring the stored number back.
    if (!std::isfinite(value)) {
        takeValuesFromObject();
        return fail("The value is not a number.");
    }
    const std::string name = effectName();
    // The row index is turned into the attribute's key here, so the edit no longer depends on the
    // rows.
    const std::string attribute = values_.rows[row].attribute;
    const double time = currentTime();
    return edit("Effect", [&](CompositionBaseObject& object) -> Status {
        object.setFloatForEffectNamed(static_cast<float>(value), name, attribute, time);
        return {};
    });
}

} // namespace vtl
