#pragma once
// The shadow group of a visual object at the current time: its own shadow or the shared one,
// colour, opacity, blur, distance and angle. Values carry what the view shows and what is enabled;
// each action is one undo step and the values are read again afterwards. Created by the pane
// through the group registry; main thread only.

#include "inspector/VisualObjectGroupController.h"
#include "model/RGBAColor.h"

#include <optional>

namespace vtl {

class ObjectFrameShadowPropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        bool drawsShadow = false;
        bool usesGlobalShadow = false;
        std::optional<RGBAColor> color;
        double opacity = 0;
        double radius = 0;
        double distance = 0;
        double angle = 0;
        bool usesGlobalShadowEnabled = false;
        // The colour and the four values.
        bool ownValuesEnabled = false;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status drawsShadowChanged(bool draws);
    Status usesGlobalShadowChanged(bool uses);
    Status shadowColorChanged(const RGBAColor& color);
    Status shadowOpacityChanged(double value);
    Status shadowRadiusChanged(double value);
    Status shadowDistanceChanged(double value);
    Status shadowAngleChanged(double value);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

} // namespace vtl
