/*
 * Supplies the curl's parameter table to the shared transition base, either its own two rows or a
 * derived class's list.
 */
#include "inspector/CurlTransitionPropertiesViewController.h"

namespace vtl {

CurlTransitionPropertiesViewController::CurlTransitionPropertiesViewController(InspectorGroupSpec spec)
    : TransitionParametersViewController(
          std::move(spec), {{"inputAngle", "Transition_Angle"}, {"inputRadius", "Transition_Radius"}}) {}

// Passes the keys on unchanged: angle and radius are not added, so the caller must list them.
CurlTransitionPropertiesViewController::CurlTransitionPropertiesViewController(InspectorGroupSpec spec,
                                                                               std::vector<Key> keys)
    : TransitionParametersViewController(std::move(spec), std::move(keys)) {}

} // namespace vtl
