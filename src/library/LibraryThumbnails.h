#pragma once
// The thumbnails of the library's pictures and movies, made on the image browser's worker: a
// picture is read scaled to the thumbnail size, a movie gives its picture at one second (or the
// middle of a shorter movie). Anything that is not a plain file, is not a picture or movie, or
// cannot be decoded is a failure. Free functions, safe from any thread.

#include "platform/foundation/Result.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <atomic>
#include <string>

namespace vtl {

// The side of the square thumbnails fit in, in points: the widest cell's image (212 − 12).
inline constexpr int libraryThumbnailSidePoints = 200;

// Fits a square of `maximumSidePixels`.
Result<BitmapImage> decodeLibraryThumbnail(const std::string& path, int maximumSidePixels,
                                           const std::atomic<bool>& cancelled);

} // namespace vtl
