#pragma once
// The colour of colour transitions. Created by the pane through the group registry; main thread
// only.

#include "inspector/TransitionParametersViewController.h"

namespace vtl {

class ColorTransitionSettingsViewController final : public TransitionParametersViewController {
public:
    explicit ColorTransitionSettingsViewController(InspectorGroupSpec spec);
};

} // namespace vtl
