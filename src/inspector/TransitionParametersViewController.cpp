/*
 * Shows and edits a fixed list of filter parameters for the transition in the inspector. The
 * constructor sets the list and its order, reading fills in ranges and values, and
 * parameterChanged and colorChanged check the kind and meet in store, which writes through edit.
 * The index ties a control to its key through all these steps, so the order must not change after
 * construction.
 */
#include "inspector/TransitionParametersViewController.h"

#include "model/EffectFilterDescriptions.h"
#include "objects/CompositionTransition.h"
#include "platform/foundation/Localization.h"
#include "platform/imaging/FilterRegistry.h"

#include <cmath>

namespace vtl {

namespace {

// The slider range of a parameter: the filter's published slider range, else its range, else 0 … 1.
std::pair<double, double> parameterRange(const std::string& filterName, const std::string& key) {
    // Held in a local for the whole function, so the attributes stay alive while input is read.
    std::shared_ptr<const FilterAttributes> attributes =
        FilterRegistry::shared().attributesOfFilter(filterName);
    const FilterAttribute* input = attributes ? attributes->input(key) : nullptr;
    if (!input) return {0, 1};
    // Each end falls back on its own, so a slider minimum of 0 can be paired with a plain maximum
    // of 100.
    const std::optional<double> low = input->sliderMinimum ? input->sliderMinimum : input->minimum;
    const std::optional<double> high = input->sliderMaximum ? input->sliderMaximum : input->maximum;
    if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || *high <= *low) return {0, 1};
    return {*low, *high};
}

} // namespace

TransitionParametersViewController::TransitionParametersViewController(InspectorGroupSpec spec,
                                                                       std::vector<Key> keys)
    : InspectorGroupViewController(std::move(spec)) {
    for (const Key& key : keys) {
        TransitionParameter parameter;
        parameter.key = key.key;
        parameter.label = localizedString(key.labelKey);
        parameter.kind = key.kind;
        parameter.helper = key.helper;
        values_.parameters.push_back(std::move(parameter));
    }
}

std::shared_ptr<CompositionTransition> TransitionParametersViewController::transition() const {
    return std::dynamic_pointer_cast<CompositionTransition>(currentObject());
}

void TransitionParametersViewController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionTransition> shown = transition();
    // Set before the playback test, so controls are enabled or disabled even while the other
    // values are left alone.
    values_.enabled = shown != nullptr;
    if (!shown || playing) return;
    const TransitionTypeDescription* description =
        CompositionTransition::descriptionOfType(shown->transitionType());
    for (TransitionParameter& parameter : values_.parameters) {
        // The helper flag picks the filter for the range here and the store for the value below;
        // both must follow the same flag, or the slider would show one filter's range for
        // another's value.
        if (description) {
            const std::string& filter =
                parameter.helper ? description->helperFilter : description->renderFilter;
            std::tie(parameter.minimum, parameter.maximum) = parameterRange(filter, parameter.key);
        }
        const PropertyList stored = parameter.helper ? shown->helperFilterValueForKey(parameter.key)
                                                     : shown->filterValueForKey(parameter.key);
        // Text that is no colour, or a stored value of the wrong type, leaves the parameter as
        // last shown and reports nothing.
        if (parameter.kind == TransitionParameter::Kind::Color) {
            if (const std::string* text = stored.stringValue())
                if (std::optional<RGBAColor> color = effectColorFromText(*text)) parameter.color = *color;
        } else if (std::optional<double> number = stored.numberValue()) {
            parameter.value = *number;
        }
    }
}

Status TransitionParametersViewController::store(std::size_t index, const std::string& storedText,
                                                 double number, bool isNumber) {
    if (index >= values_.parameters.size()) return fail("The transition has no such value.");
    const TransitionParameter& parameter = values_.parameters[index];
    // Key and flag are copied so that the callback does not depend on values_, which a refresh can
    // rewrite.
    const std::string key = parameter.key;
    const bool helper = parameter.helper;
    const PropertyList value = isNumber ? PropertyList(number) : PropertyList(storedText);
    return edit("Transition", [&](CompositionBaseObject& object) -> Status {
        auto* changed = dynamic_cast<CompositionTransition*>(&object);
        if (!changed) return fail("The object is no transition.");
        if (helper)
            changed->setHelperFilterValue(value, key);
        else
            changed->setFilterValue(value, key);
        return {};
    });
}

Status TransitionParametersViewController::parameterChanged(std::size_t index, double value) {
    // Tested before the kind, so a NaN sent to a colour's index is reported as not a number.
    // Reading the object again lets the control show the stored value.
    if (!std::isfinite(value)) {
        takeValuesFromObject();
        return fail("The value is not a number.");
    }
    if (index < values_.parameters.size() &&
        values_.parameters[index].kind != TransitionParameter::Kind::Number)
        return fail("That value is a colour.");
    return store(index, {}, value, true);
}

Status TransitionParametersViewController::colorChanged(std::size_t index, const RGBAColor& color) {
    // The bounds test keeps the lookup valid; an index past the end is left for store to refuse.
    if (index < values_.parameters.size() &&
        values_.parameters[index].kind != TransitionParameter::Kind::Color)
        return fail("That value is a number.");
    return store(index, effectColorText(color), 0, false);
}

} // namespace vtl
