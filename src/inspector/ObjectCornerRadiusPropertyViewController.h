#pragma once
// The corner radius of a visual object at the current time. Created by the pane through the group
// registry; main thread only.

#include "inspector/VisualObjectGroupController.h"

namespace vtl {

class ObjectCornerRadiusPropertyViewController final : public VisualObjectGroupController {
public:
    struct Values {
        double radius = 0;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status radiusChanged(double radius);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

} // namespace vtl
