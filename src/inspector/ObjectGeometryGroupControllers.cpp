/*
 * Gives the visual-object groups one way to refresh and one way to edit, then builds the position,
 * rotation, opacity, size, scaling and corner radius groups on them. A refresh casts the current
 * object and hands it with the current time to readValues, which fills values_. An edit goes the
 * other way: editValue checks the number, then edit supplies the object to which the change is
 * applied. The reset group calls edit directly, as it needs nothing beyond the base object type.
 */
#include "inspector/ObjectGeometryGroupControllers.h"

#include "objects/CompositionRectangularObject.h"

#include <cmath>

namespace vtl {

void VisualObjectGroupController::takeValuesFromObjectIsPlaying(bool playing) {
    auto object = std::dynamic_pointer_cast<CompositionRectangularObject>(currentObject());
    // With no object, or one of another type, values_ keeps what it last held.
    if (!object) return;
    if (playing && !object->isAnimationEnabled()) return;
    readValues(*object, currentTime());
}

// The value is passed only to be checked, since the change already carries what it will write. A
// refused value triggers a refresh, so the group goes back to the object's own number.
Status VisualObjectGroupController::editValue(
    const std::string& actionName, double value,
    const std::function<void(CompositionRectangularObject&, double time)>& change) {
    if (!std::isfinite(value)) {
        takeValuesFromObject();
        return fail("The value is not a number.");
    }
    // Taken once, before edit starts, so the change is written at the time of the action.
    const double time = currentTime();
    // The lambda captures by reference, so edit must run it before returning and must not keep it.
    return edit(actionName, [&](CompositionBaseObject& object) -> Status {
        // The object arrives as the base type and needs its own cast; a mismatch is reported as a
        // failure before the change runs.
        auto* visual = dynamic_cast<CompositionRectangularObject*>(&object);
        if (!visual) return fail("The object has no such value.");
        change(*visual, time);
        return {};
    });
}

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

void ObjectFrameRectPropertiesViewController::readValues(const CompositionRectangularObject& object,
                                                         double time) {
    const Rect rect = object.rectForTime(time);
    values_ = {rect.size.width, rect.size.height};
}

Status ObjectFrameRectPropertiesViewController::widthChanged(double width) {
    // Only finite widths are judged here: 1.5 is refused and 2 passes. Minus infinity goes on to
    // editValue, which reports it as not a number rather than as too small.
    if (std::isfinite(width) && width < minimumSide) {
        takeValuesFromObject();
        return fail("The width must be at least 2 points.");
    }
    return editValue("Size", width, [width](CompositionRectangularObject& o, double t) {
        // Read inside the edit, at the edit's time, so the height in force there is kept.
        Rect rect = o.rectForTime(t);
        rect.size.width = width;
        o.setRect(rect, t);
    });
}

Status ObjectFrameRectPropertiesViewController::heightChanged(double height) {
    // Follows the same order as the width: the size limit for finite values, then editValue for
    // the rest.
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

void ObjectCornerRadiusPropertyViewController::readValues(const CompositionRectangularObject& object,
                                                          double time) {
    values_ = {object.cornerRadiusForTime(time)};
}

Status ObjectCornerRadiusPropertyViewController::radiusChanged(double radius) {
    return editValue("Corner Radius", radius, [radius](CompositionRectangularObject& o, double t) {
        o.setCornerRadius(static_cast<float>(radius), t);
    });
}

// Works on the base object type, so it is not limited to rectangular objects. The time is captured
// by value before the edit begins, and whatever revertAtTime changes falls under the single
// "Reset" action.
Status InspectorGroupResetPropertiesViewController::resetProperties() {
    const double time = currentTime();
    return edit("Reset", [time](CompositionBaseObject& object) -> Status {
        object.revertAtTime(time);
        return {};
    });
}

} // namespace vtl
