#pragma once
// The group of an effect with three numbers. Created by the pane's effect pass through the group
// registry; main thread only.

#include "inspector/EffectValuesViewController.h"
#include "inspector/InspectorGroupViewController.h"

namespace vtl {

class SimpleEffectThreeValuesViewController final : public EffectValuesViewController {
public:
    explicit SimpleEffectThreeValuesViewController(InspectorGroupSpec spec)
        : EffectValuesViewController(std::move(spec), 3) {}
};

} // namespace vtl
