#pragma once
// The parameter of the blur dissolve: the blur amount, which lives in its helper filter. Created by
// the pane through the group registry; main thread only.

#include "inspector/TransitionParametersViewController.h"

namespace vtl {

class BlurDissolveTransitionPropertiesViewController final : public TransitionParametersViewController {
public:
    explicit BlurDissolveTransitionPropertiesViewController(InspectorGroupSpec spec);
};

} // namespace vtl
