/*
 * Feeds the inspector's controls for one transition and writes their changes back. Both kinds of
 * controller read the shown object into values_ in takeValuesFromObjectIsPlaying; their setters
 * check the input and then change the object through edit or changeGroupsOfObject, whose callbacks
 * cast the object again. The general group converts between global times and seconds from the
 * snapped start. The parameter groups differ in the key lists their constructors pass, and a
 * parameter's position in that list is the index the setters take.
 */
#include "inspector/TransitionGroupControllers.h"

#include "model/EffectFilterDescriptions.h"
#include "objects/CompositionTransition.h"
#include "platform/foundation/Localization.h"
#include "platform/imaging/FilterRegistry.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

std::shared_ptr<CompositionTransition> asTransition(const std::shared_ptr<CompositionBaseObject>& object) {
    return std::dynamic_pointer_cast<CompositionTransition>(object);
}

// The slider range of a parameter: the filter's published slider range, else its range, else 0 … 1.
std::pair<double, double> parameterRange(const std::string& filterName, const std::string& key) {
    std::shared_ptr<const FilterAttributes> attributes =
        FilterRegistry::shared().attributesOfFilter(filterName);
    const FilterAttribute* input = attributes ? attributes->input(key) : nullptr;
    if (!input) return {0, 1};
    const std::optional<double> low = input->sliderMinimum ? input->sliderMinimum : input->minimum;
    const std::optional<double> high = input->sliderMaximum ? input->sliderMaximum : input->maximum;
    // The finite tests are needed because a NaN end compares false in the order test and would
    // slip through. Equal or reversed ends, such as 5 and 5, also give 0 … 1, so a slider has a
    // positive span.
    if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || *high <= *low) return {0, 1};
    return {*low, *high};
}

} // namespace

// --- General group

std::vector<std::string> TransitionPropertiesViewController::typeTitles() {
    // A title's position is its type number, from 0 for the dissolve to 7 for the page curl with
    // shadow, so a new title must go where its number says.
    return {localizedString("Transition_Dissolve"),     localizedString("Transition_CopyMachine"),
            localizedString("Transition_PageCurl"),     localizedString("Transition_Ripple"),
            localizedString("Transition_Color"),        localizedString("Transition_BarSwipe"),
            localizedString("Transition_BlurDissolve"), localizedString("Transition_PageCurlWithShadow")};
}

// During playback only enabled is refreshed and the other values keep what was last read. The same
// holds when no transition is shown, so enabled has to be looked at before the rest.
void TransitionPropertiesViewController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionTransition> transition = asTransition(currentObject());
    values_.enabled = transition != nullptr;
    if (!transition || playing) return;
    values_.type = transition->transitionType();
    values_.duration = std::max(0.0, transition->duration());
    // With a snapped start of 10, a global start of 10.5 and a global end of 12 are shown as 0.5
    // and 2.
    const double origin = transition->snapStartTime();
    values_.start = transition->transitionStartTimeInGlobalTime() - origin;
    values_.end = transition->transitionEndTimeInGlobalTime() - origin;
}

Status TransitionPropertiesViewController::transitionChosen(int type) {
    std::shared_ptr<CompositionTransition> transition = asTransition(currentObject());
    if (!transition) return fail("No transition is shown.");
    if (!CompositionTransition::descriptionOfType(type)) return fail("There is no such transition.");
    // Choosing the current type succeeds without an edit, so it adds no undo step and does not
    // rebuild the pane.
    if (type == transition->transitionType()) return {};
    // The callback captures only the number and not this controller, because the pane's groups are
    // replaced around the change.
    return changeGroupsOfObject(container(), transition, "Transition Type",
                                [type](CompositionBaseObject& object) {
                                    auto* changed = dynamic_cast<CompositionTransition*>(&object);
                                    if (!changed) return Status(fail("The object is no transition."));
                                    changed->setTransitionType(type);
                                    return Status();
                                });
}

Status TransitionPropertiesViewController::transitionStartTimeSet(double secondsFromSnappedStart) {
    return setTime(secondsFromSnappedStart, true);
}

Status TransitionPropertiesViewController::transitionEndTimeSet(double secondsFromSnappedStart) {
    return setTime(secondsFromSnappedStart, false);
}

// Serves both time setters; start picks the setter and the undo title. The upper bound is held at
// 0 or more because clamp needs ordered bounds. With a duration of 2 and a snapped start of 10, an
// entry of 3.5 becomes 2 and is written as 12, and an entry of -1 becomes 0 and is written as 10.
Status TransitionPropertiesViewController::setTime(double secondsFromSnappedStart, bool start) {
    std::shared_ptr<CompositionTransition> transition = asTransition(currentObject());
    if (!transition || !std::isfinite(secondsFromSnappedStart)) {
        // The object is read again so that the control can return to the stored time. Infinity is
        // refused here too and not clamped to an end.
        takeValuesFromObject();
        return fail("The time is not a number.");
    }
    // The sliders span the transition's own length; a typed value beyond it goes to its end.
    const double relative = std::clamp(secondsFromSnappedStart, 0.0, std::max(0.0, transition->duration()));
    const double time = transition->snapStartTime() + relative;
    return edit(start ? "Transition Start" : "Transition End", [&](CompositionBaseObject& object) -> Status {
        auto* changed = dynamic_cast<CompositionTransition*>(&object);
        if (!changed) return fail("The object is no transition.");
        if (start)
            changed->setTransitionStartTimeInGlobalTime(time);
        else
            changed->setTransitionEndTimeInGlobalTime(time);
        return {};
    });
}

// --- Parameter groups

TransitionParametersViewController::TransitionParametersViewController(InspectorGroupSpec spec,
                                                                       std::vector<Key> keys)
    : InspectorGroupViewController(std::move(spec)) {
    // Makes one entry per key in the order given. Labels are localised once, here; ranges and
    // values keep their defaults until an object is read.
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
    return asTransition(currentObject());
}

void TransitionParametersViewController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionTransition> shown = transition();
    values_.enabled = shown != nullptr;
    if (!shown || playing) return;
    const TransitionTypeDescription* description =
        CompositionTransition::descriptionOfType(shown->transitionType());
    // The range belongs to the filter of the current type, so it is looked up at each full read. A
    // type without a description leaves the ranges as they were, but the values are still read.
    for (TransitionParameter& parameter : values_.parameters) {
        if (description) {
            const std::string& filter =
                parameter.helper ? description->helperFilter : description->renderFilter;
            std::tie(parameter.minimum, parameter.maximum) = parameterRange(filter, parameter.key);
        }
        const PropertyList stored = parameter.helper ? shown->helperFilterValueForKey(parameter.key)
                                                     : shown->filterValueForKey(parameter.key);
        if (parameter.kind == TransitionParameter::Kind::Color) {
            if (const std::string* text = stored.stringValue())
                if (std::optional<RGBAColor> color = effectColorFromText(*text)) parameter.color = *color;
        } else if (std::optional<double> number = stored.numberValue()) {
            parameter.value = *number;
        }
    }
}

// Both parameter setters end here, and this is where the index is refused when out of range. Only
// one of storedText and number is used, as isNumber tells.
Status TransitionParametersViewController::store(std::size_t index, const std::string& storedText,
                                                 double number, bool isNumber) {
    if (index >= values_.parameters.size()) return fail("The transition has no such value.");
    const TransitionParameter& parameter = values_.parameters[index];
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

// The kind is tested only for an index in range; a bad index goes on to store, which refuses it.
// The slider range is not applied, so a finite value beyond it is passed on as given.
Status TransitionParametersViewController::parameterChanged(std::size_t index, double value) {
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
    if (index < values_.parameters.size() &&
        values_.parameters[index].kind != TransitionParameter::Kind::Color)
        return fail("That value is a number.");
    // Colours are stored as text, which takeValuesFromObjectIsPlaying turns back with
    // effectColorFromText.
    return store(index, effectColorText(color), 0, false);
}

using TK = TransitionParameter::Kind;

// Index 0 is the colour and 1 to 3 are numbers, so parameterChanged refuses 0 and colorChanged
// refuses the others.
CopyMachineTransitionPropertiesViewController::CopyMachineTransitionPropertiesViewController(
    InspectorGroupSpec spec)
    : TransitionParametersViewController(std::move(spec),
                                         {{"inputColor", "Transition_Color_Label", TK::Color},
                                          {"inputOpacity", "Transition_Opacity"},
                                          {"inputAngle", "Transition_Angle"},
                                          {"inputWidth", "Transition_Width"}}) {}

CurlTransitionPropertiesViewController::CurlTransitionPropertiesViewController(InspectorGroupSpec spec)
    : TransitionParametersViewController(
          std::move(spec), {{"inputAngle", "Transition_Angle"}, {"inputRadius", "Transition_Radius"}}) {}

// For subclasses: the given list replaces the angle and radius list and is not added to it.
CurlTransitionPropertiesViewController::CurlTransitionPropertiesViewController(InspectorGroupSpec spec,
                                                                               std::vector<Key> keys)
    : TransitionParametersViewController(std::move(spec), std::move(keys)) {}

// Angle and radius are repeated at 0 and 1, so both curl groups use the same indices for them, and
// the shadow values follow at 2 and 3.
CurlWithShadowTransitionPropertiesViewController::CurlWithShadowTransitionPropertiesViewController(
    InspectorGroupSpec spec)
    : CurlTransitionPropertiesViewController(std::move(spec),
                                             {{"inputAngle", "Transition_Angle"},
                                              {"inputRadius", "Transition_Radius"},
                                              {"inputShadowSize", "Transition_ShadowSize"},
                                              {"inputShadowAmount", "Transition_ShadowAmount"}}) {}

RippleTransitionPropertiesViewController::RippleTransitionPropertiesViewController(InspectorGroupSpec spec)
    : TransitionParametersViewController(
          std::move(spec), {{"inputWidth", "Transition_Width"}, {"inputScale", "Transition_Scale"}}) {}

BarSwipeTransitionPropertiesViewController::BarSwipeTransitionPropertiesViewController(
    InspectorGroupSpec spec)
    : TransitionParametersViewController(std::move(spec), {{"inputAngle", "Transition_Angle"},
                                                           {"inputWidth", "Transition_Width"},
                                                           {"inputBarOffset", "Transition_Offset"}}) {}

// The final true marks the radius as the helper filter's, so its range, reads and writes go there
// and not to the render filter.
BlurDissolveTransitionPropertiesViewController::BlurDissolveTransitionPropertiesViewController(
    InspectorGroupSpec spec)
    : TransitionParametersViewController(std::move(spec),
                                         {{"inputRadius", "Transition_BlurAmount", TK::Number, true}}) {}

// The list holds one colour and no number, so a change can only come through colorChanged with
// index 0.
ColorTransitionSettingsViewController::ColorTransitionSettingsViewController(InspectorGroupSpec spec)
    : TransitionParametersViewController(std::move(spec),
                                         {{"transitionColor", "Transition_Color_Label", TK::Color}}) {}

} // namespace vtl
