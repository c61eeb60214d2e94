/*
 * Builds the content views of the filter and transition groups and registers them by nib name.
 * Each maker checks the controller's type, answers null on a mismatch (the registry then supplies
 * an empty view), and binds rows to the group's values. Labels, row counts, slider ranges and
 * decimals are taken once, while the view is built; values and enabled states are read again at
 * each refresh. Rows that come from a list carry their index into it, and pass it back with the
 * new value.
 */
#include "inspector/views/EffectGroupViews.h"

#include "inspector/ChromaKeySettingsViewController.h"
#include "inspector/EffectGroupViewController.h"
#include "inspector/EffectValuesViewController.h"
#include "inspector/TransitionParametersViewController.h"
#include "inspector/TransitionPropertiesViewController.h"
#include "inspector/views/GroupViewSupport.h"
#include "inspector/views/InspectorContentViewRegistry.h"
#include "platform/foundation/Localization.h"

#include <cmath>

namespace vtl {

namespace {

using detail::localizedText;
using detail::qtText;
using detail::whileAlive;

// Decimals enough for the range's steps.
int decimalsForSpan(double span) {
    // A span of 255 shows whole numbers, 50 shows one decimal and 1 shows two. The limits belong
    // to the coarser side: exactly 100 gives 0 decimals and exactly 10 gives 1.
    return span >= 100 ? 0 : span >= 10 ? 1 : 2;
}

// The cast serves as a type check alone. With no rows there is nothing to bind, so the view needs
// no refresh.
InspectorContentView* makeNoValuesView(InspectorGroupViewController& controller, QWidget* parent) {
    if (!dynamic_cast<EffectGroupViewController*>(&controller)) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(controller, parent);
    // A filter without numbers has only its title bar's buttons.
    content->setFixedHeight(6);
    return content;
}

InspectorContentView* makeValuesView(InspectorGroupViewController& controller, QWidget* parent) {
    auto* group = dynamic_cast<EffectValuesViewController*>(&controller);
    if (!group) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(*group, parent);
    // The number of sliders follows the controller's rows, not the nib name, which is why one
    // maker can serve the one, two and three value nibs.
    for (std::size_t i = 0; i < group->values().rows.size(); ++i) {
        const EffectValueRow& row = group->values().rows[i];
        content->addNumber({qtText(row.label),
                            [group, i] {
                                // Looks the row up by index at each read instead of keeping a
                                // reference to it, so the field follows the group's present rows.
                                // An index past the end reads as 0.
                                const auto& rows = group->values().rows;
                                return i < rows.size() ? rows[i].value : 0.0;
                            },
                            whileAlive(*group, [i](EffectValuesViewController& g,
                                                   double value) { return g.valueChanged(i, value); }),
                            decimalsForSpan(row.maximum - row.minimum), true, row.minimum, row.maximum,
                            [group] { return group->values().enabled; }});
    }
    // Without rows the group shrinks to the same thin strip as a filter that has no numbers.
    if (group->values().rows.empty()) content->setFixedHeight(6);
    content->refresh();
    return content;
}

InspectorContentView* makeChromaKeyView(InspectorGroupViewController& controller, QWidget* parent) {
    using Group = ChromaKeySettingsViewController;
    auto* group = dynamic_cast<Group*>(&controller);
    if (!group) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(*group, parent);
    // One test shared by the colour and both sliders, so they turn on and off together.
    const auto enabled = [group] { return group->values().enabled; };
    content->addColor(
        localizedText("Effect_KeyColour"),
        [group] { return std::optional<RGBAColor>(group->values().color); },
        whileAlive(*group, [](Group& g, const RGBAColor& color) { return g.setColor(color); }), enabled);
    // The range depends on the filter's name as well as the key, and is looked up once; the slider
    // keeps it for as long as this view lives.
    const auto [thresholdLow, thresholdHigh] = effectSliderRange(group->effectName(), Group::thresholdKey);
    content->addNumber({localizedText("Effect_Threshold"), [group] { return group->values().threshold; },
                        whileAlive(*group, [](Group& g, double value) { return g.setThreshold(value); }), 2,
                        true, thresholdLow, thresholdHigh, enabled});
    const auto [smoothingLow, smoothingHigh] = effectSliderRange(group->effectName(), Group::smoothingKey);
    content->addNumber({localizedText("Effect_Smoothing"), [group] { return group->values().smoothing; },
                        whileAlive(*group, [](Group& g, double value) { return g.setSmoothing(value); }), 2,
                        true, smoothingLow, smoothingHigh, enabled});
    content->refresh();
    return content;
}

InspectorContentView* makeTransitionView(InspectorGroupViewController& controller, QWidget* parent) {
    using Group = TransitionPropertiesViewController;
    auto* group = dynamic_cast<Group*>(&controller);
    if (!group) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(*group, parent);
    QStringList types;
    // The position in this list is what transitionChosen() receives and what values().type must
    // answer, so the titles have to stay in the order of the type numbers.
    for (const std::string& title : Group::typeTitles())
        types << qtText(title);
    const auto enabled = [group] { return group->values().enabled; };
    // Choosing another type rebuilds the pane, this group among the rest.
    content->addChoice(
        localizedText("Transition_Type"), types, [group] { return group->values().type; },
        whileAlive(*group, [](Group& g, int type) { return g.transitionChosen(type); }), enabled);
    // The sliders span the transition's length, read again with every refresh.
    InspectorContentView::NumberRow start{
        localizedText("Transition_Start"),
        [group] { return group->values().start; },
        whileAlive(*group, [](Group& g, double t) { return g.transitionStartTimeSet(t); }),
        2,
        false,
        0,
        1,
        enabled};
    InspectorContentView::NumberRow end{
        localizedText("Transition_End"),
        [group] { return group->values().end; },
        whileAlive(*group, [](Group& g, double t) { return g.transitionEndTimeSet(t); }),
        2,
        false,
        0,
        1,
        enabled};
    // The length is taken here, when the view is built, and both sliders keep it as their maximum;
    // a refresh moves the handles only. The lower limit of 0.01 keeps the span above zero, since
    // addNumber() does not place a handle on a zero span. With a length of 2, a start of 0.5 puts
    // the handle at step 250 of 1000.
    const double duration = std::max(group->values().duration, 0.01);
    // Replaces the placeholder range given above, so both rows get a slider from 0 to the length.
    start.hasSlider = end.hasSlider = true;
    start.maximum = end.maximum = duration;
    content->addNumber(std::move(start));
    content->addNumber(std::move(end));
    content->refresh();
    return content;
}

InspectorContentView* makeTransitionParametersView(InspectorGroupViewController& controller,
                                                   QWidget* parent) {
    using Group = TransitionParametersViewController;
    auto* group = dynamic_cast<Group*>(&controller);
    if (!group) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(*group, parent);
    const auto enabled = [group] { return group->values().enabled; };
    // The index counts colours and numbers together: with a colour first and a number second, the
    // number reports its changes as parameter 1 although it is the view's first number field.
    for (std::size_t i = 0; i < group->values().parameters.size(); ++i) {
        const TransitionParameter& parameter = group->values().parameters[i];
        if (parameter.kind == TransitionParameter::Kind::Color) {
            content->addColor(
                qtText(parameter.label),
                [group, i] { return std::optional<RGBAColor>(group->values().parameters[i].color); },
                whileAlive(*group,
                           [i](Group& g, const RGBAColor& color) { return g.colorChanged(i, color); }),
                enabled);
            // A colour has its row by now; going on would give the same parameter a number row as
            // well.
            continue;
        }
        content->addNumber(
            {qtText(parameter.label), [group, i] { return group->values().parameters[i].value; },
             whileAlive(*group, [i](Group& g, double value) { return g.parameterChanged(i, value); }),
             decimalsForSpan(parameter.maximum - parameter.minimum), true, parameter.minimum,
             parameter.maximum, enabled});
    }
    content->refresh();
    return content;
}

} // namespace

void registerEffectAndTransitionContentViews(InspectorContentViewRegistry& registry) {
    registry.registerView("SimpleEffectNoValues", makeNoValuesView);
    // These names share one maker, because the rows come from the controller's values.
    for (const char* nib : {"SimpleEffectOneValue", "SimpleEffectTwoValues", "SimpleEffectThreeValues"})
        registry.registerView(nib, makeValuesView);
    registry.registerView("ChromaKeySettings", makeChromaKeyView);
    registry.registerView("TransitionProperties.nib", makeTransitionView);
    for (const char* nib : {"CopyMachineTransition.nib", "CurlTransition.nib", "CurlWithShadowTransition.nib",
                            "RippleTransition.nib", "BarSwipeTransition.nib", "BlurDissolveTransition.nib",
                            "ColorTransitionSettings.nib"})
        registry.registerView(nib, makeTransitionParametersView);
}

} // namespace vtl
