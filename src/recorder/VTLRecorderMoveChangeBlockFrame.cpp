/*
 * Stores an update as a list of moved rectangles plus JPEG bands of the changed pixels. The
 * constructor keeps the rectangles and works out the frame's cost. processSurface then clips,
 * merges and splits the changed rectangles, copies their pixels into one pool block and gives up
 * the surface; encode compresses the bands and writes the record. bands_, bandOffsets_ and the
 * encoder's buffers are matched by index, so the order of the bands must stay the same from the
 * copy to the record.
 */
#include "recorder/VTLRecorderMoveChangeBlockFrame.h"

#include "recorder/format/RecordingFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vtl {

namespace {

using PixelRect = VTLRecorderMoveChangeBlockFrame::PixelRect;

// Truncates toward zero and clamps into [0, limit]; NaN gives 0.
std::uint64_t clampedPixel(double value, std::uint64_t limit) {
    // Written as a negation so that NaN, for which every comparison is false, ends here too. Both
    // range checks must precede the cast, because converting a double that does not fit the
    // integer type is undefined.
    if (!(value > 0.0)) return 0;
    // With the largest 64-bit limit the conversion rounds up to 2^64, so a value that passes this
    // test still fits the cast below.
    if (value >= static_cast<double>(limit)) return limit;
    return static_cast<std::uint64_t>(value);
}

// Truncates toward zero and keeps the sign, since a block can move either way; NaN gives 0.
std::int64_t truncatedOffset(double value) {
    if (std::isnan(value)) return 0;
    // Just under 2^63 (about 9.22e18), so the clamped value, infinities included, fits a signed
    // 64-bit integer.
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

// The smallest rectangle around both, including pixels that lie in neither: 10 x 10 blocks at x =
// 0 and x = 20 in the same rows give 30 x 10.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
    const std::uint64_t x0 = std::min(a.x, b.x);
    const std::uint64_t y0 = std::min(a.y, b.y);
    const std::uint64_t x1 = std::max(a.x + a.width, b.x + b.width);
    const std::uint64_t y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

VTLRecorderMoveChangeBlockFrame::VTLRecorderMoveChangeBlockFrame(
    std::shared_ptr<RecorderSurface> surface, Rect recordedRect, double timeSeconds, std::int64_t frameIndex,
    std::span<const Rect> movedRects, double movedRectDeltaX, double movedRectDeltaY,
    std::span<const Rect> changedRects)
    : VTL3RecorderFrame(std::move(surface), recordedRect, timeSeconds, frameIndex)
    , changedRects_(changedRects.begin(), changedRects.end())
    , movedRects_(movedRects.begin(), movedRects.end())
    , movedRectDeltaX_(movedRectDeltaX)
    , movedRectDeltaY_(movedRectDeltaY) {
    // Share of the recorded area to encode, from the rectangles as reported.
    const Rect area(0, 0, recordedRect.width(), recordedRect.height());
    const double areaPixels = area.width() * area.height();
    // An empty recorded area leaves the cost at 0 instead of dividing by zero.
    if (areaPixels > 0) {
        double sum = 0;
        for (const Rect& rect : changedRects_) {
            const double w = std::min(rect.maxX(), area.maxX()) - std::max(rect.minX(), area.minX());
            const double h = std::min(rect.maxY(), area.maxY()) - std::max(rect.minY(), area.minY());
            // Both sides are tested because a rectangle wholly outside gives negative ones, and
            // two negatives would multiply to a positive area. Overlaps are counted repeatedly, so
            // the cost can exceed 1. One 50 x 20 change in a 100 x 100 area costs 0.1.
            if (w > 0 && h > 0) sum += w * h;
        }
        cost_ = sum / areaPixels;
    }
}

std::vector<PixelRect> VTLRecorderMoveChangeBlockFrame::coalesceRects(std::span<const Rect> rects,
                                                                      std::uint64_t surfaceWidth,
                                                                      std::uint64_t surfaceHeight,
                                                                      std::size_t maximumCount) {
    std::vector<PixelRect> result;
    result.reserve(rects.size());
    for (const Rect& rect : rects) {
        // Row and column of the first pixel truncated, like the size.
        const std::uint64_t x0 = clampedPixel(rect.minX(), surfaceWidth);
        const std::uint64_t y0 = clampedPixel(rect.minY(), surfaceHeight);
        const double truncatedWidth = std::trunc(rect.width());
        const double truncatedHeight = std::trunc(rect.height());
        // The far edge comes from the unclamped origin, so a part left of the surface is cut off
        // rather than shifted in: x = -5 with width 20 gives columns 0 to 14. Origin and width are
        // truncated separately: 10.6 and 5.6 end at 15, not at 16.
        const std::uint64_t x1 = clampedPixel(std::trunc(rect.minX()) + truncatedWidth, surfaceWidth);
        const std::uint64_t y1 = clampedPixel(std::trunc(rect.minY()) + truncatedHeight, surfaceHeight);
        // The comparison also keeps the unsigned subtractions from wrapping.
        if (x1 > x0 && y1 > y0) result.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    // A maximum of 0 would divide by zero below and leave the pair search looking for a partner
    // for the last rectangle.
    maximumCount = std::max<std::size_t>(maximumCount, 1);
    if (result.size() <= maximumCount) return result;

    // Very many rectangles: first merge runs of neighbours in reading order.
    if (result.size() > 4 * maximumCount) {
        // The pair search below compares all pairs again for each merge, which grows with the cube
        // of the count; this pass shortens the list first.
        std::sort(result.begin(), result.end(),
                  [](const PixelRect& a, const PixelRect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        // Rounded up so that at most twice the maximum remain: 200 rectangles with a maximum of 32
        // go in groups of 4, leaving 50 for the pair search.
        const std::size_t group = (result.size() + 2 * maximumCount - 1) / (2 * maximumCount);
        std::vector<PixelRect> grouped;
        for (std::size_t i = 0; i < result.size(); i += group) {
            PixelRect merged = result[i];
            for (std::size_t j = i + 1; j < std::min(result.size(), i + group); ++j)
                merged = unite(merged, result[j]);
            grouped.push_back(merged);
        }
        result = std::move(grouped);
    }
    // Then merge the pair that adds the fewest unchanged pixels, until few enough remain.
    while (result.size() > maximumCount) {
        std::size_t bestA = 0, bestB = 1;
        std::uint64_t bestWaste = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t a = 0; a < result.size(); ++a) {
            for (std::size_t b = a + 1; b < result.size(); ++b) {
                const std::uint64_t united = unite(result[a], result[b]).area();
                const std::uint64_t parts = result[a].area() + result[b].area();
                // Overlapping rectangles can unite to less than the sum of their areas, and the
                // unsigned difference would wrap. Two 10 x 10 blocks 5 columns apart unite to 150
                // against 200, so their waste is 0.
                const std::uint64_t waste = united > parts ? united - parts : 0;
                if (waste < bestWaste) {
                    bestWaste = waste;
                    bestA = a;
                    bestB = b;
                }
            }
        }
        result[bestA] = unite(result[bestA], result[bestB]);
        // bestB is always greater than bestA, so erasing it does not move the merged rectangle.
        result.erase(result.begin() + static_cast<std::ptrdiff_t>(bestB));
    }
    return result;
}

void VTLRecorderMoveChangeBlockFrame::splitIntoBands(const PixelRect& rect, std::vector<PixelRect>& out) {
    const std::uint64_t area = rect.area();
    if (area < bandSplitThresholdPixels) {
        out.push_back(rect);
        return;
    }
    // 1280 x 720 is 921,600 pixels, which rounds up to 7 bands: six of 102 rows and a last one of
    // 108.
    std::uint64_t bands = (area + bandSplitThresholdPixels - 1) / bandSplitThresholdPixels;
    bands = std::min(bands, rect.height); // never a band without rows
    const std::uint64_t rows = rect.height / bands;
    for (std::uint64_t i = 0; i < bands; ++i) {
        const std::uint64_t y = rect.y + i * rows;
        const std::uint64_t h = (i + 1 == bands) ? rect.y + rect.height - y : rows;
        out.push_back({rect.x, y, rect.width, h});
    }
}

// Returns false when there is no surface, no memory or no readable pixels. Once there is a
// surface, it is given up on every path.
bool VTLRecorderMoveChangeBlockFrame::processSurface(VTLMallocPool& pool) {
    bands_.clear();
    bandOffsets_.clear();
    if (!surface_) return false;
    for (const PixelRect& rect :
         coalesceRects(changedRects_, surfaceWidth_, surfaceHeight_, mostChangedRects))
        splitIntoBands(rect, bands_);
    std::uint64_t totalBytes = 0;
    for (const PixelRect& band : bands_) {
        // Each band starts where the previous one's pixels end, at 4 bytes a pixel.
        bandOffsets_.push_back(static_cast<std::size_t>(totalBytes));
        totalBytes += band.area() * 4;
    }
    // With no changed pixels there is nothing to allocate or lock, yet the frame still counts as
    // processed, so an update of moves alone can be encoded.
    if (totalBytes > 0) {
        // All bands share one block.
        imageData_ = PoolBlock(pool, totalBytes);
        if (!imageData_) {
            disposeSurface();
            return false;
        }
        const std::uint8_t* source = surface_->lockForReading();
        if (!source) {
            imageData_.reset();
            disposeSurface();
            return false;
        }
        for (std::size_t i = 0; i < bands_.size(); ++i) {
            const PixelRect& band = bands_[i];
            std::uint8_t* target = imageData_.data() + bandOffsets_[i];
            // Copied row by row because surface rows lie bytesPerRow_ apart while a band's rows
            // are packed at width * 4 bytes.
            for (std::uint64_t row = 0; row < band.height; ++row)
                std::memcpy(target + row * band.width * 4,
                            source + (band.y + row) * bytesPerRow_ + band.x * 4, band.width * 4);
        }
        surface_->unlock();
    }
    disposeSurface();
    processed_ = true;
    return true;
}

Result<EncodedFrame> VTLRecorderMoveChangeBlockFrame::encode(FrameEncoder& encoder) {
    // Only the flag is tested, not the block, since a frame without bands rightly has no block.
    if (!processed_)
        return fail("The changes of frame " + std::to_string(frameIndex_) +
                    " could not be kept: out of memory.");
    const int quality = encoder.jpegQuality(*this);
    std::span<JpegOutputBuffer> buffers = encoder.streamBuffers(bands_.size());
    Status encoded = encodePieces(encoder, bands_.size(), [&](std::size_t i, JpegCompressor& compressor) {
        const PixelRect& band = bands_[i];
        return compressor.encode(imageData_.data() + bandOffsets_[i], static_cast<std::uint32_t>(band.width),
                                 static_cast<std::uint32_t>(band.height), band.width * 4, quality,
                                 buffers[i]);
    });
    // Leaving here keeps a failed compression from starting a record.
    if (!encoded) return encoded.asFailure();

    std::uint64_t changedPixels = 0;
    for (const PixelRect& band : bands_)
        changedPixels += band.area();

    FrameMetaRecord& record = beginRecord(encoder, FrameKind::Block);
    const std::int64_t dx = truncatedOffset(movedRectDeltaX_);
    const std::int64_t dy = truncatedOffset(movedRectDeltaY_);
    // Moved rectangles are not clipped to the surface here; only negative or NaN values become 0.
    // All of them share the one offset.
    constexpr std::uint64_t noLimit = std::numeric_limits<std::uint64_t>::max();
    for (const Rect& moved : movedRects_)
        record.movedRects.push_back({clampedPixel(moved.minX(), noLimit), clampedPixel(moved.minY(), noLimit),
                                     clampedPixel(moved.width(), noLimit),
                                     clampedPixel(moved.height(), noLimit), dx, dy});
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        const PixelRect& band = bands_[i];
        record.changedRects.push_back({band.x, band.y, band.width, band.height, buffers[i].sizeBytes(),
                                       static_cast<std::uint64_t>(quality & 255)});
        record.dataSizeBytes += buffers[i].sizeBytes();
    }
    // The compressed bytes are in the encoder's buffers by now, so the raw pixels can go back.
    imageData_.reset();
    EncodedFrame frame;
    frame.record = &record;
    frame.streams = buffers;
    frame.changedPixels = changedPixels;
    return frame;
}

} // namespace vtl
