/*
 * Supplies a one-row table through which the base class reads and writes an object's corner radius
 * at a given time. The header's values() and radiusChanged() reach that row by index 0, so the row
 * must stay first.
 */
#include "inspector/ObjectCornerRadiusPropertyViewController.h"

#include "objects/CompositionRectangularObject.h"

namespace vtl {

namespace {

constexpr VisualNumberBinding cornerRadiusBindings[] = {
    {.labelKey = "Inspector_Radius",
     .undoName = "Corner Radius",
     .read = [](const CompositionRectangularObject& o, double t) { return double(o.cornerRadiusForTime(t)); },
     .write = [](CompositionRectangularObject& o, double radius,
                 double t) { o.setCornerRadius(static_cast<float>(radius), t); },
     .hasSlider = true,
     .minimum = 0,
     .maximum = 200},
};

} // namespace

ObjectCornerRadiusPropertyViewController::ObjectCornerRadiusPropertyViewController(InspectorGroupSpec spec)
    : VisualNumbersGroupController(std::move(spec), cornerRadiusBindings) {}

} // namespace vtl
