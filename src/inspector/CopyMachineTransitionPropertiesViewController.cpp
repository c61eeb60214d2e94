/*
 * Hands the shared transition base a fixed table pairing each parameter key with its label key; no
 * other logic lives here.
 */
#include "inspector/CopyMachineTransitionPropertiesViewController.h"

namespace vtl {

// Colour alone names its kind; the other three take the default.
CopyMachineTransitionPropertiesViewController::CopyMachineTransitionPropertiesViewController(
    InspectorGroupSpec spec)
    : TransitionParametersViewController(
          std::move(spec), {{"inputColor", "Transition_Color_Label", TransitionParameter::Kind::Color},
                            {"inputOpacity", "Transition_Opacity"},
                            {"inputAngle", "Transition_Angle"},
                            {"inputWidth", "Transition_Width"}}) {}

} // namespace vtl
