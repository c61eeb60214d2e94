/*
 * Supplies only the string pairs for inputWidth and inputScale; the base class does the rest.
 */
#include "inspector/RippleTransitionPropertiesViewController.h"

namespace vtl {

RippleTransitionPropertiesViewController::RippleTransitionPropertiesViewController(InspectorGroupSpec spec)
    : TransitionParametersViewController(
          std::move(spec), {{"inputWidth", "Transition_Width"}, {"inputScale", "Transition_Scale"}}) {}

} // namespace vtl
