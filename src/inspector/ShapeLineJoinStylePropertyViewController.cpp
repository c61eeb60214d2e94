/*
 * Reads a shape's line join into the group's values and writes a chosen one back through
 * editValue(). The join is one setting for all times, while enabled depends on whether the frame
 * is drawn at the time read. Objects that are no shape are passed over in both directions.
 */
#include "inspector/ShapeLineJoinStylePropertyViewController.h"

#include "inspector/AppearanceGroupSupport.h"
#include "objects/CompositionShapeObject.h"

namespace vtl {

using detail::anyFiniteValue;
using detail::asShape;

void ShapeLineJoinStylePropertyViewController::readValues(const CompositionRectangularObject& object,
                                                          double time) {
    const CompositionShapeObject* shape = asShape(object);
    if (!shape) return;
    values_.lineJoinStyle = shape->lineJoinStyle();
    values_.enabled = shape->drawsFrameAtTime(time);
}

Status ShapeLineJoinStylePropertyViewController::lineJoinStyleChosen(std::uint64_t style) {
    return editValue("Line Join", anyFiniteValue, [style](CompositionRectangularObject& o, double) {
        if (CompositionShapeObject* shape = asShape(o)) shape->setLineJoinStyle(style);
    });
}

} // namespace vtl
