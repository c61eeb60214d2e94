#pragma once
// The fill group of a shape at the current time: filled, fill colour and filling around. Values
// carry what the view shows and what is enabled; each action is one undo step and the values are
// read again afterwards. Created by the pane through the group registry; main thread only.

#include "inspector/VisualObjectGroupController.h"
#include "model/RGBAColor.h"

namespace vtl {

class ShapePropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        bool filled = false;
        bool fillsAround = false;
        RGBAColor color;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status filledChanged(bool filled);
    Status fillColorChanged(const RGBAColor& color);
    Status fillAroundChanged(bool fillsAround);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

} // namespace vtl
