/*
 * Computes where the canvas sits in the pane, from the zoom, the scroll offset and the sizes given
 * to layout. A zoom factor of 0 selects fitting; other values scale the canvas and centre or
 * scroll each axis on its own. layout remembers the view size and scroller thickness, which the
 * scroller frame methods read later, so those are meaningful only after a pass. The scroller flags
 * carry over from one pass to the next: a pass places the canvas by the old flags and may then set
 * new ones.
 */
#include "render/preview/PreviewContainerLayout.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

bool isUsableSide(double side) {
    return std::isfinite(side) && side > 0;
}

double unitClamped(double value) {
    // NaN passes through std::clamp unchanged, so it is caught first and becomes 0, as infinities
    // do.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

} // namespace

bool PreviewContainerLayout::setZoomFactor(double unscaledZoomFactor, double backingScaleFactor) {
    // A zoom that is no number, or negative, falls back to fitting.
    if (!std::isfinite(unscaledZoomFactor) || unscaledZoomFactor < 0) unscaledZoomFactor = 0;
    if (!std::isfinite(backingScaleFactor) || backingScaleFactor <= 0) backingScaleFactor = 1;
    unscaledZoomFactor_ = unscaledZoomFactor;
    // On a display with backing scale 2, a zoom of 1.0 becomes 0.5 view points per canvas unit.
    // The same unscaled zoom therefore counts as a change when only the backing scale differs.
    const double zoom = unscaledZoomFactor / backingScaleFactor;
    if (zoom == zoomFactor_) return false;
    zoomFactor_ = zoom;
    return true;
}

void PreviewContainerLayout::setPreviewOffset(Point offset) {
    previewOffset_ = Point{unitClamped(offset.x), unitClamped(offset.y)};
}

void PreviewContainerLayout::setPreviewOffsetX(double x) {
    previewOffset_.x = unitClamped(x);
}

void PreviewContainerLayout::setPreviewOffsetY(double y) {
    previewOffset_.y = unitClamped(y);
}

void PreviewContainerLayout::scrollWheel(double deltaX, double deltaY) {
    const float dx = float(deltaX), dy = float(deltaY);
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    // Equal deltas move the horizontal axis. One unit is a hundredth of the range, with the sign
    // turned: a vertical delta of 5 takes an offset of 0.5 to 0.45, towards the top.
    if (std::fabs(dy) > std::fabs(dx))
        previewOffset_.y = unitClamped(previewOffset_.y + double(dy) * -0.01);
    else
        previewOffset_.x = unitClamped(previewOffset_.x + double(dx) * -0.01);
}

PreviewPlacement PreviewContainerLayout::layout(Size viewSize, Size canvasSize, bool updateScrollers,
                                                double scrollerThickness) {
    const double width = std::isfinite(viewSize.width) ? std::max(0.0, viewSize.width) : 0;
    const double height = std::isfinite(viewSize.height) ? std::max(0.0, viewSize.height) : 0;
    viewSize_ = Size{width, height};
    scrollerThickness_ = std::isfinite(scrollerThickness) ? std::max(0.0, scrollerThickness) : 0;
    const bool usableCanvas = isUsableSide(canvasSize.width) && isUsableSide(canvasSize.height);
    const double canvasWidth = usableCanvas ? canvasSize.width : 0;
    const double canvasHeight = usableCanvas ? canvasSize.height : 0;

    PreviewPlacement placement;
    Size zoomedSize{canvasWidth, canvasHeight};
    if (zoomFactor_ == 0) {
        // A 1600 by 1200 canvas in an 812 by 612 pane has 800 by 600 available, so the scale is
        // 0.5 and both offsets come to the margin of 6. The limit of 1 in the scale keeps a small
        // canvas at its own size.
        const float availableWidth = float(width - 2 * fitMargin);
        const float availableHeight = float(height - 2 * fitMargin);
        float scale = 1.0f;
        if (usableCanvas)
            scale =
                std::min({availableWidth / float(canvasWidth), availableHeight / float(canvasHeight), 1.0f});
        // A pane narrower than its margins shows nothing rather than a mirrored canvas.
        scale = std::max(scale, 0.0f);
        const float representedWidth = std::round(scale * float(canvasWidth));
        const float representedHeight = std::round(scale * float(canvasHeight));
        placement.representedSize = Size{representedWidth, representedHeight};
        placement.offsetX = std::round((availableWidth - representedWidth) * 0.5f) + float(fitMargin);
        placement.offsetY = std::round((availableHeight - representedHeight) * 0.5f) + float(fitMargin);
        placement.displayScaling = scale;
    } else {
        zoomedSize = Size{canvasWidth * zoomFactor_, canvasHeight * zoomFactor_};
        placement.representedSize = zoomedSize;
        // These flags are from the pass before; checkScrollerNecessity runs only after the offsets
        // are done.
        const double availableWidth = width - (hasVertical_ ? scrollerThickness_ : 0);
        const double availableHeight = height - (hasHorizontal_ ? scrollerThickness_ : 0);
        const float dx = float(availableWidth - zoomedSize.width);
        const float dy = float(availableHeight - zoomedSize.height);
        // With 1000 points available for a canvas 2000 wide, dx is -1000 and an offset of 0.25
        // puts the left edge at -250.
        placement.offsetX = dx >= 0 ? dx * 0.5f - float(fitMargin) : dx * float(previewOffset_.x);
        // y points up while the offset counts from the top, hence the inversion: offset 0 gives
        // dy, which brings the canvas's top edge to the top of the area, and 1 gives 0, which
        // shows its bottom edge.
        placement.offsetY = dy >= 0 ? dy * 0.5f - float(fitMargin) : (1.0f - float(previewOffset_.y)) * dy;
        placement.displayScaling = float(zoomFactor_);
    }

    if (updateScrollers) {
        // Must come before the knobs, whose track lengths depend on the flags it sets.
        checkScrollerNecessity(zoomedSize);
        updateScrollerPositions(zoomedSize);
    }

    // Unlike the offsets, the frame uses the flags as they stand after the update.
    const double bottom = hasHorizontal_ ? scrollerThickness_ : 0;
    placement.canvasViewFrame =
        Rect(0, bottom, std::max(0.0, width - (hasVertical_ ? scrollerThickness_ : 0)),
             std::max(0.0, height - bottom));
    return placement;
}

void PreviewContainerLayout::checkScrollerNecessity(Size zoomedSize) {
    // Each axis is compared with the whole view side, and a canvas exactly as large as the view
    // gets no scroller. Fitting has none at all.
    hasVertical_ = zoomFactor_ != 0 && zoomedSize.height > viewSize_.height;
    hasHorizontal_ = zoomFactor_ != 0 && zoomedSize.width > viewSize_.width;
}

void PreviewContainerLayout::updateScrollerPositions(Size zoomedSize) {
    const double sw = scrollerThickness_;
    // An empty canvas takes a full knob instead of a division by zero.
    horizontalKnob_ =
        zoomedSize.width > 0 ? (viewSize_.width - sw - (hasVertical_ ? sw : 0)) / zoomedSize.width : 1.0;
    verticalKnob_ =
        zoomedSize.height > 0 ? (viewSize_.height - sw - (hasHorizontal_ ? sw : 0)) / zoomedSize.height : 1.0;
}

Rect PreviewContainerLayout::horizontalScrollerFrame() const {
    if (!hasHorizontal_) return Rect();
    const double sw = scrollerThickness_;
    return Rect(0, 0, std::max(0.0, viewSize_.width - (hasVertical_ ? sw : 0)), sw);
}

Rect PreviewContainerLayout::verticalScrollerFrame() const {
    if (!hasVertical_) return Rect();
    const double sw = scrollerThickness_;
    const double bottom = hasHorizontal_ ? sw : 0;
    // Starts above the horizontal scroller, which in turn ends before this one, so the lower right
    // corner stays free when both are present.
    return Rect(std::max(0.0, viewSize_.width - sw), bottom, sw, std::max(0.0, viewSize_.height - bottom));
}

int PreviewContainerLayout::scrollerPageStep(double knobProportion) {
    if (!std::isfinite(knobProportion) || knobProportion <= 0) return 1;
    // A knob of share p over a range R has page step p·R / (1 − p).
    if (knobProportion >= 0.999) return scrollerRange * 1000;
    // A share of 0.25 gives 250 / 0.75, rounded to 333. The cutoff above keeps the divisor from
    // reaching zero.
    return std::max(1, int(std::lround(knobProportion * scrollerRange / (1.0 - knobProportion))));
}

int PreviewContainerLayout::scrollerValue(double offset) {
    return int(std::lround(unitClamped(offset) * scrollerRange));
}

double PreviewContainerLayout::offsetFromScrollerValue(int value) {
    return unitClamped(double(value) / scrollerRange);
}

} // namespace vtl
