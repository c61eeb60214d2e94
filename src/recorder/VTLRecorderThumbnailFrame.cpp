/*
 * Makes a reduced picture by keeping one pixel of each factor by factor square, without averaging.
 * processSurface chooses the factor from the surface's size, fills a pool block and gives up the
 * surface; encode then hands out a view of that block, with no JPEG compression and no record.
 */
#include "recorder/VTLRecorderThumbnailFrame.h"

#include "recorder/format/RecordingFormat.h"

#include <algorithm>

namespace vtl {

bool VTLRecorderThumbnailFrame::processSurface(VTLMallocPool& pool) {
    if (!surface_) return false;
    factor_ = thumbnailFactor(surfaceWidth_, surfaceHeight_);
    thumbData_ = PoolBlock(pool, (surfaceWidth_ / factor_) * (surfaceHeight_ / factor_) * 4);
    // The surface is locked only if the block was allocated, and unlocked only if locking gave
    // pixels. Either failure empties the block, which makes the result false.
    const std::uint8_t* source = thumbData_ ? surface_->lockForReading() : nullptr;
    if (source) {
        subsample(source, surfaceWidth_, surfaceHeight_, bytesPerRow_, factor_, thumbData_.data());
        surface_->unlock();
    } else {
        thumbData_.reset();
    }
    disposeSurface();
    processed_ = static_cast<bool>(thumbData_);
    return processed_;
}

void VTLRecorderThumbnailFrame::subsample(const std::uint8_t* pixels, std::uint64_t width,
                                          std::uint64_t height, std::size_t bytesPerRow, std::uint64_t factor,
                                          std::uint8_t* out) {
    if (factor == 0) factor = 1;
    // Leftover columns and rows are dropped: a width of 1003 at factor 4 gives 250. The allocation
    // in processSurface divides the same way, so the output fits exactly.
    const std::uint64_t thumbWidth = width / factor;
    const std::uint64_t thumbHeight = height / factor;
    for (std::uint64_t y = 0; y < thumbHeight; ++y) {
        const std::uint8_t* row = pixels + y * factor * bytesPerRow;
        for (std::uint64_t x = 0; x < thumbWidth; ++x) {
            const std::uint8_t* pixel = row + x * factor * 4;
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
            // The fourth byte is set to opaque whatever the source holds.
            out[3] = 255;
            out += 4;
        }
    }
}

Result<EncodedFrame> VTLRecorderThumbnailFrame::encode(FrameEncoder& encoder) {
    if (!processed_ || !thumbData_)
        return fail("The picture of a thumbnail could not be kept: out of memory.");
    const std::uint64_t factor = std::max<std::uint64_t>(encoder.thumbnailDownscaleFactor(), 1);
    // The block was laid out with factor_, so another factor would give the view below a wrong
    // size.
    if (factor != factor_) return fail("A thumbnail's picture is not of the recording's size.");
    EncodedFrame frame;
    frame.thumbnailTimeSeconds = time_;
    // The view points into thumbData_, so this frame must outlive its use.
    frame.thumbnailPixels = std::span<const std::uint8_t>(
        thumbData_.data(),
        static_cast<std::size_t>((surfaceWidth_ / factor) * (surfaceHeight_ / factor) * 4));
    return frame;
}

} // namespace vtl
