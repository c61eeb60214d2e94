#include "inspector/ObjectFrameRectPropertiesViewController.h"

#include "objects/CompositionRectangularObject.h"

namespace vtl {

namespace {

constexpr VisualNumberBinding sizeBindings[] = {
    {.labelKey = "Inspector_Width",
     .undoName = "Size",
     .read = [](const CompositionRectangularObject& o, double t) { return o.rectForTime(t).size.width; },
     .write =
         [](CompositionRectangularObject& o, double width, double t) {
             Rect rect = o.rectForTime(t);
             rect.size.width = width;
             o.setRect(rect, t);
         },
     .smallestAccepted = ObjectFrameRectPropertiesViewController::minimumSide,
     .tooSmallMessage = "The width must be at least 2 points."},
    {.labelKey = "Inspector_Height",
     .undoName = "Size",
     .read = [](const CompositionRectangularObject& o, double t) { return o.rectForTime(t).size.height; },
     .write =
         [](CompositionRectangularObject& o, double height, double t) {
             Rect rect = o.rectForTime(t);
             rect.size.height = height;
             o.setRect(rect, t);
         },
     .smallestAccepted = ObjectFrameRectPropertiesViewController::minimumSide,
     .tooSmallMessage = "The height must be at least 2 points."},
};

} // namespace

ObjectFrameRectPropertiesViewController::ObjectFrameRectPropertiesViewController(InspectorGroupSpec spec)
    : VisualNumbersGroupController(std::move(spec), sizeBindings) {}

} // namespace vtl
