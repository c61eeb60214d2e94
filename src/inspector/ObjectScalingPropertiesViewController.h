#pragma once
// The scaling factor and ratio of a visual object at the current time. Created by the pane through
// the group registry; main thread only.

#include "inspector/VisualObjectGroupController.h"

namespace vtl {

class ObjectScalingPropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        double scaling = 1;
        double ratio = 1;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status scalingChanged(double factor);
    Status ratioChanged(double ratio);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

} // namespace vtl
