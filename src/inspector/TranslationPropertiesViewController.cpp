#include "inspector/TranslationPropertiesViewController.h"

#include "objects/CompositionRectangularObject.h"

namespace vtl {

void TranslationPropertiesViewController::readValues(const CompositionRectangularObject& object,
                                                     double time) {
    values_ = {object.xPositionForTime(time), object.yPositionForTime(time)};
}

Status TranslationPropertiesViewController::xChanged(double x) {
    return editValue("Position", x, [x](CompositionRectangularObject& o, double t) {
        o.setXPosition(static_cast<float>(x), t);
    });
}

Status TranslationPropertiesViewController::yChanged(double y) {
    return editValue("Position", y, [y](CompositionRectangularObject& o, double t) {
        o.setYPosition(static_cast<float>(y), t);
    });
}

} // namespace vtl
