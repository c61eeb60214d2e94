/*
 * Copies an object's frame settings into values_ for the view, and turns each user action into an
 * edit of the object at the current time. The three edits share the undo name "Frame". Thickness
 * is passed to editValue to be checked, while the switch and the colour have no number of their
 * own and pass anyFiniteValue in its place.
 */
#include "inspector/ObjectFrameDrawingPropertiesViewController.h"

#include "inspector/AppearanceGroupSupport.h"
#include "objects/CompositionRectangularObject.h"

namespace vtl {

using detail::anyFiniteValue;

void ObjectFrameDrawingPropertiesViewController::readValues(const CompositionRectangularObject& object,
                                                            double time) {
    values_.drawsFrame = object.drawsFrameAtTime(time);
    values_.thickness = object.frameThicknessForTime(time);
    values_.thicknessAndColorEnabled = values_.drawsFrame;
    // With no frame drawn the colour is not read, so values_.color keeps the last one seen.
    if (values_.drawsFrame) values_.color = object.frameColorForTime(time);
}

Status ObjectFrameDrawingPropertiesViewController::drawsFrameChanged(bool draws) {
    return editValue("Frame", anyFiniteValue,
                     [draws](CompositionRectangularObject& o, double t) { o.setDrawsFrame(draws, t); });
}

Status ObjectFrameDrawingPropertiesViewController::frameThicknessChanged(double thickness) {
    return editValue("Frame", thickness, [thickness](CompositionRectangularObject& o, double t) {
        o.setFrameThickness(static_cast<float>(thickness), t);
    });
}

Status ObjectFrameDrawingPropertiesViewController::frameColorChanged(const RGBAColor& color) {
    return editValue("Frame", anyFiniteValue,
                     [color](CompositionRectangularObject& o, double t) { o.setFrameColor(color, t); });
}

} // namespace vtl
