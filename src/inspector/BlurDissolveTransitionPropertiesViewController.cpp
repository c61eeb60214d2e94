/*
 * Hands the shared transition group one number parameter, inputRadius, with its label key and the
 * extra flag set; everything else is inherited.
 */
#include "inspector/BlurDissolveTransitionPropertiesViewController.h"

namespace vtl {

BlurDissolveTransitionPropertiesViewController::BlurDissolveTransitionPropertiesViewController(
    InspectorGroupSpec spec)
    : TransitionParametersViewController(std::move(spec), {{"inputRadius", "Transition_BlurAmount",
                                                            TransitionParameter::Kind::Number, true}}) {}

} // namespace vtl
