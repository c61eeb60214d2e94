#pragma once
// The parameters of the page curl with shadow: angle, radius, shadow size and shadow amount.
// Created by the pane through the group registry; main thread only.

#include "inspector/CurlTransitionPropertiesViewController.h"

namespace vtl {

class CurlWithShadowTransitionPropertiesViewController final : public CurlTransitionPropertiesViewController {
public:
    explicit CurlWithShadowTransitionPropertiesViewController(InspectorGroupSpec spec);
};

} // namespace vtl
