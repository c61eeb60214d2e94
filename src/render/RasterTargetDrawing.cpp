#include "render/RasterTargetDrawing.h"

#include "platform/foundation/Log.h"
#include "platform/imaging/CIContextWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vtl {

RasterTargetDrawing::RasterTargetDrawing(const RasterTarget& target, int workerCount)
    : target_(target) {
    CIContextOptions options;
    options.workerCount = workerCount;
    CIContextWrapper& wrapper = CIContextWrapper::sharedCIContextWrapper();
    context_ = wrapper.newCIContextWithTarget(target, options);
}

RasterTargetDrawing::~RasterTargetDrawing() {
    applyPendingClear();
    if (context_) CIContextWrapper::sharedCIContextWrapper().releaseCIContext(std::move(context_));
}

void RasterTargetDrawing::clear(int value) {
    clearPending_ = false;
    if (!target_.isValid()) return;
    const std::uint8_t byte = value <= 0 ? 0 : 255;
    const std::size_t rowBytes = std::size_t(target_.width) * 4;
    for (int y = 0; y < target_.height; ++y)
        std::memset(target_.pixels + std::size_t(y) * target_.bytesPerRow, byte, rowBytes);
}

void RasterTargetDrawing::clearBeforeFirstDraw(int value) {
    if (value > 0) {
        clear(value);
        return;
    }
    clearPending_ = true;
}

void RasterTargetDrawing::applyPendingClear() {
    if (clearPending_) clear(0);
}

void RasterTargetDrawing::pushTransform() {
    saved_.push_back(transform_);
}

void RasterTargetDrawing::popTransform() {
    if (saved_.empty()) return;
    transform_ = saved_.back();
    saved_.pop_back();
}

void RasterTargetDrawing::translate(double dx, double dy) {
    transform_.translateBy(dx, dy);
}

void RasterTargetDrawing::scale(double sx, double sy) {
    transform_.scaleBy(sx, sy);
}

Rect RasterTargetDrawing::placedRect(const AffineTransform& placement, const Rect& rect) {
    const double x0 = placement.a * rect.minX() + placement.tx;
    const double x1 = placement.a * rect.maxX() + placement.tx;
    const double y0 = placement.d * rect.minY() + placement.ty;
    const double y1 = placement.d * rect.maxY() + placement.ty;
    return Rect(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
}

Rect RasterTargetDrawing::opaqueCover(const CIImage& image, const Rect& into, const Rect& fromRect) {
    if (!image.isOpaque()) return {};
    auto whole = [](double v) { return std::isfinite(v) && v == std::round(v); };
    // Only a move by whole pixels keeps every pixel of the image whole.
    if (!whole(into.minX()) || !whole(into.minY()) || into.size != fromRect.size || !whole(fromRect.minX()) ||
        !whole(fromRect.minY()) || !whole(fromRect.width()) || !whole(fromRect.height()))
        return {};
    return image.extent().containsRect(fromRect) ? into : Rect();
}

bool RasterTargetDrawing::hidesTargetOfSize(const CIImage& image, const Rect& into, const Rect& fromRect,
                                            int targetWidth, int targetHeight) {
    const Rect cover = opaqueCover(image, into, fromRect);
    return !cover.isEmpty() && cover.containsRect(Rect(0, 0, targetWidth, targetHeight));
}

bool RasterTargetDrawing::coversDraw(const Rect& cover, const Rect& into, int targetWidth, int targetHeight) {
    if (cover.isEmpty()) return false;
    // Every pixel the draw touches, within the target.
    const double left = std::floor(into.minX()), bottom = std::floor(into.minY());
    const Rect touched(left, bottom, std::ceil(into.maxX()) - left, std::ceil(into.maxY()) - bottom);
    const Rect seen = touched.intersection(Rect(0, 0, targetWidth, targetHeight));
    return seen.isEmpty() || cover.containsRect(seen);
}

Status RasterTargetDrawing::drawImage(const CIImage& image, const Rect& inRect, const Rect& fromRect) {
    return drawImageInTargetPixels(image, mapRect(inRect), fromRect);
}

Status RasterTargetDrawing::drawImageInTargetPixels(const CIImage& image, const Rect& intoPixels,
                                                    const Rect& fromRect) {
    if (!context_ || !target_.isValid()) return fail("The drawing has no pixels to draw into.");
    const DrawMode mode = clearPending_ ? DrawMode::ClearAndSourceOver : DrawMode::SourceOver;
    clearPending_ = false;
    return CIContextWrapper::sharedCIContextWrapper().drawCIImage(image, *context_, intoPixels, fromRect,
                                                                  mode);
}

void RasterTargetDrawing::drawPlan(const RenderPlan& plan) {
    if (!plan.clearValue) return;
    clearBeforeFirstDraw(*plan.clearValue);
    for (const RenderPlan::Draw& draw : plan.draws)
        if (Status drawn = drawImageInTargetPixels(draw.image, draw.intoPixels, draw.fromRect); !drawn)
            logMessage("A picture of the composition could not be drawn: " + drawn.error());
}

} // namespace vtl
