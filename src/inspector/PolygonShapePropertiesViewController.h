#pragma once
// The polygon group of a shape at the current time: corners, variant and ray inset. Values carry
// what the view shows and what is enabled; each action is one undo step and the values are read
// again afterwards. Created by the pane through the group registry; main thread only.

#include "inspector/VisualObjectGroupController.h"

namespace vtl {

class PolygonShapePropertiesViewController final : public VisualObjectGroupController {
public:
    enum class Variant { Polygon = 0, Star = 1, Bubble = 2 };
    struct Values {
        int corners = 0;
        Variant variant = Variant::Polygon;
        double rayInset = 0;
        bool rayInsetEnabled = false;
    };
    static constexpr int minimumCorners = 3;
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    // Fewer than three corners are refused.
    Status numberCornersChanged(double corners);
    // By the pop-up's index; an index that names no variant only refreshes.
    Status variantChanged(int index);
    Status rayInsetChanged(double inset);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

} // namespace vtl
