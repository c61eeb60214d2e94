// The per-object image pipeline: the object's picture with rounded corners, its shadow and frame,
// their caches in the renderer, and the combining under effects and partial opacity.

#include "objects/CompositionRectangularObject.h"
#include "objects/ImageStamp.h"
#include "objects/ObjectRendererResources.h"
#include "objects/PictureListValues.h"
#include "platform/foundation/Log.h"
#include "platform/imaging/CIFilter.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/CIImageTools.h"

#include <algorithm>
#include <cmath>

namespace vtl {

using Object = CompositionRectangularObject;

namespace {

// Tags of the stamps, so that stamps of different images never meet.
constexpr std::uint64_t cornerMaskTag = 0x636f726e65726d6bull;
constexpr std::uint64_t shadowTag = 0x736861646f77696dull;
constexpr std::uint64_t frameTag = 0x6672616d65696d67ull;
constexpr std::uint64_t scaledImagesTag = 0x7363616c65646c73ull;
// shadowImageCacheHashForTime and silhouetteStampAtTime both stamp an opaque picture's extent
// under this tag with the values in the same order, so the same extent gives the same number in
// either place.
constexpr std::uint64_t extentTag = 0x657874656e747374ull;
constexpr std::uint64_t sharedShadowTag = 0x7368617265647368ull;

CIColor ciColorOf(const RGBAColor& c) {
    return CIColor(c.red, c.green, c.blue, c.alpha);
}

void addColor(ImageStamp& stamp, const RGBAColor& c) {
    stamp.add(c.red).add(c.green).add(c.blue).add(c.alpha);
}

// Sine and cosine of whole quarter turns are exact, so a shadow at 90° moves only sideways.
double snappedToInteger(double v) {
    // In radians the sine of 180° comes out near 1e-16 instead of 0. With a distance of 10 the
    // offset is about 1e-15, which is closer than 1e-9 to 0 and becomes 0. An offset such as 7.07
    // stays as it is, since this cleans up whole numbers and does not round to pixels.
    const double r = std::round(v);
    return std::abs(v - r) < 1e-9 ? r : v;
}

// The cached image when the entry exists under that stamp and holds one; none otherwise.
CIImage cachedUnderStamp(const ObjectRendererResources* renderer, const Object& object, const char* path,
                         std::uint64_t stamp) {
    // Without a renderer there is no cache, so the callers compute their image each time.
    if (!renderer) return {};
    bool valid = false;
    const std::uint64_t stored = renderer->timeForObject(object, path, &valid);
    // An entry under another stamp was made from other values and counts as a miss. An entry that
    // holds a null image also reaches the callers as a miss, because they test the result with
    // isNull.
    if (!valid || stored != stamp) return {};
    return renderer->cachedImageForObject(object, path);
}

// Black selects materializedAlphaImage and may be asked for only when the colour channels are 0
// throughout, because the alpha is then all that has to be kept.
enum class KeptColour { Any, Black };

// What the cache keeps is computed once, so the next frames reuse its pixels; with a shared stamp,
// other objects find it under that stamp.
CIImage keep(ObjectRendererResources* renderer, const Object& object, const char* path, const CIImage& image,
             std::uint64_t stamp, KeptColour colour = KeptColour::Any,
             std::optional<std::uint64_t> shared = std::nullopt) {
    if (!renderer) return image;
    // A null image is not materialized, but it still goes to setCachedImage below, so the entry
    // under this path follows the latest result.
    CIImage kept = image.isNull()                ? image
                   : colour == KeptColour::Black ? renderer->materializedAlphaImage(image)
                                                 : renderer->materializedImage(image);
    // Null images never enter the shared cache, so a shared hit in shadowImageAtTime is a usable
    // picture.
    if (shared && !kept.isNull())
        renderer->setSharedCachedImage(kept, object, path, stamp, *shared);
    else
        renderer->setCachedImage(kept, object, path, stamp);
    // The kept image is returned rather than the one passed in, so the current frame already draws
    // from the materialized pixels.
    return kept;
}

} // namespace

// --- The list from values

std::uint64_t cornerMaskStampOf(const PictureListValues& v) {
    // Every value that cornersMaskOf reads has to be in this stamp; a value left out would let an
    // outdated mask be found after it changes.
    ImageStamp stamp(cornerMaskTag);
    stamp.add(v.rect.size.width)
        .add(v.rect.size.height)
        .add(v.frameImageSize.width)
        .add(v.frameImageSize.height);
    stamp.add(v.xFactor).add(v.yFactor).add(v.cornerRadius).add(v.drawsFrame);
    // The thickness widens the radius only when a frame is drawn, so without a frame a changed
    // thickness leaves the mask valid.
    if (v.drawsFrame) stamp.add(v.frameThickness);
    return stamp.value();
}

// The identity stands for the picture the shadow is cast from; the remaining values describe the
// shadow and its geometry. The object's opacity is left out on purpose of the stamp: it is applied
// to the combined list afterwards, so a fade does not renew the shadow.
std::uint64_t shadowStampOf(const PictureListValues& v, std::uint64_t pictureIdentity) {
    ImageStamp stamp(shadowTag);
    stamp.add(pictureIdentity);
    stamp.add(v.xFactor).add(v.yFactor).add(v.rotation);
    stamp.add(v.rect.size.width).add(v.rect.size.height).add(v.cornerRadius).add(v.drawsShadow);
    stamp.add(v.shadowDistance).add(v.shadowAngle).add(v.shadowRadius);
    stamp.add(v.shadowOpacity);
    addColor(stamp, v.shadowColor);
    return stamp.value();
}

// Takes the place of the per-object stamp when objects share a shadow. The identity passed on is
// that of the silhouette and not of the picture, so two objects with different pictures but equal
// outlines and equal values arrive at the same stamp.
std::uint64_t sharedShadowStampOf(const PictureListValues& v, std::uint64_t silhouette) {
    ImageStamp stamp(sharedShadowTag);
    stamp.add(v.alwaysOpaque);
    // Rounded corners cut the picture the silhouette was taken of (an opaque one shows its extent).
    if (!v.alwaysOpaque && v.cornerRadius != 0) stamp.add(cornerMaskStampOf(v));
    // The geometry and shadow values are stamped here too, so objects with equal silhouettes but,
    // say, different blur radii do not share.
    stamp.add(shadowStampOf(v, silhouette));
    return stamp.value();
}

namespace {

Size cornerMaskSize(const PictureListValues& v) {
    // The product goes through float before it is rounded up. A width of 100 at a factor of 1.1 is
    // slightly more than 110 in double precision and would become 111; as a float it is exactly
    // 110 and stays 110. A real fraction such as 110.5 still becomes 111.
    return {std::ceil(float(v.frameImageSize.width * v.xFactor)),
            std::ceil(float(v.frameImageSize.height * double(v.yFactor)))};
}

} // namespace

// A radius of 0 or less cuts nothing; cornersMaskOf then gives a null mask and roundedPicture
// passes the picture through unchanged.
bool cutsCorners(const PictureListValues& v) {
    const Size size = cornerMaskSize(v);
    // Without a size there is nothing to round; a mask of no size would hide the whole picture.
    return v.cornerRadius > 0 && size.width > 0 && size.height > 0;
}

CIImage cornersMaskOf(const PictureListValues& v) {
    if (!cutsCorners(v)) return {};
    // The mask has one radius for both directions, so the larger factor decides. A radius of 10 at
    // factors 2 and 1.5 gives 20; with a frame of thickness 4 the line below adds half of it,
    // unscaled, for 22.
    double radius = double(v.cornerRadius) * std::max(v.xFactor, double(v.yFactor));
    const Size size = cornerMaskSize(v);
    if (v.drawsFrame) radius += double(v.frameThickness) / 2;
    return vtltools::imageWithRoundedRectOfSize(size, radius, Color::rgb(0, 0, 0, 0), 1.0);
}

CIImage roundedPicture(const CIImage& picture, const CIImage& mask) {
    // A null mask means uncut corners, not a hidden picture.
    if (mask.isNull()) return picture;
    return vtltools::imageFromImageMaskImage(picture, mask);
}

// The shadow is built in three steps: a silhouette in the shadow colour, a blur of it, and a move
// by the angle and distance. It reads neither the scaling factors nor the object's opacity, which
// shadowImageForTime relies on.
CIImage shadowOf(const PictureListValues& v, const CIImage& image) {
    if (image.isNull()) return {};
    // Blurring and moving are linear, so the shadow opacity goes into the colour's alpha: the same
    // shadow without a pass over every pixel of it.
    CIColor color = ciColorOf(v.shadowColor);
    // A colour alpha of 0.8 with an opacity of 0.5 gives 0.4. The clamp keeps an opacity outside 0
    // to 1 from strengthening the colour or turning its alpha negative.
    color.alpha *= std::clamp(double(v.shadowOpacity), 0.0, 1.0);
    std::unique_ptr<CIFilter> blur = CIFilter::filterWithName("CIGaussianBlur");
    if (!blur) return {};
    // For an opaque picture a plain rectangle of its extent has the same alpha, so the picture's
    // own content plays no part. This is what allows the stamps of opaque objects to be made from
    // the extent alone.
    const CIImage source =
        v.alwaysOpaque ? CIImage::imageWithColor(CIColor(0, 0, 0, 1)).imageByCroppingToRect(image.extent())
                       : image;
    // A silhouette of one colour with the picture's alpha (what a false-colour filter with both
    // colours alike gives), by integer blending.
    const CIImage silhouette = vtltools::imageFromImageMaskImage(CIImage::imageWithColor(color), source);
    blur->setValue("inputImage", silhouette);
    blur->setValue("inputRadius", double(v.shadowRadius));
    // The angle is held in degrees, and the sine and cosine below take radians.
    const double angle = double(v.shadowAngle) * 0.017453292519943295;
    const double distance = v.shadowDistance;
    // The sine drives x and the cosine drives y, so the angle is measured from the y axis: with a
    // distance of 10, 0° moves the shadow by (0, 10) and 90° by (10, 0).
    return blur->outputImage().imageByApplyingTransform(AffineTransform::translation(
        snappedToInteger(std::sin(angle) * distance), snappedToInteger(std::cos(angle) * distance)));
}

std::vector<CIImage> pictureListOf(const PictureListValues& v, const CIImage& shadow,
                                   const CIImage& picture) {
    std::vector<CIImage> list;
    // Without a picture there is no list, even when a shadow was passed in.
    if (picture.isNull()) return list;
    // The list runs from bottom to top, so the shadow has to come before the picture.
    if (!shadow.isNull()) list.push_back(shadow);
    list.push_back(picture);
    // The images are combined before they are faded. Fading them one by one would let the shadow
    // show through the half-transparent picture.
    if (v.opacity != 1.0f) {
        CIImage combined = vtltools::imageWithAlpha(vtltools::imageFromImages(list), v.opacity);
        list.clear();
        if (!combined.isNull()) list.push_back(std::move(combined));
    }
    return list;
}

// Gathers what the stamps, the mask and the shadow need at one time into plain values, so the
// functions above work without the object. A value they start to read must be filled in here as
// well.
PictureListValues Object::pictureListValuesAt(const ObjectImageRequest& request) const {
    const double t = request.compositionTime;
    PictureListValues v;
    v.xFactor = request.xFactor;
    v.yFactor = request.yFactor;
    v.rect = rectForTime(t);
    v.rotation = rotationForTime(t);
    v.cornerRadius = cornerRadiusForTime(t);
    v.frameImageSize = frameImageSizeAtTime(t, request.xFactor, request.yFactor);
    // The frame as the kind draws it; the shadow as the frame group holds it.
    v.drawsFrame = drawsFrameAtTime(t);
    if (v.drawsFrame) v.frameThickness = frameThicknessForTime(t);
    const FrameGroupValues frame = frameGroupValuesAt(t);
    v.drawsShadow = frame.drawsShadow;
    v.shadowColor = frame.shadowColor;
    v.shadowOpacity = frame.shadowOpacity;
    v.shadowRadius = frame.shadowRadius;
    v.shadowAngle = frame.shadowAngle;
    v.shadowDistance = frame.shadowDistance;
    v.opacity = opacityForTime(t);
    v.alwaysOpaque = isAlwaysCompletelyOpaque();
    return v;
}

// The base offers no maker; planPicturesAt below then has the pictures made at once and leaves the
// second part of its result null.
std::shared_ptr<const PictureListMaker> Object::pictureListMakerAt(const ObjectImageRequest&) {
    return nullptr;
}

Object::PlannedPictures Object::planPicturesAt(const ObjectImageRequest& request,
                                               std::shared_ptr<const PictureListMaker>) {
    return {createScaledImagesForTime(request, BackAndFrontImages::Include), nullptr};
}

// --- Hooks of the kinds

CIImage Object::createImageAtTime(const ObjectImageRequest&) {
    // A null picture makes createScaledImagesForTime return an empty list, so without an override
    // nothing is drawn.
    return {};
}

std::optional<std::uint64_t> Object::pictureStampAtTime(const ObjectImageRequest&) const {
    // No stamp means the picture cannot be recognised again. The finished list then gets no stamp,
    // and the shadow of an object that is not always opaque is made anew on each call.
    return std::nullopt;
}

Size Object::frameImageSizeAtTime(double, double, float) const {
    // The base size depends neither on the time nor on the factors, but callers must pass the
    // factors in use, as an override may depend on them.
    return originalSize();
}

// --- The list

std::vector<CIImage> Object::createScaledImagesForTime(const ObjectImageRequest& request,
                                                       BackAndFrontImages backAndFront) {
    CIImage image = createImageAtTime(request);
    if (image.isNull()) return {};
    const double t = request.compositionTime;
    const bool include = backAndFront == BackAndFrontImages::Include;
    std::vector<CIImage> list;
    // The corners are cut before the images underneath are asked for, because the shadow is cast
    // from the image passed to them and has to follow the rounded outline.
    if (cornerRadiusForTime(t) != 0) image = imageWithRoundedCornersFromImage(image, request);
    if (include) {
        // These images are taken as they are, without scaling: the shadow is made from the picture
        // in its present size. The images above the picture are scaled below.
        for (CIImage& under : additionalImagesInObjectSpaceToDrawUnderImage(request, image))
            if (!under.isNull()) list.push_back(std::move(under));
    }
    list.push_back(image);
    if (include) {
        const bool unscaled = request.xFactor == 1.0 && request.yFactor == 1.0f;
        for (CIImage& above : additionalImagesInObjectSpaceToDrawAboveImage(request, image)) {
            CIImage placed =
                unscaled ? std::move(above) : imageScaledBy(above, request.xFactor, request.yFactor);
            if (!placed.isNull()) list.push_back(std::move(placed));
        }
    }
    // Shadow, picture and frame are flattened first, so that effects and opacity act on them as
    // one image. Effects come before the opacity, so filters see the unfaded picture.
    const bool effects = hasEffectsAtTime(t);
    const float opacity = opacityForTime(t);
    if (effects || opacity != 1.0f) {
        CIImage combined = vtltools::imageFromImages(list);
        if (effects) combined = imageWithFiltersAppliedAtTime(t, combined);
        if (opacity != 1.0f) combined = vtltools::imageWithAlpha(combined, opacity);
        // The combined image replaces the list; if it came out null, the list is empty.
        list.clear();
        if (!combined.isNull()) list.push_back(std::move(combined));
    }
    return list;
}

std::optional<std::uint64_t> Object::scaledImagesStampForTime(const ObjectImageRequest& request) const {
    const double t = request.compositionTime;
    // Effects are not described by any value in this stamp, so a list with effects gets none. A
    // pending request to invalidate the cached version also withholds it.
    if (invalidateCachedVersionNextRun() || hasEffectsAtTime(t)) return std::nullopt;
    const std::optional<std::uint64_t> picture = pictureStampAtTime(request);
    if (!picture) return std::nullopt;
    ImageStamp stamp(scaledImagesTag);
    // The picture's identity alone is not enough, as the same picture at another scale, backing
    // factor or purpose may give other images.
    stamp.add(*picture).add(request.xFactor).add(request.yFactor).add(request.backingScalingFactor);
    stamp.add(std::uint64_t(request.purpose));
    const float radius = cornerRadiusForTime(t);
    stamp.add(radius);
    if (radius != 0) stamp.add(cornerMaskImageCacheHashForTime(t, request.xFactor, request.yFactor));
    const bool shadow = drawsShadowAtTime(t);
    stamp.add(shadow);
    if (shadow) {
        // A shadow that is remade every time cannot be described by a stamp, and then neither can
        // a list that contains it.
        if (createsNewShadowImageEveryTime()) return std::nullopt;
        // An opaque picture's silhouette is its extent, which its stamp settles too.
        stamp.add(shadowImageCacheHashForPicture(request, *picture));
    }
    const bool frame = drawsFrameAtTime(t);
    // The flag goes in before the optional part, so a list without a frame and one with a frame
    // are told apart even before the frame's own stamp is added.
    stamp.add(frame);
    if (frame) stamp.add(frameImageCacheHashForTime(t, request.xFactor, request.yFactor));
    // The opacity is baked into the finished list, so here, unlike in the shadow's stamp, it has
    // to count.
    stamp.add(opacityForTime(t));
    return stamp.value();
}

std::vector<CIImage> Object::additionalImagesInObjectSpaceToDrawUnderImage(const ObjectImageRequest& request,
                                                                           const CIImage& baseImage) {
    std::vector<CIImage> images;
    if (!drawsShadowAtTime(request.compositionTime)) return images;
    CIImage shadow = shadowImageAtTime(request, baseImage);
    if (!shadow.isNull()) images.push_back(std::move(shadow));
    return images;
}

std::vector<CIImage> Object::additionalImagesInObjectSpaceToDrawAboveImage(const ObjectImageRequest& request,
                                                                           const CIImage&) {
    std::vector<CIImage> images;
    if (!drawsFrameAtTime(request.compositionTime)) return images;
    CIImage frame = frameImageForTime(request);
    if (!frame.isNull()) images.push_back(std::move(frame));
    return images;
}

CIImage Object::imageScaledBy(const CIImage& image, double x, float y) {
    if (image.isNull()) return {};
    return image.imageByApplyingTransform(AffineTransform::scale(x, double(y)));
}

bool Object::needsToRenderAdditionalImageIntoImageAtTime(double t) const {
    // Answers whether anything departs from plain placement: origin 0, 0, factors of 1, no
    // rotation, full opacity and no active effects. The size of the rect is not considered.
    const Rect rect = rectForTime(t);
    return !namesOfActiveEffectsAtTime(t).empty() || rect.origin.x != 0 || rect.origin.y != 0 ||
           xScalingFactorForTime(t) != 1 || yScalingFactorForTime(t) != 1 || rotationForTime(t) != 0 ||
           opacityForTime(t) != 1;
}

// --- Rounded corners

std::uint64_t Object::cornerMaskImageCacheHashForTime(double t, double xFactor, float yFactor) const {
    // Fills just the fields that cornerMaskStampOf reads. They must be derived as in
    // pictureListValuesAt, since cornersMaskForTime looks the mask up under this stamp but builds
    // it from those values.
    PictureListValues v;
    v.rect = rectForTime(t);
    v.frameImageSize = frameImageSizeAtTime(t, xFactor, yFactor);
    v.drawsFrame = drawsFrameAtTime(t);
    if (v.drawsFrame) v.frameThickness = frameThicknessForTime(t);
    v.xFactor = xFactor;
    v.yFactor = yFactor;
    v.cornerRadius = cornerRadiusForTime(t);
    return cornerMaskStampOf(v);
}

CIImage Object::cornersMaskForTime(const ObjectImageRequest& request) {
    const double t = request.compositionTime;
    const std::uint64_t stamp = cornerMaskImageCacheHashForTime(t, request.xFactor, request.yFactor);
    if (CIImage cached = cachedUnderStamp(request.renderer, *this, cachePathCornerMask, stamp);
        !cached.isNull())
        return cached;
    // Written as a negated comparison so that a radius that is not a number gives no mask either.
    if (!(cornerRadiusForTime(t) > 0)) return {};
    const CIImage mask = cornersMaskOf(pictureListValuesAt(request));
    if (mask.isNull()) return {};
    return keep(request.renderer, *this, cachePathCornerMask, mask, stamp);
}

CIImage Object::imageWithRoundedCornersFromImage(const CIImage& image, const ObjectImageRequest& request) {
    return roundedPicture(image, cornersMaskForTime(request));
}

// --- Shadow

std::optional<std::uint64_t> Object::shadowImageCacheHashForTime(const ObjectImageRequest& request,
                                                                 const CIImage& image) const {
    if (isAlwaysCompletelyOpaque()) {
        // Only the extent of an opaque picture shows in its silhouette.
        const Rect e = image.extent();
        // For a video with a steady extent of 1920 by 1080 this stays the same from frame to
        // frame, so the shadow is reused while the picture changes.
        ImageStamp extent(extentTag);
        extent.add(e.origin.x).add(e.origin.y).add(e.size.width).add(e.size.height);
        return shadowImageCacheHashForPicture(request, extent.value());
    }
    std::optional<std::uint64_t> picture = pictureStampAtTime(request);
    if (!picture) return std::nullopt;
    return shadowImageCacheHashForPicture(request, *picture);
}

std::uint64_t Object::shadowImageCacheHashForPicture(const ObjectImageRequest& request,
                                                     std::uint64_t pictureIdentity) const {
    return shadowStampOf(pictureListValuesAt(request), pictureIdentity);
}

std::optional<std::uint64_t> Object::silhouetteStampAtTime(const ObjectImageRequest&,
                                                           const CIImage& picture) const {
    // An opaque picture's outline follows from its extent. For other pictures the base cannot name
    // the outline, so their shadows are not shared.
    if (!isAlwaysCompletelyOpaque() || picture.isNull()) return std::nullopt;
    const Rect e = picture.extent();
    return ImageStamp(extentTag).add(e.origin.x).add(e.origin.y).add(e.size.width).add(e.size.height).value();
}

std::optional<std::uint64_t> Object::sharedShadowStampForTime(const ObjectImageRequest& request,
                                                              const CIImage& image) const {
    if (createsNewShadowImageEveryTime()) return std::nullopt;
    const std::optional<std::uint64_t> silhouette = silhouetteStampAtTime(request, image);
    if (!silhouette) return std::nullopt;
    return sharedShadowStampOf(pictureListValuesAt(request), *silhouette);
}

CIImage Object::shadowImageForTime(double t, const CIImage& image) const {
    if (image.isNull()) return {};
    // Only the time is set; the factors keep their defaults. That is enough because shadowOf reads
    // nothing that depends on them and takes the size from the image.
    ObjectImageRequest at;
    at.compositionTime = t;
    return shadowOf(pictureListValuesAt(at), image);
}

CIImage Object::shadowImageAtTime(const ObjectImageRequest& request, const CIImage& image) {
    const double t = request.compositionTime;
    if (!drawsShadowAtTime(t)) return {};
    if (createsNewShadowImageEveryTime()) return shadowImageForTime(t, image);
    // The search goes from near to far: this object's own entry, then a shadow shared under the
    // silhouette's stamp, and at last a new one. Without a stamp of its own the shadow skips both
    // caches.
    const std::optional<std::uint64_t> stamp = shadowImageCacheHashForTime(request, image);
    if (!stamp) return shadowImageForTime(t, image);
    if (CIImage cached = cachedUnderStamp(request.renderer, *this, cachePathShadowImage, *stamp);
        !cached.isNull())
        return cached;
    // Objects whose pictures have the same alpha cast the same shadow: one is made for them all.
    const std::optional<std::uint64_t> shared =
        request.renderer ? sharedShadowStampForTime(request, image) : std::nullopt;
    if (shared) {
        if (CIImage found = request.renderer->sharedCachedImage(cachePathShadowImage, *shared);
            !found.isNull()) {
            // The shared shadow is also entered for this object under its own stamp, so the next
            // frame finds it in the first lookup.
            request.renderer->setSharedCachedImage(found, *this, cachePathShadowImage, *stamp, *shared);
            return found;
        }
    }
    // A black shadow's colour channels are 0 throughout.
    const RGBAColor colour = shadowColorForTime(t);
    const bool black = !(colour.red > 0) && !(colour.green > 0) && !(colour.blue > 0);
    return keep(request.renderer, *this, cachePathShadowImage, shadowImageForTime(t, image), *stamp,
                black ? KeptColour::Black : KeptColour::Any, shared);
}

// --- Frame

std::uint64_t Object::frameImageCacheHashForTime(double t, double xFactor, float yFactor) const {
    const Size size = frameImageSizeAtTime(t, xFactor, yFactor);
    ImageStamp stamp(frameTag);
    // The factors count because the frame's size may depend on them through frameImageSizeAtTime.
    stamp.add(size.width).add(size.height).add(xFactor).add(yFactor);
    stamp.add(frameThicknessForTime(t)).add(cornerRadiusForTime(t));
    addColor(stamp, frameColorForTime(t));
    return stamp.value();
}

CIImage Object::frameImageForTime(const ObjectImageRequest& request) {
    const double t = request.compositionTime;
    const std::uint64_t stamp = frameImageCacheHashForTime(t, request.xFactor, request.yFactor);
    if (CIImage cached = cachedUnderStamp(request.renderer, *this, cachePathFrameImage, stamp);
        !cached.isNull())
        return cached;
    CIImage frame;
    const float width = frameThicknessForTime(t);
    if (width > 0) {
        const Size natural = frameImageSizeAtTime(t, request.xFactor, request.yFactor);
        // The frame is made without applying the factors, as are its radius and thickness;
        // createScaledImagesForTime scales the finished frame with the other images above the
        // picture. The sides are rounded up through float, as for the corner mask.
        const Size size{std::ceil(float(natural.width)), std::ceil(float(natural.height))};
        if (size.width > 0 && size.height > 0) {
            const RGBAColor c = frameColorForTime(t);
            frame = vtltools::imageWithRoundedFrameOfSize(size, cornerRadiusForTime(t), width,
                                                          Color::rgb(c.red, c.green, c.blue, c.alpha));
        }
    }
    // A none frame removes the entry.
    return keep(request.renderer, *this, cachePathFrameImage, frame, stamp);
}

} // namespace vtl
