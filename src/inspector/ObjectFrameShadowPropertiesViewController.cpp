/*
 * Mirrors an object's shadow settings into values_ and writes each user action back as an edit
 * under the undo name "Shadow". Numeric actions hand their value to editValue, which refuses NaN
 * and infinity before the object is touched; the switches and the colour pass anyFiniteValue
 * instead. The enabled flags are worked out from the object on each read, not set by the actions.
 */
#include "inspector/ObjectFrameShadowPropertiesViewController.h"

#include "inspector/AppearanceGroupSupport.h"
#include "objects/CompositionRectangularObject.h"

namespace vtl {

using detail::anyFiniteValue;

void ObjectFrameShadowPropertiesViewController::readValues(const CompositionRectangularObject& object,
                                                           double time) {
    values_.drawsShadow = object.drawsShadowAtTime(time);
    values_.usesGlobalShadow = object.usesGlobalShadow();
    // Skipped while no shadow is drawn, which leaves the last colour read in place.
    if (values_.drawsShadow) values_.color = object.shadowColorForTime(time);
    // These four are read whatever the switches say, so they stay current even while
    // ownValuesEnabled is false.
    values_.opacity = object.shadowOpacityForTime(time);
    values_.radius = object.shadowRadiusForTime(time);
    values_.distance = object.shadowDistanceForTime(time);
    values_.angle = object.shadowAngleForTime(time);
    values_.usesGlobalShadowEnabled = values_.drawsShadow;
    // A drawn shadow that uses the global one leaves only the global switch enabled; with no
    // shadow drawn both flags are false.
    values_.ownValuesEnabled = values_.drawsShadow && !values_.usesGlobalShadow;
}

Status ObjectFrameShadowPropertiesViewController::drawsShadowChanged(bool draws) {
    return editValue("Shadow", anyFiniteValue,
                     [draws](CompositionRectangularObject& o, double t) { o.setDrawsShadow(draws, t); });
}

Status ObjectFrameShadowPropertiesViewController::usesGlobalShadowChanged(bool uses) {
    // The time is ignored because this setting is held without one, unlike the others in the
    // group.
    return editValue("Shadow", anyFiniteValue,
                     [uses](CompositionRectangularObject& o, double) { o.setUsesGlobalShadow(uses); });
}

Status ObjectFrameShadowPropertiesViewController::shadowColorChanged(const RGBAColor& color) {
    return editValue("Shadow", anyFiniteValue,
                     [color](CompositionRectangularObject& o, double t) { o.setShadowColor(color, t); });
}

Status ObjectFrameShadowPropertiesViewController::shadowOpacityChanged(double value) {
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

} // namespace vtl
