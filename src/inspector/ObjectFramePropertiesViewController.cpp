#include "inspector/ObjectFramePropertiesViewController.h"

#include "objects/CompositionRectangularObject.h"

namespace vtl {

void ObjectFramePropertiesViewController::readValues(const CompositionRectangularObject& object,
                                                     double time) {
    values_ = {object.rotationForTime(time), object.opacityForTime(time)};
}

Status ObjectFramePropertiesViewController::rotationChanged(double degrees) {
    return editValue("Rotation", degrees, [degrees](CompositionRectangularObject& o, double t) {
        o.setRotation(static_cast<float>(degrees), t);
    });
}

Status ObjectFramePropertiesViewController::opacityChanged(double opacity) {
    return editValue("Opacity", opacity, [opacity](CompositionRectangularObject& o, double t) {
        o.setOpacity(static_cast<float>(opacity), t);
    });
}

} // namespace vtl
