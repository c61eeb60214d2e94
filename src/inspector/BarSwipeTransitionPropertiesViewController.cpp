/*
 * Hands the shared transition group three parameters, each an attribute name with its label key;
 * reading, editing and undo are left to the base class.
 */
#include "inspector/BarSwipeTransitionPropertiesViewController.h"

namespace vtl {

BarSwipeTransitionPropertiesViewController::BarSwipeTransitionPropertiesViewController(
    InspectorGroupSpec spec)
    : TransitionParametersViewController(std::move(spec), {{"inputAngle", "Transition_Angle"},
                                                           {"inputWidth", "Transition_Width"},
                                                           {"inputBarOffset", "Transition_Offset"}}) {}

} // namespace vtl
