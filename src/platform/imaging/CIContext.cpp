/*
 * Draws part of an image by cropping it, mapping it onto the destination rectangle and letting the
 * evaluator fill the covered pixels. The factory decides the route: a raster target is written
 * directly, while a graphics context receives a temporary bitmap made by createBitmap, whose size
 * limits then apply. Rectangles are checked before any geometry is computed, and regions are cut
 * to the target before a span is taken from it. No lock is taken here, so callers have to keep
 * draws apart.
 */
#include "platform/imaging/CIContext.h"

#include "platform/graphics/GraphicsContext.h"

#include <cmath>

namespace vtl {

namespace {

// The second test is needed because a rectangle that stands for infinity can hold huge but finite
// numbers, which pass isfinite.
bool isUsableRect(const Rect& r) {
    for (double v : {r.origin.x, r.origin.y, r.size.width, r.size.height})
        if (!std::isfinite(v)) return false;
    return !isInfiniteRect(r);
}

// The transform that maps `from` onto `to`: translate by −from origin, scale, translate by the
// destination origin.
AffineTransform placing(const Rect& from, const Rect& to) {
    // An empty source would divide by zero below.
    if (from.isEmpty()) return AffineTransform::identity();
    // Mapping (10, 10, 100 × 50) onto (0, 0, 200 × 200) scales by 2 and 4: the point (60, 35)
    // moves to (50, 25) and ends at (100, 100).
    return AffineTransform::translation(-from.minX(), -from.minY())
        .concatenated(AffineTransform::scale(to.width() / from.width(), to.height() / from.height()))
        .concatenated(AffineTransform::translation(to.minX(), to.minY()));
}

} // namespace

// The crop comes first because fromRect is in image space, which the transform leaves behind.
CIImage imagePlacedInRect(const CIImage& image, const Rect& inRect, const Rect& fromRect) {
    return image.imageByCroppingToRect(fromRect).imageByApplyingTransform(placing(fromRect, inRect));
}

CIContext::CIContext(std::unique_ptr<Evaluator> evaluator, const Options& options)
    : evaluator_(std::move(evaluator))
    , colorSpace_(options.workingColorSpace ? options.workingColorSpace : ColorSpace::deviceRGB()) {}

// An invalid target is accepted here and reported only when something is drawn.
std::unique_ptr<CIContext> CIContext::contextWithTarget(const RasterTarget& target, const Options& options) {
    std::unique_ptr<CIContext> context(new CIContext(makeDefaultEvaluator(), options));
    context->evaluator_->setWorkerCount(options.workerCount);
    context->target_ = target;
    return context;
}

// Gives null for a null graphics context, so the result must be tested before use.
std::unique_ptr<CIContext> CIContext::contextWithGraphicsContext(std::shared_ptr<GraphicsContext> graphics,
                                                                 const Options& options) {
    if (!graphics) return nullptr;
    std::unique_ptr<CIContext> context(new CIContext(makeDefaultEvaluator(), options));
    context->evaluator_->setWorkerCount(options.workerCount);
    context->graphicsContext_ = std::move(graphics);
    return context;
}

Status CIContext::drawImage(const CIImage& image, const Rect& inRect, const Rect& fromRect, DrawMode mode) {
    // A cleared target that the image covers whole is written once, by the draw.
    const bool clearFirst = mode == DrawMode::ClearAndSourceOver && !graphicsContext_ && target_.isValid();
    // Together with clearFirst this lets every path below call clearTarget freely: the fill runs
    // only in clearing mode on a valid raster target, and not again once cleared is set.
    bool cleared = false;
    auto clearTarget = [&] {
        if (clearFirst && !cleared) fillSpan(target_.span(), 0);
        cleared = true;
    };
    if (!isUsableRect(fromRect) || !isUsableRect(inRect)) {
        // A refused draw still clears, so an earlier frame does not stay in the target.
        clearTarget();
        return fail("An image can only be drawn from and into finite rectangles.");
    }
    if (image.isEmpty() || fromRect.isEmpty() || inRect.isEmpty()) {
        clearTarget();
        return {};
    }
    CIImage placed = imagePlacedInRect(image, inRect, fromRect);
    if (graphicsContext_) {
        // Only the part that the picture reaches is rendered: when the image fills just the left
        // half of fromRect, the bitmap covers the left half of inRect. The mode is not consulted
        // on this route; the bitmap is blended as SourceOver.
        PixelRegion region = pixelRegionCovering(inRect.intersection(placed.extent()));
        if (region.isEmpty()) return {};
        Result<BitmapRef> bitmap = createBitmap(placed, region.rect());
        if (!bitmap) return bitmap.asFailure();
        graphicsContext_->drawBitmap(**bitmap, region.rect(), Rect(), BlendMode::SourceOver, 1.0);
        return {};
    }
    if (!target_.isValid()) return fail("The context has no destination to draw into.");
    PixelRegion bounds{0, 0, target_.width, target_.height};
    PixelRegion region = pixelRegionCovering(inRect).intersection(bounds);
    if (region.isEmpty()) {
        clearTarget();
        return {};
    }
    PixelSpan all = target_.span();
    PixelSpan into = all.sub(region.x, region.y, region.width, region.height);
    // Full coverage lets the evaluator clear and draw in one pass.
    if (clearFirst && region == bounds) {
        Status drawn = evaluator_->draw(placed, region, into, DrawMode::ClearAndSourceOver);
        // After a failed draw this stays false, so the next line wipes whatever was partly
        // written.
        cleared = bool(drawn);
        clearTarget();
        return drawn;
    }
    // The region is only part of the target here, so the pixels around it need a separate clear.
    // Clearing mode then goes on as a plain SourceOver.
    clearTarget();
    return evaluator_->draw(placed, region, into,
                            mode == DrawMode::Copy ? DrawMode::Copy : DrawMode::SourceOver);
}

Status CIContext::drawImageWithin(const CIImage& image, const Rect& inRect, const Rect& fromRect,
                                  const PixelRegion& within) {
    if (!isUsableRect(fromRect) || !isUsableRect(inRect))
        return fail("An image can only be drawn from and into finite rectangles.");
    // This test comes before the one for empty input, so even an empty image fails without a
    // raster target, whereas drawImage reports success for it.
    if (graphicsContext_ || !target_.isValid()) return fail("The context has no destination to draw into.");
    if (image.isEmpty() || fromRect.isEmpty() || inRect.isEmpty()) return {};
    const PixelRegion bounds{0, 0, target_.width, target_.height};
    // The part to draw only cuts the pixel region; the placement below still uses the whole of
    // inRect, so neighbouring parts line up as in one draw.
    const PixelRegion region = pixelRegionCovering(inRect).intersection(bounds).intersection(within);
    if (region.isEmpty()) return {};
    const CIImage placed = imagePlacedInRect(image, inRect, fromRect);
    return evaluator_->draw(placed, region,
                            target_.span().sub(region.x, region.y, region.width, region.height),
                            DrawMode::SourceOver);
}

Result<BitmapRef> CIContext::createBitmap(const CIImage& image, const Rect& fromRect) {
    if (!isUsableRect(fromRect)) return fail("An image can only be drawn from a finite rectangle.");
    PixelRegion region = pixelRegionCovering(fromRect);
    if (region.isEmpty()) return fail("The rectangle to draw is empty.");
    // The limits are tested before the allocation, so a huge but finite rectangle fails with a
    // message instead of asking for the memory.
    if (region.width > maximumRegionSidePixels || region.height > maximumRegionSidePixels ||
        region.pixelCount() > maximumRegionPixels)
        return fail("The region to draw is larger than the imaging layer allows.");
    auto bitmap = std::make_shared<Bitmap>(region.width, region.height);
    PixelSpan span =
        spanOverTopFirstRows(bitmap->data(), bitmap->width(), bitmap->height(), bitmap->bytesPerRow());
    // Copy, because a new bitmap has no backdrop to blend with.
    if (Status drawn = evaluator_->draw(image, region, span, DrawMode::Copy); !drawn)
        return drawn.asFailure();
    return BitmapRef(bitmap);
}

} // namespace vtl
