#pragma once
// The group of an effect with two numbers. Created by the pane's effect pass through the group
// registry; main thread only.

#include "inspector/EffectValuesViewController.h"
#include "inspector/InspectorGroupViewController.h"

namespace vtl {

class SimpleEffectTwoValuesViewController final : public EffectValuesViewController {
public:
    explicit SimpleEffectTwoValuesViewController(InspectorGroupSpec spec)
        : EffectValuesViewController(std::move(spec), 2) {}
};

} // namespace vtl
