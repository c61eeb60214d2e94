/*
 * Builds on the curl controller through its protected constructor, giving four parameters in place
 * of two.
 */
#include "inspector/CurlWithShadowTransitionPropertiesViewController.h"

namespace vtl {

// This list replaces the curl's own, so angle and radius are repeated; without them only the
// shadow rows would reach the base.
CurlWithShadowTransitionPropertiesViewController::CurlWithShadowTransitionPropertiesViewController(
    InspectorGroupSpec spec)
    : CurlTransitionPropertiesViewController(std::move(spec),
                                             {{"inputAngle", "Transition_Angle"},
                                              {"inputRadius", "Transition_Radius"},
                                              {"inputShadowSize", "Transition_ShadowSize"},
                                              {"inputShadowAmount", "Transition_ShadowAmount"}}) {}

} // namespace vtl
