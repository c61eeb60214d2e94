#pragma once
// The frame drawing group of a visual object at the current time: whether a frame is drawn, its
// thickness and colour. Values carry what the view shows and what is enabled; each action is one
// undo step and the values are read again afterwards. Created by the pane through the group
// registry; main thread only.

#include "inspector/VisualObjectGroupController.h"
#include "model/RGBAColor.h"

#include <optional>

namespace vtl {

class ObjectFrameDrawingPropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        bool drawsFrame = false;
        double thickness = 0;
        // Kept as it was when the object has none.
        std::optional<RGBAColor> color;
        bool thicknessAndColorEnabled = false;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status drawsFrameChanged(bool draws);
    Status frameThicknessChanged(double thickness);
    Status frameColorChanged(const RGBAColor& color);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

} // namespace vtl
