/*
 * Describes the scaling factor and the ratio as two table rows that the base class reads and
 * writes at a given time. The header uses index 0 for the factor and 1 for the ratio, so the rows
 * must keep this order.
 */
#include "inspector/ObjectScalingPropertiesViewController.h"

#include "objects/CompositionRectangularObject.h"

namespace vtl {

namespace {

// Both sliders start above zero, at 0.05 and 0.1, so dragging cannot reach zero. Both rows share
// one undo name.
constexpr VisualNumberBinding scalingBindings[] = {
    {.labelKey = "Inspector_Scaling",
     .undoName = "Scaling",
     .read = [](const CompositionRectangularObject& o,
                double t) { return double(o.scalingFactorForTime(t)); },
     .write = [](CompositionRectangularObject& o, double factor, double t) { o.setScalingFactor(factor, t); },
     .decimals = 2,
     .hasSlider = true,
     .minimum = 0.05,
     .maximum = 4,
     .initial = 1},
    {.labelKey = "Inspector_Ratio",
     .undoName = "Scaling",
     .read = [](const CompositionRectangularObject& o, double t) { return double(o.ratioForTime(t)); },
     .write = [](CompositionRectangularObject& o, double ratio, double t) { o.setRatio(ratio, t); },
     .decimals = 2,
     .hasSlider = true,
     .minimum = 0.1,
     .maximum = 4,
     .initial = 1},
};

} // namespace

ObjectScalingPropertiesViewController::ObjectScalingPropertiesViewController(InspectorGroupSpec spec)
    : VisualNumbersGroupController(std::move(spec), scalingBindings) {}

} // namespace vtl
