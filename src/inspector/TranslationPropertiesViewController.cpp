/*
 * Supplies the table of accessors that turns the generic numbers group into one for x and y, so
 * reading, checking and undo all run in the base classes.
 */
#include "inspector/TranslationPropertiesViewController.h"

#include "objects/CompositionRectangularObject.h"

namespace vtl {

namespace {

// The order counts: values(), xChanged() and yChanged() address x as index 0 and y as index 1. The
// base keeps a span over this array, so it needs static storage.
constexpr VisualNumberBinding translationBindings[] = {
    {.labelKey = "Inspector_X",
     .undoName = "Position",
     .read = [](const CompositionRectangularObject& o, double t) { return double(o.xPositionForTime(t)); },
     .write = [](CompositionRectangularObject& o, double x,
                 double t) { o.setXPosition(static_cast<float>(x), t); }},
    {.labelKey = "Inspector_Y",
     .undoName = "Position",
     .read = [](const CompositionRectangularObject& o, double t) { return double(o.yPositionForTime(t)); },
     .write = [](CompositionRectangularObject& o, double y,
                 double t) { o.setYPosition(static_cast<float>(y), t); }},
};

} // namespace

TranslationPropertiesViewController::TranslationPropertiesViewController(InspectorGroupSpec spec)
    : VisualNumbersGroupController(std::move(spec), translationBindings) {}

} // namespace vtl
