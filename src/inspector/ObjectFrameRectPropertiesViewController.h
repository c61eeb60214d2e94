#pragma once
// The width and height of a visual object at the current time; sides below 2 points are refused.
// Created by the pane through the group registry; main thread only.

#include "inspector/VisualObjectGroupController.h"

namespace vtl {

class ObjectFrameRectPropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        double width = 0;
        double height = 0;
    };
    // Smaller sizes are refused.
    static constexpr double minimumSide = 2.0;
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status widthChanged(double width);
    Status heightChanged(double height);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

} // namespace vtl
