/*
 * Connects the frame, shadow, shape, polygon and line join groups to their object. Each readValues
 * copies the object's state at a given time into values_, along with flags telling which controls
 * make sense, and the change methods write back through editValue, which gets the number to check
 * and a function that applies it. Settings whose setters take a time are written at the time
 * editValue passes in; the others ignore it. The last three groups need a shape and neither read
 * nor write anything else.
 */
#include "inspector/ObjectAppearanceGroupControllers.h"

#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionShapeObject.h"

#include <cmath>

namespace vtl {

namespace {

// The groups of a shape only ever show shapes; anything else is a wrong registration.
CompositionShapeObject* asShape(CompositionRectangularObject& object) {
    // Null for an object that is no shape; the callers test for it and leave the object alone.
    return dynamic_cast<CompositionShapeObject*>(&object);
}
const CompositionShapeObject* asShape(const CompositionRectangularObject& object) {
    return dynamic_cast<const CompositionShapeObject*>(&object);
}

// A flag or a choice has no bad values; one undo step through the numeric path.
constexpr double anyFiniteValue = 0;

} // namespace

// --- Frame drawing

void ObjectFrameDrawingPropertiesViewController::readValues(const CompositionRectangularObject& object,
                                                            double time) {
    values_.drawsFrame = object.drawsFrameAtTime(time);
    values_.thickness = object.frameThicknessForTime(time);
    // Thickness and colour can be edited only while the frame is drawn at this time.
    values_.thicknessAndColorEnabled = values_.drawsFrame;
    // Without a frame the colour isn't read, so values_ keeps the one shown before.
    if (values_.drawsFrame) values_.color = object.frameColorForTime(time);
}

Status ObjectFrameDrawingPropertiesViewController::drawsFrameChanged(bool draws) {
    return editValue("Frame", anyFiniteValue,
                     [draws](CompositionRectangularObject& o, double t) { o.setDrawsFrame(draws, t); });
}

Status ObjectFrameDrawingPropertiesViewController::frameThicknessChanged(double thickness) {
    // The double is what editValue checks; it is narrowed to float only when applied.
    return editValue("Frame", thickness, [thickness](CompositionRectangularObject& o, double t) {
        o.setFrameThickness(static_cast<float>(thickness), t);
    });
}

Status ObjectFrameDrawingPropertiesViewController::frameColorChanged(const RGBAColor& color) {
    return editValue("Frame", anyFiniteValue,
                     [color](CompositionRectangularObject& o, double t) { o.setFrameColor(color, t); });
}

// --- Shadow

void ObjectFrameShadowPropertiesViewController::readValues(const CompositionRectangularObject& object,
                                                           double time) {
    values_.drawsShadow = object.drawsShadowAtTime(time);
    values_.usesGlobalShadow = object.usesGlobalShadow();
    // Read only while a shadow is drawn, so the last colour stays in values_ otherwise. The
    // numbers below are read in both cases.
    if (values_.drawsShadow) values_.color = object.shadowColorForTime(time);
    values_.opacity = object.shadowOpacityForTime(time);
    values_.radius = object.shadowRadiusForTime(time);
    values_.distance = object.shadowDistanceForTime(time);
    values_.angle = object.shadowAngleForTime(time);
    values_.usesGlobalShadowEnabled = values_.drawsShadow;
    // The object's own values count only when a shadow is drawn and the global one isn't used.
    // With both flags set, the global switch stays enabled and the own values are disabled.
    values_.ownValuesEnabled = values_.drawsShadow && !values_.usesGlobalShadow;
}

Status ObjectFrameShadowPropertiesViewController::drawsShadowChanged(bool draws) {
    return editValue("Shadow", anyFiniteValue,
                     [draws](CompositionRectangularObject& o, double t) { o.setDrawsShadow(draws, t); });
}

Status ObjectFrameShadowPropertiesViewController::usesGlobalShadowChanged(bool uses) {
    // The time is ignored: using the global shadow is one setting for the object, not one written
    // at the playhead.
    return editValue("Shadow", anyFiniteValue,
                     [uses](CompositionRectangularObject& o, double) { o.setUsesGlobalShadow(uses); });
}

Status ObjectFrameShadowPropertiesViewController::shadowColorChanged(const RGBAColor& color) {
    return editValue("Shadow", anyFiniteValue,
                     [color](CompositionRectangularObject& o, double t) { o.setShadowColor(color, t); });
}

Status ObjectFrameShadowPropertiesViewController::shadowOpacityChanged(double value) {
    // The value passes through editValue as a double and is narrowed when applied, as are radius,
    // distance and angle below.
    return editValue("Shadow", value, [value](CompositionRectangularObject& o, double t) {
        o.setShadowOpacity(static_cast<float>(value), t);
    });
}

Status ObjectFrameShadowPropertiesViewController::shadowRadiusChanged(double value) {
    return editValue("Shadow", value, [value](CompositionRectangularObject& o, double t) {
        o.setShadowRadius(static_cast<float>(value), t);
    });
}

Status ObjectFrameShadowPropertiesViewController::shadowDistanceChanged(double value) {
    return editValue("Shadow", value, [value](CompositionRectangularObject& o, double t) {
        o.setShadowDistance(static_cast<float>(value), t);
    });
}

Status ObjectFrameShadowPropertiesViewController::shadowAngleChanged(double value) {
    return editValue("Shadow", value, [value](CompositionRectangularObject& o, double t) {
        o.setShadowAngle(static_cast<float>(value), t);
    });
}

// --- Shape

void ShapePropertiesViewController::readValues(const CompositionRectangularObject& object, double time) {
    const CompositionShapeObject* shape = asShape(object);
    // Leaves values_ as it was when the object is no shape.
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
    // Filling around has no time, so the choice holds for the whole shape, unlike its fill and
    // colour.
    return editValue("Shape", anyFiniteValue, [fillsAround](CompositionRectangularObject& o, double) {
        if (CompositionShapeObject* shape = asShape(o)) shape->setFillsAround(fillsAround);
    });
}

// --- Polygon

void PolygonShapePropertiesViewController::readValues(const CompositionRectangularObject& object,
                                                      double time) {
    const CompositionShapeObject* shape = asShape(object);
    if (!shape) return;
    // The count at a given time may lie between whole numbers, so it is rounded to the nearest:
    // 4.6 shows as 5.
    values_.corners = static_cast<int>(std::lround(shape->numberOfCornersAtTime(time)));
    const bool star = shape->isStarAtTime(time);
    const bool bubble = shape->isBubbleAtTime(time);
    // Star is tested first, so a shape with both flags set shows as a star.
    values_.variant = star ? Variant::Star : bubble ? Variant::Bubble : Variant::Polygon;
    values_.rayInset = shape->rayInsetAtTime(time);
    // The inset applies to stars and bubbles; a plain polygon still has its value read, but the
    // control is disabled.
    values_.rayInsetEnabled = star || bubble;
}

Status PolygonShapePropertiesViewController::numberCornersChanged(double corners) {
    // Only finite numbers are judged here; NaN and infinity go on to editValue. On refusal the
    // values are read again, so that values_ holds the shape's real count.
    if (std::isfinite(corners) && corners < minimumCorners) {
        takeValuesFromObject();
        return fail("A polygon has at least three corners.");
    }
    return editValue("Polygon", corners, [corners](CompositionRectangularObject& o, double t) {
        if (CompositionShapeObject* shape = asShape(o))
            shape->setNumberOfCorners(static_cast<std::uint32_t>(corners), t);
    });
}

Status PolygonShapePropertiesViewController::variantChanged(int index) {
    // The index stands for one of the three variants. Any other is dropped without an error, and
    // the values are read again.
    if (index < 0 || index > 2) {
        takeValuesFromObject();
        return {};
    }
    const bool star = index == static_cast<int>(Variant::Star);
    const bool bubble = index == static_cast<int>(Variant::Bubble);
    return editValue("Polygon", anyFiniteValue, [star, bubble](CompositionRectangularObject& o, double t) {
        if (CompositionShapeObject* shape = asShape(o)) {
            // Both flags are written in the same edit, so choosing one variant clears the other:
            // Star sets true and false, Bubble false and true, and Polygon clears both.
            shape->setIsStar(star, t);
            shape->setIsBubble(bubble, t);
        }
    });
}

Status PolygonShapePropertiesViewController::rayInsetChanged(double inset) {
    // The inset is passed on as a double, without the narrowing used for frame and shadow values.
    return editValue("Polygon", inset, [inset](CompositionRectangularObject& o, double t) {
        if (CompositionShapeObject* shape = asShape(o)) shape->setRayInset(inset, t);
    });
}

// --- Line join

void ShapeLineJoinStylePropertyViewController::readValues(const CompositionRectangularObject& object,
                                                          double time) {
    const CompositionShapeObject* shape = asShape(object);
    if (!shape) return;
    values_.lineJoinStyle = shape->lineJoinStyle();
    // The join matters only where an outline is drawn, so the control follows the frame at this
    // time, though the style itself has no time.
    values_.enabled = shape->drawsFrameAtTime(time);
}

Status ShapeLineJoinStylePropertyViewController::lineJoinStyleChosen(std::uint64_t style) {
    return editValue("Line Join", anyFiniteValue, [style](CompositionRectangularObject& o, double) {
        // The style is handed to the shape as given; no range is checked here.
        if (CompositionShapeObject* shape = asShape(o)) shape->setLineJoinStyle(style);
    });
}

} // namespace vtl
