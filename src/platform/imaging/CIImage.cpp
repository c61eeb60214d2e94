/*
 * Builds images as graphs of shared nodes: each operation wraps the current node in a new one and
 * leaves the original image unchanged. A null image has no node, while an empty one has a raster
 * node without pixels; crops and transforms keep null as null and turn unusable arguments into an
 * empty image. Operations that would change nothing return the same image, and chained transforms
 * merge into one. Costly graphs can be put behind a deferred node, which is subject to the region
 * size limits.
 */
#include "platform/imaging/CIImage.h"

#include "platform/foundation/Log.h"
#include "platform/imaging/ConstantNode.h"
#include "platform/imaging/CropNode.h"
#include "platform/imaging/DeferredNode.h"
#include "platform/imaging/PixelKernels.h"
#include "platform/imaging/RasterNode.h"
#include "platform/imaging/TransformNode.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace vtl {

using namespace detail;

// One side of 1e299 is enough, so a strip that is endless in one direction counts as infinite too.
bool isInfiniteRect(const Rect& rect) {
    return !rect.isEmpty() && (rect.width() >= 1e299 || rect.height() >= 1e299);
}

namespace {

bool isFiniteTransform(const AffineTransform& t) {
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        if (!std::isfinite(v)) return false;
    return true;
}

// Coordinates beyond this are treated as degenerate: no picture reaches that far.
constexpr double maximumCoordinate = 1e15;

} // namespace

// A missing colour space becomes device RGB here, so images made through this function always
// carry one.
CIImage CIImage::withNode(ImageNodeRef node, ColorSpaceRef colorSpace) {
    CIImage image;
    image.node_ = std::move(node);
    image.colorSpace_ = colorSpace ? std::move(colorSpace) : ColorSpace::deviceRGB();
    return image;
}

CIImage CIImage::emptyImage() {
    // All empty images share this one node.
    static const ImageNodeRef empty =
        std::make_shared<RasterNode>(ConstPixelSpan{}, PixelRegion{}, std::shared_ptr<const void>());
    return withNode(empty);
}

// The colour is rounded to 8 bits per channel at this point, before any later operation sees it.
CIImage CIImage::imageWithColor(const CIColor& color) {
    return withNode(std::make_shared<ConstantNode>(color.premultipliedPixel()));
}

CIImage CIImage::imageWithPixels(ConstPixelSpan pixels, const PixelRegion& region,
                                 std::shared_ptr<const void> owner, ColorSpaceRef colorSpace) {
    // A region larger than the pixel buffer gives an empty image, since drawing it would read past
    // the buffer. The owner passed along is what keeps the pixels alive; without one, the caller
    // must.
    if (!pixels.origin || region.isEmpty() || pixels.width < region.width || pixels.height < region.height)
        return emptyImage();
    return withNode(std::make_shared<RasterNode>(pixels, region, std::move(owner)), std::move(colorSpace));
}

CIImage CIImage::imageWithBitmap(BitmapRef bitmap, ColorSpaceRef colorSpace) {
    // A null pointer gives a null image, but a bitmap that is itself null gives an empty one.
    if (!bitmap) return {};
    if (bitmap->isNull()) return emptyImage();
    if (!bitmap->hasAlpha()) {
        // The alpha bytes of such a bitmap need not hold 255, yet the nodes read them. They are
        // set in a copy so that the caller's bitmap stays as it was.
        auto opaque = std::make_shared<Bitmap>(*bitmap);
        std::uint8_t* p = opaque->data();
        // Alpha is the fourth byte of each pixel, at offsets 3, 7, 11 and so on.
        for (std::size_t i = 3; i < opaque->byteCount(); i += 4)
            p[i] = 255;
        bitmap = opaque;
    }
    ConstPixelSpan span =
        spanOverTopFirstRows(bitmap->data(), bitmap->width(), bitmap->height(), bitmap->bytesPerRow());
    PixelRegion region{0, 0, bitmap->width(), bitmap->height()};
    return imageWithPixels(span, region, bitmap, std::move(colorSpace));
}

CIImage CIImage::imageWithBitmapImage(const BitmapImage& bitmap, ColorSpaceRef colorSpace, ImageAlpha alpha) {
    if (bitmap.isEmpty()) return emptyImage();
    // Compared as std::size_t before the conversion to int below, where a larger size could turn
    // into a small or negative one.
    if (bitmap.width() > std::size_t(maximumRegionSidePixels) ||
        bitmap.height() > std::size_t(maximumRegionSidePixels)) {
        logMessage("An image larger than the imaging layer's limit was left empty.");
        return emptyImage();
    }
    int w = int(bitmap.width()), h = int(bitmap.height());
    // The copy shares the pixels and keeps them alive as long as the image lives.
    auto keeper = std::make_shared<BitmapImage>(bitmap);
    ConstPixelSpan span = spanOverTopFirstRows(keeper->data(), w, h, keeper->bytesPerRow());
    if (!span.origin) return emptyImage();
    return withNode(
        std::make_shared<RasterNode>(span, PixelRegion{0, 0, w, h}, keeper, alpha == ImageAlpha::Opaque),
        std::move(colorSpace));
}

CIImage CIImage::imageByCroppingToRect(const Rect& rect) const {
    if (!node_) return {};
    Rect r = rect.standardized();
    // Tested explicitly because comparisons with NaN are false and would let such a rectangle slip
    // through the tests below.
    if (std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width) ||
        std::isnan(r.size.height)) {
        logMessage("An image was cropped to a rectangle that is not a number; the result is empty.");
        return emptyImage();
    }
    Rect e = node_->extent();
    Rect inside = e.intersection(r);
    if (inside.isEmpty()) return withNode(emptyImage().node(), colorSpace_);
    // A crop that removes nothing adds no node. Infinite extents are left out because at 1e299 a
    // difference of 100 is lost in rounding, so equal rectangles prove nothing.
    if (inside == e && !isInfiniteRect(e)) return *this;
    return withNode(std::make_shared<CropNode>(node_, r), colorSpace_);
}

CIImage CIImage::imageByApplyingTransform(const AffineTransform& t) const {
    if (!node_) return {};
    if (t.isIdentity()) return *this;
    double det = t.a * t.d - t.b * t.c;
    // Written as a negated comparison so that a NaN determinant is refused as well. A scale of
    // 0.001 both ways has determinant 1e-6 and passes; 1e-7 both ways gives 1e-14 and counts as
    // not invertible.
    if (!isFiniteTransform(t) || !(std::fabs(det) > 1e-12) || !std::isfinite(det)) {
        logMessage(
            "An image was given a transform that is not finite or not invertible; the result is empty.");
        return withNode(emptyImage().node(), colorSpace_);
    }
    if (isEmpty()) return *this;
    // A constant colour looks the same after any invertible transform.
    if (node_->kind() == ImageNodeKind::Constant) return *this;
    // Moving a move composes into one transform, so a chain resamples once.
    ImageNodeRef source = node_;
    AffineTransform combined = t;
    if (node_->kind() == ImageNodeKind::Transform) {
        auto inner = static_cast<const TransformNode*>(node_.get());
        source = inner->inputs()[0];
        // The earlier transform applies first: scaling by 2 and then moving by 10 takes x = 3 to 6
        // and then to 16.
        combined = inner->transform().concatenated(t);
        // A move followed by its reverse gives back the source itself, with no resampling.
        if (combined.isIdentity()) return withNode(source, colorSpace_);
    }
    // Computed from the source with the combined transform, not from the earlier result's extent,
    // so bounding boxes do not grow with each rotation in a chain. An infinite extent is kept as
    // it is.
    Rect extent = source->extent();
    if (!isInfiniteRect(extent)) {
        extent = combined.applyToRect(extent);
        // The negated form also catches NaN coordinates.
        if (!(std::fabs(extent.minX()) < maximumCoordinate && std::fabs(extent.maxX()) < maximumCoordinate &&
              std::fabs(extent.minY()) < maximumCoordinate && std::fabs(extent.maxY()) < maximumCoordinate)) {
            logMessage(
                "An image was moved beyond the imaging layer's coordinate range; the result is empty.");
            return withNode(emptyImage().node(), colorSpace_);
        }
    }
    return withNode(std::make_shared<TransformNode>(source, combined, extent), colorSpace_);
}

// A null image on either side yields the other; with two images the result takes the colour space
// of the upper one.
CIImage CIImage::imageByCompositingOverImage(const CIImage& background) const {
    if (isNull()) return background;
    if (background.isNull()) return *this;
    return withNode(makeSourceOverNode(node_, background.node()), colorSpace_);
}

CIImage CIImage::imageComputedOnFirstDraw() const {
    return computedOnFirstDraw(false);
}

CIImage CIImage::imageOfAlphaComputedOnFirstDraw() const {
    return computedOnFirstDraw(true);
}

CIImage CIImage::computedOnFirstDraw(bool expectsAlphaOnly) const {
    if (!node_ || isEmpty() || isInfinite()) return *this;
    // These nodes already hold pixels or will keep them after the first draw, so another layer
    // would gain nothing.
    if (node_->kind() == ImageNodeKind::Raster || node_->kind() == ImageNodeKind::Deferred) return *this;
    // A move by part of a pixel is left to the draw, which places the picture anyway: resampled
    // once there instead of once more here.
    if (node_->kind() == ImageNodeKind::Transform) {
        auto move = static_cast<const TransformNode*>(node_.get());
        const AffineTransform& t = move->transform();
        // Only a pure translation by a fraction of a pixel qualifies. The source beneath it is
        // deferred instead and the move is put back on top.
        if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && !move->isWholePixelMove())
            return withNode(move->inputs()[0], colorSpace_)
                .computedOnFirstDraw(expectsAlphaOnly)
                .imageByApplyingTransform(t);
    }
    const PixelRegion& region = node_->pixelRegion();
    // Too large to keep as one bitmap, so the image stays a recipe.
    if (region.width > maximumRegionSidePixels || region.height > maximumRegionSidePixels ||
        region.pixelCount() > maximumRegionPixels)
        return *this;
    return withNode(std::make_shared<DeferredNode>(node_, colorSpace_, expectsAlphaOnly), colorSpace_);
}

CIImage CIImage::imageMadeOnFirstDraw(const PixelRegion& region, std::function<CIImage()> make,
                                      ColorSpaceRef colorSpace, ImageAlpha alpha) {
    if (region.isEmpty() || !make) return emptyImage();
    if (region.width > maximumRegionSidePixels || region.height > maximumRegionSidePixels ||
        region.pixelCount() > maximumRegionPixels) {
        // A region over the limits cannot be deferred, so the function runs at once on the calling
        // thread and its result is cropped to the promised region.
        const CIImage made = make();
        return made.isNull() ? made : made.imageByCroppingToRect(region.rect());
    }
    ColorSpaceRef space = colorSpace ? colorSpace : ColorSpace::deviceRGB();
    return withNode(
        std::make_shared<DeferredNode>(region, std::move(make), space, alpha == ImageAlpha::Opaque), space);
}

// Walks the node graph with its own stack, so a long chain of operations does not deepen the call
// stack. Nodes can be shared between branches, and several raster nodes can view the same pixels;
// the two sets make each node and each pixel origin count once.
std::size_t CIImage::retainedPixelBytes() const {
    if (!node_) return 0;
    std::size_t bytes = 0;
    std::unordered_set<const detail::ImageNode*> seen;
    std::unordered_set<const std::uint8_t*> sources;
    std::vector<const detail::ImageNode*> pending{node_.get()};
    while (!pending.empty()) {
        const detail::ImageNode* node = pending.back();
        pending.pop_back();
        if (!node || !seen.insert(node).second) continue;
        if (node->kind() == detail::ImageNodeKind::Raster) {
            const ConstPixelSpan pixels = static_cast<const detail::RasterNode*>(node)->pixels();
            // The stride may be negative, so its size is what counts: -400 bytes over 100 rows
            // adds 40000.
            if (pixels.origin && pixels.height > 0 && sources.insert(pixels.origin).second)
                bytes += std::size_t(std::abs(pixels.stride)) * std::size_t(pixels.height);
        } else if (node->kind() == detail::ImageNodeKind::Deferred) {
            bytes += static_cast<const detail::DeferredNode*>(node)->pixelBytes();
        }
        for (const detail::ImageNodeRef& input : node->inputs())
            pending.push_back(input.get());
    }
    return bytes;
}

} // namespace vtl
