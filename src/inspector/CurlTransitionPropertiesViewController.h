#pragma once
// The parameters of the page curl transition: angle and radius; the curl with shadow adds its own.
// Created by the pane through the group registry; main thread only.

#include "inspector/TransitionParametersViewController.h"

namespace vtl {

class CurlTransitionPropertiesViewController : public TransitionParametersViewController {
public:
    explicit CurlTransitionPropertiesViewController(InspectorGroupSpec spec);

protected:
    CurlTransitionPropertiesViewController(InspectorGroupSpec spec, std::vector<Key> keys);
};

} // namespace vtl
