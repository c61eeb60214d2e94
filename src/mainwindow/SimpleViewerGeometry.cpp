/*
 * Computes once, in the constructor, how a canvas fits a view, and answers later questions from
 * the stored scale, offsets and transform pair. Sizes that cannot be used leave the scale at 0,
 * which makes the canvas rectangles empty.
 */
#include "mainwindow/SimpleViewerGeometry.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

bool usable(Size size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

} // namespace

SimpleViewerGeometry::SimpleViewerGeometry(Size canvasSize, Size viewSize)
    : canvas_(canvasSize)
    , view_(viewSize) {
    if (!usable(canvasSize) || !usable(viewSize)) return;
    xScale_ = static_cast<float>(viewSize.width / canvasSize.width);
    yScale_ = static_cast<float>(viewSize.height / canvasSize.height);
    // The smaller scale lets both sides fit. A 200 x 100 canvas in a 400 x 400 view has scales 2
    // and 4 and takes 2, leaving yOff_ at 200, a band of 100 above and below.
    scalingFactor_ = std::min(xScale_, yScale_);
    // Usable doubles can still give a ratio that underflows to 0 or overflows as a float;
    // resetting to 0 marks the fit as empty.
    if (!(scalingFactor_ > 0) || !std::isfinite(scalingFactor_)) {
        scalingFactor_ = 0;
        return;
    }
    xOff_ = static_cast<float>(viewSize.width - static_cast<float>(canvasSize.width * scalingFactor_));
    yOff_ = static_cast<float>(viewSize.height - static_cast<float>(canvasSize.height * scalingFactor_));
    transform_ = AffineTransform::scale(scalingFactor_, scalingFactor_);
    // The shift is given in canvas units, hence the division: a 100 point band at scale 2 is a
    // shift of 50, which the scale brings back to 100.
    transform_.translateBy(xOff_ * 0.5 / scalingFactor_, yOff_ * 0.5 / scalingFactor_);
    reverseTransform_ = transform_.inverted().value_or(AffineTransform::identity());
}

Rect SimpleViewerGeometry::canvasRectInView() const {
    if (isEmpty()) return {};
    return {xOff_ * 0.5, yOff_ * 0.5, canvas_.width * scalingFactor_, canvas_.height * scalingFactor_};
}

Rect SimpleViewerGeometry::canvasRectInPixels(double backingScale) const {
    if (isEmpty() || !std::isfinite(backingScale) || backingScale <= 0) return {};
    const float s = static_cast<float>(backingScale);
    // Origin and size are each cut to whole pixels separately, so an offset of 3 at backing scale
    // 1 starts at pixel 1, not 1.5.
    return {std::trunc(xOff_ * s * 0.5), std::trunc(yOff_ * s * 0.5),
            std::trunc(canvas_.width * scalingFactor_ * s), std::trunc(canvas_.height * scalingFactor_ * s)};
}

Rect SimpleViewerGeometry::rectTransformedToComposition(const Rect& viewRect) const {
    const Point origin = pointTransformedToComposition(viewRect.origin);
    const Size size = sizeTransformedToComposition(viewRect.size);
    return {origin.x, origin.y, size.width, size.height};
}

Rect SimpleViewerGeometry::rectTransformedFromComposition(const Rect& canvasRect) const {
    const Point origin = pointTransformedFromComposition(canvasRect.origin);
    const Size size = sizeTransformedFromComposition(canvasRect.size);
    return {origin.x, origin.y, size.width, size.height};
}

} // namespace vtl
