#pragma once
// The corner radius of a visual object at the current time. Created by the pane through the group
// registry; main thread only.

#include "inspector/VisualNumbersGroupController.h"

namespace vtl {

class ObjectCornerRadiusPropertyViewController final : public VisualNumbersGroupController {
public:
    struct Values {
        double radius = 0;
    };
    explicit ObjectCornerRadiusPropertyViewController(InspectorGroupSpec spec);
    Values values() const { return {number(0)}; }
    Status radiusChanged(double value) { return numberChanged(0, value); }
};

} // namespace vtl
