#include "inspector/ObjectCornerRadiusPropertyViewController.h"

#include "objects/CompositionRectangularObject.h"

namespace vtl {

void ObjectCornerRadiusPropertyViewController::readValues(const CompositionRectangularObject& object,
                                                          double time) {
    values_ = {object.cornerRadiusForTime(time)};
}

Status ObjectCornerRadiusPropertyViewController::radiusChanged(double radius) {
    return editValue("Corner Radius", radius, [radius](CompositionRectangularObject& o, double t) {
        o.setCornerRadius(static_cast<float>(radius), t);
    });
}

} // namespace vtl
