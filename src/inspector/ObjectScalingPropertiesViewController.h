#pragma once
// The scaling factor and ratio of a visual object at the current time. Created by the pane through
// the group registry; main thread only.

#include "inspector/VisualNumbersGroupController.h"

namespace vtl {

class ObjectScalingPropertiesViewController final : public VisualNumbersGroupController {
public:
    struct Values {
        double scaling = 1;
        double ratio = 1;
    };
    explicit ObjectScalingPropertiesViewController(InspectorGroupSpec spec);
    Values values() const { return {number(0), number(1)}; }
    Status scalingChanged(double value) { return numberChanged(0, value); }
    Status ratioChanged(double value) { return numberChanged(1, value); }
};

} // namespace vtl
