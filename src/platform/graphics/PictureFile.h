#pragma once
// Picture files (PNG, JPEG, TIFF, WebP, GIF, BMP, ...) read into an image with one bitmap
// representation of the picture's pixel size, turned upright by the photo's orientation. Free
// functions; the caller owns the image.
//
// Decoding keeps the image reader's allocation limit: a picture whose pixels would need more is
// refused before anything is decoded, as are unreadable, truncated and unknown files.

#include "platform/foundation/Result.h"
#include "platform/graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vtl {

Result<ImageRef> imageWithContentsOfFile(const std::string& path);
// A thumbnail: the picture scaled down (never up) to fit a square of `maximumSidePixels`, decoded
// near that size where the format can (JPEG), turned upright. Also refuses a header of more than
// `maximumThumbnailSourcePixels`, and anything but a plain file, without waiting on it.
inline constexpr std::int64_t maximumThumbnailSourcePixels = std::int64_t{16384} * 16384;
Result<ImageRef> imageWithContentsOfFileFitting(const std::string& path, int maximumSidePixels);
Result<ImageRef> imageWithData(const std::uint8_t* bytes, std::size_t length);

} // namespace vtl
