/*
 * Presents the width and height of an object's rect as two numbers that are edited separately.
 * Both table rows use the same pair of templates, and the header addresses width as 0 and height
 * as 1.
 */
#include "inspector/ObjectFrameRectPropertiesViewController.h"

#include "objects/CompositionRectangularObject.h"

namespace vtl {

namespace {

// One side of the object's rect at a time.
template <double Size::*side> double rectSide(const CompositionRectangularObject& object, double time) {
    return object.rectForTime(time).size.*side;
}
template <double Size::*side>
void setRectSide(CompositionRectangularObject& object, double value, double time) {
    // Starts from the rect at the same time so that only one side changes: 100 by 50 given a width
    // of 80 becomes 80 by 50.
    Rect rect = object.rectForTime(time);
    rect.size.*side = value;
    object.setRect(rect, time);
}

// The messages spell out 2, so they must change together with minimumSide.
constexpr VisualNumberBinding sizeBindings[] = {
    {.labelKey = "Inspector_Width",
     .undoName = "Size",
     .read = rectSide<&Size::width>,
     .write = setRectSide<&Size::width>,
     .smallestAccepted = ObjectFrameRectPropertiesViewController::minimumSide,
     .tooSmallMessage = "The width must be at least 2 points."},
    {.labelKey = "Inspector_Height",
     .undoName = "Size",
     .read = rectSide<&Size::height>,
     .write = setRectSide<&Size::height>,
     .smallestAccepted = ObjectFrameRectPropertiesViewController::minimumSide,
     .tooSmallMessage = "The height must be at least 2 points."},
};

} // namespace

ObjectFrameRectPropertiesViewController::ObjectFrameRectPropertiesViewController(InspectorGroupSpec spec)
    : VisualNumbersGroupController(std::move(spec), sizeBindings) {}

} // namespace vtl
