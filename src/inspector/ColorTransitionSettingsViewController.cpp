/*
 * Hands the shared transition group one parameter of kind Color, transitionColor, with its label
 * key; everything else is inherited.
 */
#include "inspector/ColorTransitionSettingsViewController.h"

namespace vtl {

ColorTransitionSettingsViewController::ColorTransitionSettingsViewController(InspectorGroupSpec spec)
    : TransitionParametersViewController(std::move(spec), {{"transitionColor", "Transition_Color_Label",
                                                            TransitionParameter::Kind::Color}}) {}

} // namespace vtl
