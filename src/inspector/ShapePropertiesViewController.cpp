/*
 * Moves a shape's fill settings between the object and the group's values. Colour and filled are
 * read and written for a given time, while filling around is one setting for the whole shape. The
 * three changes share the undo name "Shape" and go through editValue(), which hands each the
 * object and the time.
 */
#include "inspector/ShapePropertiesViewController.h"

#include "inspector/AppearanceGroupSupport.h"
#include "objects/CompositionShapeObject.h"

namespace vtl {

using detail::anyFiniteValue;
using detail::asShape;

void ShapePropertiesViewController::readValues(const CompositionRectangularObject& object, double time) {
    const CompositionShapeObject* shape = asShape(object);
    // The values stay as they were when the object is no shape.
    if (!shape) return;
    values_.color = shape->colorForTime(time);
    values_.filled = shape->isFilledForTime(time);
    values_.fillsAround = shape->fillsAround();
}

Status ShapePropertiesViewController::filledChanged(bool filled) {
    return editValue("Shape", anyFiniteValue, [filled](CompositionRectangularObject& o, double t) {
        if (CompositionShapeObject* shape = asShape(o)) shape->setFilled(filled, t);
    });
}

Status ShapePropertiesViewController::fillColorChanged(const RGBAColor& color) {
    return editValue("Shape", anyFiniteValue, [color](CompositionRectangularObject& o, double t) {
        if (CompositionShapeObject* shape = asShape(o)) shape->setColor(color, t);
    });
}

Status ShapePropertiesViewController::fillAroundChanged(bool fillsAround) {
    // The time is left unnamed because setFillsAround() takes none.
    return editValue("Shape", anyFiniteValue, [fillsAround](CompositionRectangularObject& o, double) {
        if (CompositionShapeObject* shape = asShape(o)) shape->setFillsAround(fillsAround);
    });
}

} // namespace vtl
