/*
 * Makes one small bitmap from a picture or movie file. The file's type decides the path: a picture
 * is read already scaled and its pixels are shared with the result, while a movie is opened, its
 * first decodable video track chosen, and one frame decoded at the reduced size. Failures come
 * back as results with a message, passed up unchanged from the step that failed.
 */
#include "library/LibraryThumbnails.h"

#include "platform/filetypes/FileTypes.h"
#include "platform/graphics/PictureFile.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaImageGenerator.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

Result<BitmapImage> pictureThumbnail(const std::string& path, int side) {
    Result<ImageRef> image = imageWithContentsOfFileFitting(path, side);
    if (!image) return fail(image.error());
    const std::vector<Image::Representation>& representations = image.value()->representations();
    if (representations.empty() || !representations.front().bitmap) return fail("The picture has no pixels.");
    // The bitmap's pixels are shared, not copied: they live as long as the thumbnail does.
    // Nobody writes to a thumbnail, so the read-only pixels can stand behind it.
    std::shared_ptr<const Bitmap> bitmap = representations.front().bitmap;
    // The deleter frees nothing; its captured pointer keeps the bitmap alive until the last copy
    // of these pixels is gone.
    std::shared_ptr<std::uint8_t[]> pixels(const_cast<std::uint8_t*>(bitmap->data()),
                                           [bitmap](std::uint8_t*) {});
    return BitmapImage(std::size_t(bitmap->width()), std::size_t(bitmap->height()), bitmap->bytesPerRow(),
                       std::move(pixels));
}

Result<BitmapImage> movieThumbnail(const std::string& path, int side, const std::atomic<bool>& cancelled) {
    Result<std::shared_ptr<const MediaAsset>> asset = MediaAsset::open(path);
    if (!asset) return fail(asset.error());
    const MediaTrack* track = nullptr;
    for (std::size_t index : asset.value()->trackIndexes(MediaType::Video)) {
        const MediaTrack* candidate = asset.value()->track(index);
        // The size test also guards the scale below, which divides by the longer side.
        if (candidate && candidate->hasDecoder && candidate->widthPixels > 0 && candidate->heightPixels > 0) {
            track = candidate;
            break;
        }
    }
    if (!track) return fail("The movie has no picture that can be decoded.");
    // Cancelling is looked at once, after the file is opened and before the decoder is made; a
    // decode that has begun runs to its end.
    if (cancelled) return fail("Cancelled.");
    VideoDecodeOptions options;
    options.threadCount = 1;
    const double scale =
        std::min(1.0, double(side) / double(std::max(track->widthPixels, track->heightPixels)));
    // Both sides are rounded down to even numbers of at least 2, and the scale never enlarges.
    // With a side of 400, a 1920 × 1080 track gives 400 × 225, which becomes 400 × 224.
    options.outputWidthPixels = std::max(2, int(std::lround(track->widthPixels * scale)) & ~1);
    options.outputHeightPixels = std::max(2, int(std::lround(track->heightPixels * scale)) & ~1);
    Result<std::unique_ptr<MediaImageGenerator>> generator =
        MediaImageGenerator::create(asset.value(), track->index, options);
    if (!generator) return fail(generator.error());
    const MediaTime duration = asset.value()->duration();
    const double durationSeconds = duration.isValid() ? duration.seconds() : 0;
    // A 10 second movie is read at 1 second, a 0.6 second one at 0.3; an unknown or zero duration
    // also tries 1 second first.
    const double at = durationSeconds >= 1 || !(durationSeconds > 0) ? 1.0 : durationSeconds / 2;
    Result<VideoFrame> frame = generator.value()->imageAtTime(MediaTime::fromSeconds(at));
    // A movie shorter than its duration says still shows its first picture.
    if (!frame) frame = generator.value()->imageAtTime(MediaTime::zero());
    if (!frame) return fail(frame.error());
    return frame.value().image;
}

} // namespace

Result<BitmapImage> decodeLibraryThumbnail(const std::string& path, int maximumSidePixels,
                                           const std::atomic<bool>& cancelled) {
    const std::optional<FileType> type = fileTypeAtPath(path);
    if (!type) return fail("\"" + path + "\" is not a plain file that can be read.");
    // A type that is neither picture nor movie also takes the picture path, where loading it
    // decides.
    if (!type->conformsTo(imageFileType) && type->conformsTo(movieFileType))
        return movieThumbnail(path, maximumSidePixels, cancelled);
    return pictureThumbnail(path, maximumSidePixels);
}

} // namespace vtl
