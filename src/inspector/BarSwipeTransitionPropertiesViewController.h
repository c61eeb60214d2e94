#pragma once
// The parameters of the bar swipe transition: angle, width and bar offset. Created by the pane
// through the group registry; main thread only.

#include "inspector/TransitionParametersViewController.h"

namespace vtl {

class BarSwipeTransitionPropertiesViewController final : public TransitionParametersViewController {
public:
    explicit BarSwipeTransitionPropertiesViewController(InspectorGroupSpec spec);
};

} // namespace vtl
