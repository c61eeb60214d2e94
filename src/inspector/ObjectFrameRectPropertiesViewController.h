#pragma once
// The width and height of a visual object at the current time; sides below 2 points are refused.
// Created by the pane through the group registry; main thread only.

#include "inspector/VisualNumbersGroupController.h"

namespace vtl {

class ObjectFrameRectPropertiesViewController final : public VisualNumbersGroupController {
public:
    struct Values {
        double width = 0;
        double height = 0;
    };
    // Smaller sizes are refused.
    static constexpr double minimumSide = 2.0;
    explicit ObjectFrameRectPropertiesViewController(InspectorGroupSpec spec);
    Values values() const { return {number(0), number(1)}; }
    Status widthChanged(double value) { return numberChanged(0, value); }
    Status heightChanged(double value) { return numberChanged(1, value); }
};

} // namespace vtl
