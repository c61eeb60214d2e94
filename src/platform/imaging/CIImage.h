#pragma once
// An image as a recipe: an immutable graph of sources, crops, transforms and filter kernels with
// an extent in image space (y up, origin lower left), which may be infinite or empty. Nothing is
// computed until a context draws the image or `materialize` turns it into pixels. Shared by value:
// copies share the recipe, which any thread may read.
//
// A default-constructed image is "none" (what an operation with nothing to show returns); the
// empty image is a real image with an empty extent.

#include "platform/foundation/AffineTransform.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Bitmap.h"
#include "platform/imaging/CIColor.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/ImageNode.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace vtl {

// Whether a rectangle stands for an infinite extent (as a constant colour has).
bool isInfiniteRect(const Rect& rect);

// What a source knows of its pixels' alpha: opaque pictures hide whatever lies under them.
enum class ImageAlpha { Any, Opaque };

class CIImage {
public:
    CIImage() = default;

    static CIImage emptyImage();
    // The colour everywhere: an infinite extent.
    static CIImage imageWithColor(const CIColor& color);
    // The bitmap's pixels without a copy, extent (0, 0, width, height); its top row lies at the top
    // of the extent. A bitmap without alpha is copied once to make it opaque. None for a null bitmap.
    static CIImage imageWithBitmap(BitmapRef bitmap, ColorSpaceRef colorSpace = nullptr);
    static CIImage imageWithBitmapImage(const BitmapImage& bitmap, ColorSpaceRef colorSpace = nullptr,
                                        ImageAlpha alpha = ImageAlpha::Any);
    // Pixels someone keeps alive through `owner`, covering `region` of image space.
    static CIImage imageWithPixels(ConstPixelSpan pixels, const PixelRegion& region,
                                   std::shared_ptr<const void> owner, ColorSpaceRef colorSpace = nullptr);

    bool isNull() const { return !node_; }
    // The zero rectangle for none.
    Rect extent() const { return node_ ? node_->extent() : Rect(); }
    bool isEmpty() const { return !node_ || node_->extent().isEmpty(); }
    bool isInfinite() const { return node_ && isInfiniteRect(node_->extent()); }
    // Every pixel of the extent known to be opaque (a source that said so, cropped or moved by
    // whole pixels); false when not known.
    bool isOpaque() const { return node_ && node_->isOpaque(); }
    // Device RGB unless the source said otherwise; a tag only.
    const ColorSpaceRef& colorSpace() const { return colorSpace_; }

    // Only the part inside the rectangle (whole pixels it touches).
    CIImage imageByCroppingToRect(const Rect& rect) const;
    // The image moved by the transform (points map as the transform maps them). A transform with
    // NaN, infinite or degenerate terms gives the empty image and a log line.
    CIImage imageByApplyingTransform(const AffineTransform& transform) const;
    // This image over the background (source-over).
    CIImage imageByCompositingOverImage(const CIImage& background) const;
    // The same picture, computed into memory by the first draw that needs it and kept from then on
    // (over the whole pixels of the extent), so that every later draw reads it from memory: what a
    // cache keeps of a picture that is costly to compute. A move by part of a pixel stays a move of
    // the picture computed without it. Making it costs nothing; this image itself where that
    // cannot be (none, empty, infinite, beyond the size limits, in memory already).
    CIImage imageComputedOnFirstDraw() const;
    // The same for a picture whose colour channels are expected to be 0 (a black silhouette or
    // shadow): such pixels are kept as their alpha alone, and counted so until computed.
    CIImage imageOfAlphaComputedOnFirstDraw() const;
    // The picture `make` answers, made by the first draw that shows any of it (on its thread) and
    // kept from then on, over `region`: what lies outside it is cut away, none draws nothing. `make`
    // reads nothing that may change meanwhile and draws no image through a context (it runs inside
    // a draw). The empty image for an empty region; made at once for one beyond the size limits.
    // `alpha` Opaque: `make` answers an opaque picture over the whole region.
    static CIImage imageMadeOnFirstDraw(const PixelRegion& region, std::function<CIImage()> make,
                                        ColorSpaceRef colorSpace = nullptr,
                                        ImageAlpha alpha = ImageAlpha::Any);

    // Bytes of pixels in memory that the recipe keeps alive, each source counted once (a picture
    // computed on first draw at what it takes once computed); 0 for none and for recipes of
    // constants only. What a cache of images should count against its limit.
    std::size_t retainedPixelBytes() const;

    // Whether both share one recipe (the same node), as an unchanged input does.
    bool isSameImage(const CIImage& other) const { return node_ == other.node_; }

    // For filters and the evaluator.
    static CIImage withNode(detail::ImageNodeRef node, ColorSpaceRef colorSpace = nullptr);
    const detail::ImageNodeRef& node() const { return node_; }

private:
    CIImage computedOnFirstDraw(bool expectsAlphaOnly) const;
    detail::ImageNodeRef node_;
    ColorSpaceRef colorSpace_;
};

} // namespace vtl
