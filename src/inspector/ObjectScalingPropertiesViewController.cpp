#include "inspector/ObjectScalingPropertiesViewController.h"

#include "objects/CompositionRectangularObject.h"

namespace vtl {

void ObjectScalingPropertiesViewController::readValues(const CompositionRectangularObject& object,
                                                       double time) {
    values_ = {object.scalingFactorForTime(time), object.ratioForTime(time)};
}

Status ObjectScalingPropertiesViewController::scalingChanged(double factor) {
    return editValue("Scaling", factor,
                     [factor](CompositionRectangularObject& o, double t) { o.setScalingFactor(factor, t); });
}

Status ObjectScalingPropertiesViewController::ratioChanged(double ratio) {
    return editValue("Scaling", ratio,
                     [ratio](CompositionRectangularObject& o, double t) { o.setRatio(ratio, t); });
}

} // namespace vtl
