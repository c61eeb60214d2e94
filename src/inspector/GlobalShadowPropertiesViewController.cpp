/*
 * Shows and edits the container's shared shadow. Reading copies all five shadow values from the
 * container into one cached struct; editing goes the other way, through editComposition and under
 * the one step name "Global Shadow". The four numeric edits share a helper that turns away
 * non-finite input before editComposition is called, while the colour edit goes there directly.
 */
#include "inspector/GlobalShadowPropertiesViewController.h"

#include "model/CompositionObjectsContainer.h"

#include <cmath>

namespace vtl {

void GlobalShadowPropertiesViewController::takeValuesFromObjectIsPlaying(bool) {
    // Read also while playing: the values cannot change over time, and reading costs nothing.
    if (!container()) return;
    const CompositionObjectsContainer& c = *container();
    // The braces fill Values by position, so the order here must follow the order of the struct's
    // fields.
    values_ = {c.globalShadowColor(), c.globalShadowOpacity(), c.globalShadowRadius(),
               c.globalShadowDistance(), c.globalShadowAngle()};
}

Status GlobalShadowPropertiesViewController::editShadow(
    double value, const std::function<void(CompositionObjectsContainer&, float)>& change) {
    // A NaN or an infinity fails before any edit starts, and the group takes its values from the
    // object again.
    if (!std::isfinite(value)) {
        takeValuesFromObject();
        return fail("The value is not a number.");
    }
    return editComposition("Global Shadow", [&](CompositionObjectsContainer& c) -> Status {
        // The setters are handed floats: 0.1 arrives as about 0.1000000015.
        change(c, static_cast<float>(value));
        return {};
    });
}

Status GlobalShadowPropertiesViewController::shadowColorChanged(const RGBAColor& color) {
    return editComposition("Global Shadow", [&](CompositionObjectsContainer& c) -> Status {
        c.setGlobalShadowColor(color);
        return {};
    });
}

Status GlobalShadowPropertiesViewController::shadowOpacityChanged(double value) {
    return editShadow(value, [](CompositionObjectsContainer& c, float v) { c.setGlobalShadowOpacity(v); });
}

Status GlobalShadowPropertiesViewController::shadowRadiusChanged(double value) {
    return editShadow(value, [](CompositionObjectsContainer& c, float v) { c.setGlobalShadowRadius(v); });
}

Status GlobalShadowPropertiesViewController::shadowDistanceChanged(double value) {
    return editShadow(value, [](CompositionObjectsContainer& c, float v) { c.setGlobalShadowDistance(v); });
}

Status GlobalShadowPropertiesViewController::shadowAngleChanged(double value) {
    return editShadow(value, [](CompositionObjectsContainer& c, float v) { c.setGlobalShadowAngle(v); });
}

} // namespace vtl
