/*
 * Works out the countdown's square, number frame, font sizes and text origins as fixed proportions
 * of the display area or view passed in. No function keeps state or depends on another's result
 * being stored. Squares go through singlePrecision, while text origins are rounded to whole units.
 */
#include "recordui/CountdownGeometry.h"

#include "platform/foundation/SinglePrecision.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

bool finiteRect(const Rect& rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height);
}

} // namespace

Rect countdownSquare(const Rect& displayArea) {
    if (!finiteRect(displayArea) || displayArea.size.width <= 0 || displayArea.size.height <= 0)
        return Rect();
    const double width = displayArea.size.width;
    const double height = displayArea.size.height;
    // A 1920 × 1080 area gives a side of 540 and offsets of 690 and 270, added to the area's own
    // origin.
    const double side = singlePrecision(std::min(width, height) * 0.5);
    const double offsetX = singlePrecision((width - side) * 0.5);
    const double offsetY = singlePrecision((height - side) * 0.5);
    return Rect(displayArea.origin.x + offsetX, displayArea.origin.y + offsetY, side, side);
}

Rect countdownNumberFrame(const Size& viewSize) {
    // A negative view size counts as 0 here, which keeps the side from going negative.
    const double side = singlePrecision(std::max(0.0, std::min(viewSize.width, viewSize.height)) * 0.8);
    return Rect(singlePrecision((viewSize.width - side) * 0.5),
                singlePrecision((viewSize.height - side) * 0.5), side, side);
}

double countdownNumberFontSize(double numberSide) {
    return numberSide / 2.1;
}

double countdownLabelFontSize(double viewHeight) {
    return viewHeight * 0.032;
}

Point countdownFirstLineOrigin(const Size& viewSize, const Size& firstLineSize) {
    return {std::round((viewSize.width - firstLineSize.width) * 0.5), std::round(viewSize.height * 0.05)};
}

Point countdownSecondLineOrigin(const Size& viewSize, const Size& firstLineSize, const Size& secondLineSize) {
    return {std::round((viewSize.width - secondLineSize.width) * 0.5),
            std::round(viewSize.height * 0.05 + firstLineSize.height + viewSize.width * 0.025)};
}

} // namespace vtl
