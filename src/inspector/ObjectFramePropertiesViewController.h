#pragma once
// The rotation (degrees) and opacity of a visual object at the current time. Created by the pane
// through the group registry; main thread only.

#include "inspector/VisualNumbersGroupController.h"

namespace vtl {

class ObjectFramePropertiesViewController final : public VisualNumbersGroupController {
public:
    struct Values {
        double rotationDegrees = 0;
        double opacity = 1;
    };
    explicit ObjectFramePropertiesViewController(InspectorGroupSpec spec);
    Values values() const { return {number(0), number(1)}; }
    Status rotationChanged(double value) { return numberChanged(0, value); }
    Status opacityChanged(double value) { return numberChanged(1, value); }
};

} // namespace vtl
