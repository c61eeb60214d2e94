#include "inspector/ObjectFrameRectPropertiesViewController.h"

#include "objects/CompositionRectangularObject.h"

#include <cmath>

namespace vtl {

void ObjectFrameRectPropertiesViewController::readValues(const CompositionRectangularObject& object,
                                                         double time) {
    const Rect rect = object.rectForTime(time);
    values_ = {rect.size.width, rect.size.height};
}

Status ObjectFrameRectPropertiesViewController::widthChanged(double width) {
    if (std::isfinite(width) && width < minimumSide) {
        takeValuesFromObject();
        return fail("The width must be at least 2 points.");
    }
    return editValue("Size", width, [width](CompositionRectangularObject& o, double t) {
        Rect rect = o.rectForTime(t);
        rect.size.width = width;
        o.setRect(rect, t);
    });
}

Status ObjectFrameRectPropertiesViewController::heightChanged(double height) {
    if (std::isfinite(height) && height < minimumSide) {
        takeValuesFromObject();
        return fail("The height must be at least 2 points.");
    }
    return editValue("Size", height, [height](CompositionRectangularObject& o, double t) {
        Rect rect = o.rectForTime(t);
        rect.size.height = height;
        o.setRect(rect, t);
    });
}

} // namespace vtl
