#pragma once
// The group of an effect with one number. Created by the pane's effect pass through the group
// registry; main thread only.

#include "inspector/EffectValuesViewController.h"
#include "inspector/InspectorGroupViewController.h"

namespace vtl {

class SimpleEffectOneValueViewController final : public EffectValuesViewController {
public:
    explicit SimpleEffectOneValueViewController(InspectorGroupSpec spec)
        : EffectValuesViewController(std::move(spec), 1) {}
};

} // namespace vtl
