/*
 * Makes pixel buffers after checking that their size can be computed without overflow, and reads
 * single pixels back. The constructors set the fields only after their last check, so a refused
 * size leaves the default state of null pixels and zero sides.
 */
#include "platform/imaging/pixels/BitmapImage.h"

#include "platform/imaging/pixels/PictureMemory.h"

#include <limits>
#include <new>

namespace vtl {

BitmapImage::BitmapImage(std::size_t width, std::size_t height, std::size_t bytesPerRow) {
    if (width == 0 || height == 0) return;
    // Keeps width * 4 from wrapping; the division further down does the same for bytesPerRow *
    // height.
    if (width > std::numeric_limits<std::size_t>::max() / 4) return;
    if (bytesPerRow == 0) bytesPerRow = width * 4;
    if (bytesPerRow < width * 4) return;
    if (height > std::numeric_limits<std::size_t>::max() / bytesPerRow) return;
    std::shared_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[bytesPerRow * height]());
    if (!pixels) return;
    width_ = width;
    height_ = height;
    bytesPerRow_ = bytesPerRow;
    pixels_ = std::move(pixels);
}

BitmapImage BitmapImage::unfilled(std::size_t width, std::size_t height) {
    if (width == 0 || height == 0 || width > std::numeric_limits<std::size_t>::max() / 4 ||
        height > std::numeric_limits<std::size_t>::max() / (width * 4))
        return {};
    return BitmapImage(width, height, width * 4, PictureMemory::take(width * 4 * height));
}

BitmapImage::BitmapImage(std::size_t width, std::size_t height, std::size_t bytesPerRow,
                         std::shared_ptr<std::uint8_t[]> pixels) {
    // Dividing avoids overflow in width * 4: for width 10, 40 bytes pass, while 39 give 9 and are
    // refused.
    if (!pixels || width == 0 || height == 0 || bytesPerRow / 4 < width) return;
    width_ = width;
    height_ = height;
    bytesPerRow_ = bytesPerRow;
    pixels_ = std::move(pixels);
}

std::uint32_t BitmapImage::pixelAt(std::size_t x, std::size_t y) const {
    if (!pixels_ || x >= width_ || y >= height_) return 0;
    const std::uint8_t* p = rowAt(y) + x * 4;
    // Bytes 1, 2, 3, 4 in memory give 0x04030201 on any machine.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

} // namespace vtl
