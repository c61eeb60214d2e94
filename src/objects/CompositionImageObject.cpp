// CompositionImageObject: the entry and its use count, the picture and its version, the archive
// and the picture handed to the pipeline.

#include "objects/CompositionImageObject.h"

#include "drawing/ImageAdditions.h"
#include "model/CompositionMediaEntry.h"
#include "model/SharedMediaManager.h"
#include "objects/ObjectRendererResources.h"
#include "objects/ObjectThumbnail.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/PictureFile.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/VTLImageWrapper.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

using ImageObject = CompositionImageObject;

// Only a size with both sides exactly zero counts as not yet measured; 0 by 50 would be taken as a
// real size.
bool isZeroSize(Size size) {
    return size.width == 0 && size.height == 0;
}

// Bounds of the thumbnail bitmap: a strip is never taller than this, and a long thin picture
// makes no bitmap wider than this.
constexpr double maximumThumbnailHeightPixels = 2048;
constexpr double maximumThumbnailWidthPixels = 16384;

} // namespace

const ModelKeyTable<CompositionImageObject>& ImageObject::keyValueTable() {
    // The picture's entry is exchanged through the document's commands, which register their own undo.
    static const auto table = ModelKeyTable<ImageObject>();
    return table;
}

ImageObject::CompositionImageObject(CompositionObjectsContainer* container)
    : ModelKeyCoding(container) {}

ImageObject::CompositionImageObject(CompositionObjectsContainer* container,
                                    std::shared_ptr<CompositionBaseState> baseState)
    : ModelKeyCoding(container, std::move(baseState)) {}

ImageObject::~CompositionImageObject() = default;

void ImageObject::didConstruct() {
    // A missing none state marks a new object. It is looked up before the base class runs, so
    // nothing done there can change the answer; an object that already has the state keeps its own
    // panels and name.
    const bool isNew = noneAnimationState() == nullptr;
    CompositionRectangularObject::didConstruct();
    if (!isNew) return;
    // The defaults must not become undo steps. The earlier flag is put back afterwards, so a
    // caller that had undo switched off still has it off.
    const bool wasDisabled = undoDisabled();
    CompositionUndoObject::setUndoDisabled(true);
    setPropertyNames({"TranslationPropertiesView.nib", "ObjectScaling.nib", "ObjectFramePropertiesView.nib",
                      "ObjectFrameDrawingPropertiesView.nib", "ObjectCornerRadiusPropertyView.nib",
                      "ObjectFrameShadowPropertiesView.nib", "MaskProperties.nib",
                      "DependentObjectPropertiesView.nib"});
    setName("Image");
    CompositionUndoObject::setUndoDisabled(wasDisabled);
}

// --- Picture

ImageRef ImageObject::image() const {
    // The caller gets its own reference, so a render can go on with the picture it took while a
    // setter swaps in another.
    MutexLock lock(imageMutex_);
    return image_;
}

// The lock covers only the swap. The thumbnail belongs to the main thread and is dropped outside
// it, also when the new picture is null.
void ImageObject::storePicture(ImageRef image) {
    {
        MutexLock lock(imageMutex_);
        image_ = std::move(image);
    }
    // A replaced picture is drawn anew in the timeline.
    thumbImageRep_.reset();
}

bool ImageObject::loadPicture() {
    // The old picture goes first, so a return with false leaves no picture instead of that of an
    // earlier entry. Neither the natural size nor the version is touched here.
    storePicture(nullptr);
    const std::shared_ptr<CompositionMediaEntry> entry = mediaEntry();
    if (!entry) return false;
    const std::string path = entry->dataPath();
    // An entry without a path yet (its package still unknown) is loaded once it has one.
    if (path.empty()) return false;
    Result<ImageRef> loaded = imageWithContentsOfFile(path);
    if (!loaded) {
        logMessage("The picture of an image object could not be loaded: " + loaded.error());
        return false;
    }
    storePicture(std::move(loaded).value());
    return true;
}

void ImageObject::measureOriginalSize() {
    // Without a picture the earlier size stays, which keeps the object's scaling when a file
    // cannot be loaded.
    if (ImageRef picture = image()) originalImageSize_ = sizeOfFirstBitmapRepresentation(*picture);
}

void ImageObject::setImage(ImageRef picture) {
    storePicture(picture);
    // A size that is already known wins over the new picture's: with 640 by 480 stored, a picture
    // of 800 by 600 still gets the rect (0, 0, 640, 480). The picture is measured only while the
    // stored size is zero, and a null picture then gives an empty rect.
    Size size = originalImageSize_;
    if (isZeroSize(size) && picture) size = sizeOfFirstBitmapRepresentation(*picture);
    originalImageSize_ = size;
    setRect(Rect(0, 0, size.width, size.height), startTime() + currentMovieTime());
    // The version goes up before the object is invalidated, so a render started by the
    // invalidation already sees the cached image as outdated.
    redoImageRef();
    invalidate();
}

void ImageObject::exchangeMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) {
    // The old entry is given up while mediaEntry() still returns it; after the next line it could
    // no longer be reached. Passing the entry already held gives it up once and counts it once. A
    // null entry leaves the object without a picture.
    if (auto current = mediaEntry()) current->sharedManager().removedMediaEntry(current);
    CompositionRectangularObject::setMediaEntry(entry);
    loadPicture();
    if (entry) entry->addToUsageCounter(1);
}

void ImageObject::setMediaEntryWithoutAlteringRect(const std::shared_ptr<CompositionMediaEntry>& entry) {
    // The natural size is left alone, for callers that settle it themselves: copyValuesInto sets
    // it beforehand, initWithCoder afterwards.
    exchangeMediaEntry(entry);
    invalidate();
}

void ImageObject::setMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) {
    setMediaEntryWithoutAlteringRect(entry);
    // Measuring has to follow the exchange, because it reads the picture that was just loaded.
    measureOriginalSize();
}

void ImageObject::setupWithMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) {
    exchangeMediaEntry(entry);
    measureOriginalSize();
}

void ImageObject::setImageFromMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) {
    exchangeMediaEntry(entry);
    ImageRef picture = image();
    const Size fresh = picture ? sizeOfFirstBitmapRepresentation(*picture) : Size();
    // The size before the exchange becomes the rect, the new one becomes the natural size.
    // Replacing 400 by 300 with 800 by 600 leaves the rect at 400 by 300 and stores 800 by 600, so
    // the picture is shown at half scale. If nothing was measured before, both are the new size;
    // if loading fails, the natural size becomes zero.
    const Size previous = isZeroSize(originalImageSize_) ? fresh : originalImageSize_;
    originalImageSize_ = fresh;
    // The rect is written into the none state alone; rects of other states stay as they are. A
    // missing state, or one of another type, is passed over.
    if (auto* none = dynamic_cast<CompositionRectangularState*>(noneAnimationState().get()))
        none->setRect(Rect(0, 0, previous.width, previous.height));
    redoImageRef();
    invalidate();
}

std::string ImageObject::mediaPathForSerialization() const {
    const std::shared_ptr<CompositionMediaEntry> entry = mediaEntry();
    return entry ? entry->dataPath() : std::string();
}

bool ImageObject::loadResources() {
    const bool loaded = loadPicture();
    // A size that is already set, such as one restored from the archive, is not measured again
    // when the picture turns up later.
    if (loaded && isZeroSize(originalImageSize_)) measureOriginalSize();
    return loaded;
}

void ImageObject::prepareForDeletion() {
    // Gives up the use held by this object but keeps the entry itself, so that awakeAfterUndelete
    // can count the same entry again. The two must stay in balance.
    if (auto entry = mediaEntry()) entry->sharedManager().removedMediaEntry(entry);
    CompositionRectangularObject::prepareForDeletion();
}

void ImageObject::awakeAfterUndelete() {
    if (auto entry = mediaEntry()) entry->addToUsageCounter(1);
    CompositionRectangularObject::awakeAfterUndelete();
}

// --- Timeline thumbnail

void ImageObject::makeThumbImageRep(double stripHeight) const {
    const Size original = originalSize();
    // The negated comparisons also turn away NaN, which would pass a plain "less than 1" test;
    // infinity needs its own check. Each early return leaves the thumbnail null, so the next strip
    // tries again.
    if (!(original.width >= 1) || !(original.height >= 1) || !std::isfinite(original.width) ||
        !std::isfinite(original.height))
        return;
    ImageRef picture = image();
    if (!picture) return;
    // The width follows the picture's proportions: 1600 by 800 in a strip 40 high gives 40 / 0.5 =
    // 80. At 100000 by 10 the width would be 400000 and is cut to 16384, which squeezes the
    // picture.
    const double height = std::round(std::min(stripHeight, maximumThumbnailHeightPixels));
    const double width =
        std::min(std::round(height / (original.height / original.width)), maximumThumbnailWidthPixels);
    // Rounding can bring a side to zero: a picture of 10 by 1000 in a strip 40 high would be 0.4
    // wide, so no bitmap is made.
    if (!(height >= 1) || !(width >= 1)) return;
    std::shared_ptr<GraphicsContext> context = GraphicsContext::createBitmapContext(int(width), int(height));
    if (!context) return;
    // Upside down: the strip draws it into a flipped context.
    context->scaleCTM(1, -1);
    // With y negated, the range from -height to 0 lands on 0 to height of the bitmap; a rect
    // starting at y 0 would fall outside it.
    picture->drawInRect(*context, Rect(0, -height, width, height), Rect(), BlendMode::SourceOver, 1.0);
    thumbImageRep_ = context->makeImage();
}

void ImageObject::drawThumbs(GraphicsContext& context, Size size, double fromSecond, double pixelsPerSecond,
                             Point origin, double) const {
    // The first strip fixes the thumbnail's resolution; later strips of another height reuse it.
    // The offset handed on is in pixels: second 3 at 20 pixels per second is 60.
    if (!thumbImageRep_) makeThumbImageRep(size.height);
    if (thumbImageRep_)
        ObjectThumbnail::drawTiles(context, *thumbImageRep_, size, origin, fromSecond * pixelsPerSecond);
}

// --- Copying

std::shared_ptr<CompositionBaseObject>
ImageObject::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    return makeModelObject<CompositionImageObject>(compositionObjectsContainer(), std::move(baseState));
}

void ImageObject::copyValuesInto(CompositionBaseObject& base) const {
    CompositionRectangularObject::copyValuesInto(base);
    auto* target = dynamic_cast<ImageObject*>(&base);
    if (!target) return;
    // The size is copied by itself because the entry exchange below does not measure, so the copy
    // has the right size even when its picture fails to load.
    target->setOriginalImageSize(originalImageSize_);
    // The copy counts its own use and loads its own picture.
    target->setMediaEntryWithoutAlteringRect(mediaEntry());
}

// --- Archive

void ImageObject::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionRectangularObject::encodeWithCoder(coder);
    coder.encodeObject("key_mediaEntry", ArchivedValue(mediaEntry()));
    coder.encodeObject("key_originalImageSize", ArchivedValue(originalImageSize_));
}

void ImageObject::initWithCoder(KeyedUnarchiver& coder) {
    CompositionRectangularObject::initWithCoder(coder);
    // The version starts over at 0 with the decoded values.
    currentCacheHash_.store(0);
    std::shared_ptr<CompositionMediaEntry> entry =
        coder.decodeObjectOfClass<CompositionMediaEntry>("key_mediaEntry");
    // The size is measured again from the picture; the stored one stands in while the picture is
    // missing, so saving such a document again keeps the object's scaling.
    Size stored;
    // A missing key, a value of another type or a side that is not finite leaves the stored size
    // at zero, which loadResources takes as a request to measure.
    if (coder.containsValueForKey("key_originalImageSize")) {
        ArchivedValue value = coder.decodeObjectForKey("key_originalImageSize");
        if (std::optional<Size> size = value.sizeValue();
            size && std::isfinite(size->width) && std::isfinite(size->height))
            stored = *size;
    }
    originalImageSize_ = Size();
    setMediaEntryWithoutAlteringRect(entry);
    // The exchange has just counted one use; it is taken back so that decoding itself adds none to
    // the entry's counter.
    if (entry) entry->addToUsageCounter(-1);
    // The picture is tested rather than the entry, since an entry can be there while its file is
    // not.
    if (image()) {
        measureOriginalSize();
    } else {
        originalImageSize_ = stored;
    }
}

void ImageObject::registerClasses(ArchiveClassRegistry& registry) {
    registry.registerClass("CompositionImageObject", "CompositionRectangularObject", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionImageObject>(nullptr));
    });
}

// --- Drawing

CIImage ImageObject::createImageAtTime(const ObjectImageRequest& request) {
    // Scales from a damaged document or a broken caller give no picture rather than an empty one.
    if (!std::isfinite(request.xFactor) || !std::isfinite(request.yFactor) || !(request.xFactor > 0) ||
        !(request.yFactor > 0))
        return {};
    ImageRef picture = image();
    if (!picture) {
        logMessage("- [CompositionImageObject createImageAtTime:...] *** Image was nil!");
        return {};
    }
    // Export and display images are cached under separate paths, so neither overwrites the other.
    const std::string path = request.forExport() ? cachePathExportImage : cachePathImage;
    ObjectRendererResources* cache = request.renderer;
    const ColorSpaceRef colorSpace = cache ? cache->workingColorSpace() : ColorSpaceRef();
    // Read once and used for both the lookup and the store: if the version goes up while the
    // picture is being drawn, the image is filed under the older number and the next render makes
    // it again.
    const uint64_t version = currentCacheHash();
    CIImage result;
    // Taking the flag also clears it, so it is taken even when there is no cache. It skips only
    // the lookup; the fresh image is still stored.
    const bool bypass = takeInvalidateCachedVersionNextRun();
    if (cache && !bypass) {
        bool valid = false;
        // The number alone does not prove a hit, as a new object's version is 0; valid is set by
        // the call and therefore tested after it.
        if (cache->timeForObject(*this, path, &valid) == version && valid)
            result = cache->cachedImageForObject(*this, path);
    }
    if (result.isNull()) {
        const Size size = sizeOfFirstBitmapRepresentation(*picture);
        BitmapRef bitmap =
            picture->representations().empty() ? nullptr : picture->representations()[0].bitmap;
        rasterisations_.fetch_add(1, std::memory_order_relaxed);
        // Sharing needs an exact match of size and pixels. A bitmap of 200 by 200 with a measured
        // size of 100 by 100, or a fractional size, is drawn into a context instead.
        if (bitmap && bitmap->width() == pixelCount(size.width) &&
            bitmap->height() == pixelCount(size.height) && size.width == bitmap->width() &&
            size.height == bitmap->height()) {
            // Drawing a bitmap onto clear pixels of its own size gives the bitmap: share it.
            result = CIImage::imageWithBitmap(bitmap, colorSpace);
        } else {
            VTLImageWrapper wrapper;
            std::shared_ptr<GraphicsContext> context = wrapper.beginContextWithSize(size, colorSpace, false);
            if (!context) return {};
            picture->drawInRect(*context, Rect(0, 0, size.width, size.height), Rect(), BlendMode::SourceOver,
                                1.0);
            result = wrapper.releaseContextAndCreateCIImage();
        }
        // The image is cached at its own size and scaled afterwards, so a change of zoom reuses
        // it: factors of 0.5 turn a cached 800 by 600 into 400 by 300 without rasterising again.
        if (cache && !result.isNull()) cache->setCachedImage(result, *this, path, version);
    }
    if (!result.isNull() && (request.xFactor != 1.0 || request.yFactor != 1.0f))
        result = result.imageByApplyingTransform(AffineTransform::scale(request.xFactor, request.yFactor));
    return result;
}

} // namespace vtl
