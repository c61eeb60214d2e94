#pragma once
// The parameters of the ripple transition: width and scale. Created by the pane through the group
// registry; main thread only.

#include "inspector/TransitionParametersViewController.h"

namespace vtl {

class RippleTransitionPropertiesViewController final : public TransitionParametersViewController {
public:
    explicit RippleTransitionPropertiesViewController(InspectorGroupSpec spec);
};

} // namespace vtl
