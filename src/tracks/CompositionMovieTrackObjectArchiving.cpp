// The movie track's archive and the drawing of its thumbnail strip.

#include "objects/MouseVisualization.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "tracks/CompositionMovieTrackObject.h"

#include <cstring>

namespace vtl {

using MovieTrack = CompositionMovieTrackObject;

namespace {

// Thumbnails are opaque, so their bytes are the same premultiplied or not.
Bitmap movieThumbnailBitmap(const BitmapImage& image) {
    // An image with no width or height is expected to end in a null bitmap, handed back before any
    // row is copied.
    Bitmap bitmap(static_cast<int>(image.width()), static_cast<int>(image.height()));
    if (bitmap.isNull()) return bitmap;
    const std::size_t rowBytes = image.width() * 4;
    // Rows are copied one by one because the two buffers may pad their rows differently: a picture
    // 100 pixels wide has 400 bytes per row to copy, whatever each side's stride is.
    for (std::size_t y = 0; y < image.height(); ++y)
        std::memcpy(bitmap.data() + y * bitmap.bytesPerRow(), image.rowAt(y), rowBytes);
    return bitmap;
}

// The way back from movieThumbnailBitmap, used when an archive is read. The bytes are taken over
// without any conversion, and a null bitmap gives an empty image, which the thumbnail list treats
// as a slot without a picture.
BitmapImage movieThumbnailFromBitmap(const Bitmap& bitmap) {
    if (bitmap.isNull()) return BitmapImage();
    BitmapImage image(static_cast<std::size_t>(bitmap.width()), static_cast<std::size_t>(bitmap.height()));
    if (image.isEmpty()) return image;
    const std::size_t rowBytes = image.width() * 4;
    for (std::size_t y = 0; y < image.height(); ++y)
        std::memcpy(image.mutableData() + y * image.bytesPerRow(), bitmap.data() + y * bitmap.bytesPerRow(),
                    rowBytes);
    return image;
}

} // namespace

void MovieTrack::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionQTTrack::encodeWithCoder(coder);
    if (mouseVisualizationStyle())
        coder.encodeObject("key_mouseVisualization", ArchivedValue(mouseVisualizationStyle()));
    // The flag is written apart from the list and read back on its own, so neither is derived from
    // the other when the object is decoded.
    coder.encodeBool("key_previewThumbnailsGenerated", previewThumbnailsGenerated());
    // The list is replaced whole, never changed in place: the snapshot is what the lock guards.
    if (std::shared_ptr<const ThumbnailList> thumbnails = previewThumbnails()) {
        ArchivedArray images;
        images.reserve(thumbnails->size());
        for (const BitmapImage& thumbnail : *thumbnails) {
            // A slot whose picture could not be made is kept (as an empty image) so that the
            // thumbnails after it keep their times.
            ArchivedImage archived;
            if (!thumbnail.isEmpty()) archived.pngData = movieThumbnailBitmap(thumbnail).pngData();
            images.emplace_back(std::move(archived));
        }
        coder.encodeObject("key_previewThumbnails", ArchivedValue(std::move(images)));
    }
    // Both keys are left out when no override is set; the decoder takes a missing first key to
    // mean that the track's own size applies.
    if (hasOverrideSize_) {
        coder.encodeObject("key_hasOverrideSize", ArchivedValue(true));
        coder.encodeString("key_overrideSizeString", stringFromSize(overrideSize_));
    }
}

// Restores what encodeWithCoder wrote, on top of the base class's values. The movie is only
// decoded here, not opened; loadResources does that later, so nothing in this method may depend on
// the asset.
void MovieTrack::initWithCoder(KeyedUnarchiver& coder) {
    CompositionQTTrack::initWithCoder(coder);
    // Decoded objects do not follow the thumbnails of an original.
    stopObservingThumbnails();
    addObservers();
    setMouseVisualization(coder.decodeObjectOfClass<MouseVisualization>("key_mouseVisualization"));
    if (std::optional<ArchivedArray> images = coder.decodeArrayForKey("key_previewThumbnails")) {
        ThumbnailList thumbnails;
        thumbnails.reserve(images->size());
        for (const ArchivedValue& value : *images) {
            const ArchivedImage* archived = value.imageValue();
            std::shared_ptr<Bitmap> bitmap =
                archived && !archived->pngData.empty() ? Bitmap::fromData(archived->pngData) : nullptr;
            // A missing, empty or undecodable picture still takes its slot. With pictures 0, 1 and
            // 3 readable and 2 damaged, the list has four entries and picture 3 is still found at
            // index 3.
            thumbnails.push_back(bitmap ? movieThumbnailFromBitmap(*bitmap) : BitmapImage());
        }
        // Taken only after the decoding, so the lock is held briefly, and it covers both the size
        // and the list so that a reader never meets one without the other.
        MutexLock lock(thumbnailsMutex_);
        // The first slot with a picture gives the size for the whole list; if every slot is empty,
        // thumbSize_ stays as it was.
        for (const BitmapImage& image : thumbnails) {
            if (image.isEmpty()) continue;
            thumbSize_ = Size{static_cast<double>(image.width()), static_cast<double>(image.height())};
            break;
        }
        previewThumbnails_ = std::make_shared<const ThumbnailList>(std::move(thumbnails));
    }
    previewThumbnailsGenerated_.store(coder.decodeBoolForKey("key_previewThumbnailsGenerated"));
    isInitialRead_ = false;
    if (coder.containsValueForKey("key_hasOverrideSize") && coder.decodeBoolForKey("key_hasOverrideSize")) {
        const Size size = sizeFromString(coder.decodeStringForKey("key_overrideSizeString").value_or(""));
        // A damaged size would give a picture of no or absurd size: the track's own size stays.
        if (size.width >= 1 && size.height >= 1 && size.width <= 16384 && size.height <= 16384) {
            overrideSize_ = size;
            hasOverrideSize_ = true;
        }
    }
}

void MovieTrack::drawThumbs(GraphicsContext& context, Size size, double fromSecond, double pixelsPerSecond,
                            Point origin, double scrubTime) const {
    // This snapshot keeps the pictures alive for the whole loop, even if the list is replaced
    // meanwhile.
    std::shared_ptr<const ThumbnailList> thumbnails = previewThumbnails();
    if (!thumbnails) return;
    const std::vector<ThumbnailPlacement> placements =
        thumbPlacements(size, fromSecond, pixelsPerSecond, origin, scrubTime);
    // Saved so that the line width set here does not leak into the caller's drawing.
    context.saveGState();
    context.setLineWidth(1.0);
    for (const ThumbnailPlacement& placement : placements) {
        const BitmapImage& thumbnail = (*thumbnails)[placement.index];
        // A slot without a picture leaves a gap in the strip; its neighbours keep their places.
        if (thumbnail.isEmpty()) continue;
        // The bitmap is made anew for each placement and each drawing, so the cost grows with the
        // number of placements visible.
        context.drawImage(placement.rect, movieThumbnailBitmap(thumbnail));
    }
    context.restoreGState();
}

} // namespace vtl
