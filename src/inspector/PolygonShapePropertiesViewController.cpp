/*
 * Shows and edits the corner count, variant and ray inset of a shape object. The object holds the
 * variant as two flags, star and bubble, which are folded into one Variant on reading and split
 * again on writing. Access goes through asShape, and a null result leaves values_ or the object as
 * it was.
 */
#include "inspector/PolygonShapePropertiesViewController.h"

#include "inspector/AppearanceGroupSupport.h"
#include "objects/CompositionShapeObject.h"

#include <cmath>

namespace vtl {

using detail::anyFiniteValue;
using detail::asShape;

void PolygonShapePropertiesViewController::readValues(const CompositionRectangularObject& object,
                                                      double time) {
    const CompositionShapeObject* shape = asShape(object);
    if (!shape) return;
    // Rounded to the nearest whole corner, so 4.6 is shown as 5.
    values_.corners = static_cast<int>(std::lround(shape->numberOfCornersAtTime(time)));
    const bool star = shape->isStarAtTime(time);
    const bool bubble = shape->isBubbleAtTime(time);
    // Star wins if both flags are set.
    values_.variant = star ? Variant::Star : bubble ? Variant::Bubble : Variant::Polygon;
    values_.rayInset = shape->rayInsetAtTime(time);
    values_.rayInsetEnabled = star || bubble;
}

Status PolygonShapePropertiesViewController::numberCornersChanged(double corners) {
    // Runs before the unsigned cast below, so negative counts never reach it; 2.9 is refused and 3
    // passes.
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
    if (index < 0 || index > 2) {
        takeValuesFromObject();
        return {};
    }
    // Index 0 leaves both flags false, which is how a plain polygon is stored.
    const bool star = index == static_cast<int>(Variant::Star);
    const bool bubble = index == static_cast<int>(Variant::Bubble);
    return editValue("Polygon", anyFiniteValue, [star, bubble](CompositionRectangularObject& o, double t) {
        if (CompositionShapeObject* shape = asShape(o)) {
            // Both flags are written in one edit, so going from star to bubble also clears the
            // star.
            shape->setIsStar(star, t);
            shape->setIsBubble(bubble, t);
        }
    });
}

Status PolygonShapePropertiesViewController::rayInsetChanged(double inset) {
    return editValue("Polygon", inset, [inset](CompositionRectangularObject& o, double t) {
        if (CompositionShapeObject* shape = asShape(o)) shape->setRayInset(inset, t);
    });
}

} // namespace vtl
