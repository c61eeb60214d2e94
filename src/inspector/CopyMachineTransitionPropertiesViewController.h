#pragma once
// The parameters of the copy machine transition: colour, opacity, angle and width. Created by the
// pane through the group registry; main thread only.

#include "inspector/TransitionParametersViewController.h"

namespace vtl {

class CopyMachineTransitionPropertiesViewController final : public TransitionParametersViewController {
public:
    explicit CopyMachineTransitionPropertiesViewController(InspectorGroupSpec spec);
};

} // namespace vtl
