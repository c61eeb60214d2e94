#pragma once
// The rotation (degrees) and opacity of a visual object at the current time. Created by the pane
// through the group registry; main thread only.

#include "inspector/VisualObjectGroupController.h"

namespace vtl {

class ObjectFramePropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        double rotationDegrees = 0;
        double opacity = 1;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status rotationChanged(double degrees);
    Status opacityChanged(double opacity);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

} // namespace vtl
