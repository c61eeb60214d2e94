/*
 * Describes rotation and opacity as a two-row table of read and write functions, which the base
 * class uses to show and edit them at a given time. Row order is a contract with the header, where
 * values(), rotationChanged() and opacityChanged() use index 0 for rotation and 1 for opacity.
 * Swapping the rows would make each action edit the other property.
 */
#include "inspector/ObjectFramePropertiesViewController.h"

#include "objects/CompositionRectangularObject.h"

namespace vtl {

namespace {

constexpr VisualNumberBinding rotationAndOpacityBindings[] = {
    {.labelKey = "Inspector_Rotation",
     .undoName = "Rotation",
     .read = [](const CompositionRectangularObject& o, double t) { return double(o.rotationForTime(t)); },
     .write = [](CompositionRectangularObject& o, double degrees,
                 double t) { o.setRotation(static_cast<float>(degrees), t); },
     .hasSlider = true,
     .minimum = -180,
     .maximum = 180},
    {.labelKey = "Inspector_Opacity",
     .undoName = "Opacity",
     .read = [](const CompositionRectangularObject& o, double t) { return double(o.opacityForTime(t)); },
     .write = [](CompositionRectangularObject& o, double opacity,
                 double t) { o.setOpacity(static_cast<float>(opacity), t); },
     .decimals = 2,
     .hasSlider = true,
     .minimum = 0,
     .maximum = 1,
     .initial = 1},
};

} // namespace

ObjectFramePropertiesViewController::ObjectFramePropertiesViewController(InspectorGroupSpec spec)
    : VisualNumbersGroupController(std::move(spec), rotationAndOpacityBindings) {}

} // namespace vtl
