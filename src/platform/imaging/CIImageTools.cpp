/*
 * Builds common picture operations from two ingredients: recipes chained from registered filters,
 * and small bitmaps drawn at once through a graphics context. Filter work goes through one helper
 * that looks the filter up by name and sets its inputs; most bitmap work goes through another that
 * opens a context, runs a callback and takes the image. Compound operations such as shadows and
 * cutting out call the simpler ones and end in the same bottom-to-top stacking. Shadows and
 * rotations also add their change of extent to a rectangle the caller may pass, so several calls
 * can accumulate into one.
 */
#include "platform/imaging/CIImageTools.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Blur.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Text.h"
#include "platform/imaging/FilterRegistry.h"
#include "platform/imaging/PixelKernels.h"
#include "platform/imaging/VTLImageWrapper.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

namespace vtl::vtltools {

namespace {

// The built-in filters are registered before the lookup, so callers need no set-up step. An
// unknown name ends as the none image, not as an error.
CIImage filtered(const std::string& name, std::initializer_list<std::pair<const char*, FilterValue>> inputs) {
    registerBuiltinFilters();
    std::unique_ptr<CIFilter> filter = CIFilter::filterWithName(name);
    if (!filter) return {};
    for (const auto& [key, value] : inputs)
        filter->setValue(key, value);
    return filter->outputImage();
}

BezierPath roundedRectPath(const Rect& r, double radius) {
    BezierPath path;
    // NaN is replaced first because it compares false with both bounds and would pass through the
    // clamp. Half the shorter side is the limit at which two arcs meet: a 100 by 40 rectangle
    // asked for a radius of 30 gets 20.
    radius = std::clamp(std::isnan(radius) ? 0.0 : radius, 0.0, std::min(r.width(), r.height()) / 2);
    if (!(radius > 0)) {
        path.appendRect(r);
        return path;
    }
    // The outline runs counter-clockwise (y up) from the bottom edge. Each line ends where the
    // next arc starts: the first arc begins at 270 degrees, which is the point straight below its
    // centre on the bottom edge.
    path.moveTo({r.minX() + radius, r.minY()});
    path.lineTo({r.maxX() - radius, r.minY()});
    path.appendArc({r.maxX() - radius, r.minY() + radius}, radius, 270, 360, false);
    path.lineTo({r.maxX(), r.maxY() - radius});
    path.appendArc({r.maxX() - radius, r.maxY() - radius}, radius, 0, 90, false);
    path.lineTo({r.minX() + radius, r.maxY()});
    path.appendArc({r.minX() + radius, r.maxY() - radius}, radius, 90, 180, false);
    path.lineTo({r.minX(), r.minY() + radius});
    path.appendArc({r.minX() + radius, r.minY() + radius}, radius, 180, 270, false);
    path.closePath();
    return path;
}

// Draws into a fresh device-RGB bitmap of the size (flipped) and makes it an image.
template <class Draw> CIImage drawnImage(Size size, Draw draw) {
    // The callback runs between begin and release, and release turns what it drew into the image.
    // If no context can be made the answer is the empty image, a real image that later filters can
    // take, rather than none.
    VTLImageWrapper wrapper;
    std::shared_ptr<GraphicsContext> context =
        wrapper.beginContextWithSize(size, ColorSpace::deviceRGB(), true);
    if (!context) return CIImage::emptyImage();
    draw(*context);
    return wrapper.releaseContextAndCreateCIImage();
}

// Adds the change instead of storing the new extent, so one rectangle can follow a chain of
// operations. Going from (0, 0, 100, 100) to (-10, -10, 120, 120) adds -10 to both origin terms
// and 20 to both sizes.
void correct(Rect* correction, const Rect& before, const Rect& after) {
    if (!correction) return;
    correction->origin.x += after.minX() - before.minX();
    correction->origin.y += after.minY() - before.minY();
    correction->size.width += after.width() - before.width();
    correction->size.height += after.height() - before.height();
}

} // namespace

// The result so far becomes the background of the next image, so a, b, c give c over (b over a). A
// single image comes back as it is, with no filter around it.
CIImage imageFromImages(std::span<const CIImage> images) {
    if (images.empty()) return {};
    CIImage result = images[0];
    for (std::size_t i = 1; i < images.size(); ++i)
        result = filtered("CISourceOverCompositing",
                          {{"inputImage", images[i]}, {"inputBackgroundImage", result}});
    return result;
}

CIImage imageNamed(const std::string& name) {
    if (name.empty()) return {};
    std::string file = name;
    // "panel" is looked up as "panel.png", but whatever follows a last dot counts as an extension,
    // so "panel.v2" is looked up unchanged.
    if (std::filesystem::path(file).extension().empty()) file += ".png";
    // The images folder wins over the resource root when both hold the name. A file that exists
    // but does not decode does not end the search; the next folder is still tried.
    for (const auto& dir : {resourcesDirectory() / "images", resourcesDirectory()}) {
        std::error_code error;
        std::filesystem::path path = dir / file;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        if (auto bitmap = Bitmap::fromData(bytes)) return CIImage::imageWithBitmap(bitmap);
    }
    return {};
}

CIImage imageWithAlpha(const CIImage& image, double alpha) {
    if (alpha == 1 || image.isNull()) return image;
    // Only the alpha row is set: the new alpha is `alpha` times the old one, so 0.5 turns 0.8 into
    // 0.4. An `alpha` of exactly 1 has already returned, which keeps a needless filter out of the
    // recipe.
    return filtered("CIColorMatrix", {{"inputImage", image}, {"inputAVector", CIVector{0, 0, 0, alpha}}});
}

CIImage imageWithString(const AttributedString& text, Size size, const Rect& rect) {
    return drawnImage(size, [&](GraphicsContext& context) {
        drawString(context, text, rect, StringDrawingUsesLineFragmentOrigin);
    });
}

CIImage imageWithString(const std::string& text, Size size, const TextAttributes& attributes,
                        const Rect& rect) {
    return imageWithString(AttributedString(text, attributes), size, rect);
}

CIImage imageWithRoundedRectOfSize(Size size, double cornerRadius, const Color& backgroundColor,
                                   double alpha) {
    return drawnImage(size, [&](GraphicsContext& context) {
        context.setFillColor(backgroundColor.withAlpha(alpha));
        context.fill(roundedRectPath(Rect(0, 0, size.width, size.height), cornerRadius));
    });
}

CIImage imageWithRoundedFrameOfSize(Size size, double cornerRadius, double frameWidth,
                                    const Color& frameColor) {
    return drawnImage(size, [&](GraphicsContext& context) {
        double w =
            std::isnan(frameWidth) ? 0 : std::clamp(frameWidth, 0.0, std::max(size.width, size.height));
        context.setStrokeColor(frameColor);
        context.setLineWidth(w);
        // A stroke lies half on each side of its path, so the inset of w / 2 puts its outer edge
        // on the bitmap's border: a frame 4 wide in 100 by 50 follows (2, 2, 96, 46) and covers
        // columns 0 to 4 at the left. A corner radius smaller than the frame width goes negative
        // here, and roundedRectPath then makes square corners.
        context.stroke(
            roundedRectPath(Rect(w / 2, w / 2, size.width - w, size.height - w), cornerRadius - w));
    });
}

CIImage imageByApproximateGaussianBlur(const CIImage& image, double sigma) {
    // Written as !(sigma > 0) so that NaN leaves here together with zero and negative values.
    if (image.isNull() || image.isEmpty() || !(sigma > 0)) return image;
    sigma = std::min(sigma, GaussianBlurKernel::maximumSigma);
    // A bare node carries no tag through this call, so the source's colour space is handed over
    // explicitly.
    return CIImage::withNode(detail::makeApproximateGaussianBlurNode(image.node(), sigma),
                             image.colorSpace());
}

CIImage imageByAddingShadowWithRadius(const CIImage& image, double radius, const CIColor& color, Size offset,
                                      double alpha, Rect* extentCorrection) {
    if (image.isNull()) return {};
    const Rect before = image.extent();
    CIImage blurred = filtered("CIGaussianBlur", {{"inputImage", image}, {"inputRadius", radius}});
    CIImage coloured = filtered("CIColorMonochrome",
                                {{"inputImage", blurred}, {"inputColor", color}, {"inputIntensity", 1.0}});
    // Each non-finite term is zeroed by itself, because imageByApplyingTransform answers such a
    // transform with the empty image and the shadow would vanish.
    double dx = std::isfinite(offset.width) ? offset.width : 0,
           dy = std::isfinite(offset.height) ? offset.height : 0;
    CIImage shadow =
        imageWithAlpha(coloured.imageByApplyingTransform(AffineTransform::translation(dx, dy)), alpha);
    // The shadow comes first because the first image lies at the bottom. The correction is then
    // taken from the whole stack, so it covers the spread of the blur and the offset together.
    const CIImage layers[] = {shadow, image};
    CIImage result = imageFromImages(layers);
    correct(extentCorrection, before, result.extent());
    return result;
}

CIImage imageByAddingShadowWithRadius(const CIImage& image, double radius, const Color& color, Size offset,
                                      double alpha, Rect* extentCorrection) {
    return imageByAddingShadowWithRadius(image, radius, CIColor::fromColor(color), offset, alpha,
                                         extentCorrection);
}

CIImage imageByRotatingByDegrees(const CIImage& image, double degrees, Rect* extentCorrection) {
    return imageByRotatingByDegrees(image, degrees, 1.0, 1.0, extentCorrection);
}

CIImage imageByRotatingByDegrees(const CIImage& image, double degrees, double scaling,
                                 Rect* extentCorrection) {
    return imageByRotatingByDegrees(image, degrees, scaling, scaling, extentCorrection);
}

CIImage imageByRotatingByDegrees(const CIImage& image, double degrees, double scalingX, double scalingY,
                                 Rect* extentCorrection) {
    // With nothing to do the image keeps its recipe, and the correction rectangle is left
    // untouched.
    if (degrees == 0 && scalingX == 1 && scalingY == 1) return image;
    Rect e = image.extent();
    // Degrees count clockwise here and radians counter-clockwise in the general form, hence the
    // minus: 90 becomes -π/2. The Point argument is what selects that overload.
    return imageByRotatingByDegrees(image, -degrees * std::numbers::pi / 180, scalingX, scalingY,
                                    Point{e.midX(), e.midY()}, extentCorrection);
}

CIImage imageByRotatingByDegrees(const CIImage& image, double angleRadians, double scalingX, double scalingY,
                                 Point point, Rect* extentCorrection) {
    if (image.isNull()) return {};
    AffineTransform toOrigin = AffineTransform::translation(-point.x, -point.y);
    AffineTransform back = AffineTransform::translation(point.x, point.y);
    AffineTransform rotation = AffineTransform::rotationRadians(angleRadians);
    // Transforms apply from left to right. About (50, 50) with a quarter turn and scale 2, the
    // point (60, 50) goes to (10, 0), (0, 10), (0, 20) and ends at (50, 70).
    AffineTransform m = toOrigin.concatenated(rotation)
                            .concatenated(AffineTransform::scale(scalingX, scalingY))
                            .concatenated(back);
    // An infinite extent has no meaningful difference to add. For the others the scale is left
    // out: a 100 by 50 image at the origin turned a quarter about its centre adds (25, -25) to the
    // origin and (-50, 50) to the size, whatever the scaling.
    if (extentCorrection && !image.isInfinite()) {
        Rect e = image.extent();
        correct(extentCorrection, e, toOrigin.concatenated(rotation).concatenated(back).applyToRect(e));
    }
    return image.imageByApplyingTransform(m);
}

CIImage imageOfSize(Size size, Point center, double radius, const Color& colorAround, double) {
    CIImage around = filtered("CIConstantColorGenerator", {{"inputColor", CIColor::fromColor(colorAround)}});
    int w = pixelCount(size.width), h = pixelCount(size.height);
    auto context = GraphicsContext::createBitmapContext(w, h, true, false);
    if (!context) return CIImage::emptyImage();
    double r = std::isfinite(radius) ? radius : 0;
    BezierPath path;
    // Under the even-odd rule a point inside both shapes is crossed twice and stays clear, so the
    // circle becomes the hole and the rest of the rectangle turns black. A non-finite radius has
    // become 0 and leaves no hole.
    path.appendOvalInRect(Rect(center.x - r, center.y - r, 2 * r, 2 * r));
    path.appendRect(Rect(0, 0, size.width, size.height));
    context->setFillColor(Color::black());
    context->fill(path, FillRule::EvenOdd);
    CIImage mask = CIImage::imageWithBitmap(context->makeImage());
    // Source-out keeps the mask times one minus the background's alpha, so only the alpha of
    // `colorAround` matters: 0.25 leaves black at 0.75.
    return filtered("CISourceOutCompositing", {{"inputImage", mask}, {"inputBackgroundImage", around}});
}

CIImage imageByCuttingOutRect(const CIImage& image, const Rect& rect) {
    if (image.isNull()) return {};
    const Rect e = image.extent();
    const Rect r = rect.integral();
    std::vector<CIImage> pieces;
    auto keep = [&](const Rect& piece, double thickness) {
        // A hole reaching past an edge gives a negative thickness, and that piece is dropped.
        // Comparing as float lets a thickness that rounding left a hair under 1 still count.
        if (float(thickness) >= 1) pieces.push_back(image.imageByCroppingToRect(piece));
    };
    // Left and right take the full height, bottom and top only the hole's width, so the pieces do
    // not overlap and translucent pixels are not composited twice. For a 100 by 100 image and the
    // hole (20, 30, 40, 50) they are 20 by 100, 40 by 30, 40 by 20 and 40 by 100.
    keep(Rect(e.minX(), e.minY(), r.minX() - e.minX(), e.height()), r.minX() - e.minX());
    keep(Rect(r.minX(), e.minY(), r.width(), r.minY() - e.minY()), r.minY() - e.minY());
    keep(Rect(r.minX(), r.maxY(), r.width(), e.maxY() - r.maxY()), e.maxY() - r.maxY());
    keep(Rect(r.maxX(), e.minY(), e.maxX() - r.maxX(), e.height()), e.maxX() - r.maxX());
    return imageFromImages(pieces);
}

CIImage transparentImageOfRect(const Rect& rect) {
    // A cropped constant: filled where it is read, never resampled (transitions lay whole
    // frames over it).
    return CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(rect);
}

CIImage imageFromImageMaskImage(const CIImage& image, const CIImage& maskImage) {
    // Neither argument is checked here; the filter settles what a missing image or mask gives.
    return filtered("CIBlendWithAlphaMask", {{"inputImage", image},
                                             {"inputMaskImage", maskImage},
                                             {"inputBackgroundImage", CIImage::emptyImage()}});
}

} // namespace vtl::vtltools
