/*
 * Decides when a full picture is due and stores one as separately compressed JPEG stripes.
 * processSurface copies the surface into a pool block, and encode later compresses that block
 * stripe by stripe, lists the stripes in the frame's record and releases the block. encode depends
 * on the earlier copy and fails without it.
 */
#include "recorder/VTLRecorderKeyFrame.h"

#include "recorder/format/RecordingFormat.h"

namespace vtl {

KeyFrameDecision VTLRecorderKeyFrame::surfaceRequiresKeyframe(std::uint64_t surfaceWidth,
                                                              std::uint64_t surfaceHeight,
                                                              std::span<const Rect> dirtyRects,
                                                              std::int64_t frameNumber,
                                                              std::uint64_t frameRate) {
    // Testing for a rate of 0 first also keeps the modulo from dividing by zero. At a rate of 30,
    // frames 0, 30 and 60 are scheduled.
    if (frameRate == 0 || frameNumber % static_cast<std::int64_t>(frameRate) == 0)
        return KeyFrameDecision::Scheduled;
    float changed = 0.0f;
    for (const Rect& rect : dirtyRects)
        changed += static_cast<float>(rect.width() * rect.height());
    // At 1920 x 1080 the limit is about 1,451,520 changed pixels; overlapping rectangles count
    // more than once towards it.
    const float limit = 0.7f * static_cast<float>(surfaceWidth) * static_cast<float>(surfaceHeight);
    return changed > limit ? KeyFrameDecision::MostlyChanged : KeyFrameDecision::NotNeeded;
}

bool VTLRecorderKeyFrame::processSurface(VTLMallocPool& pool) {
    processed_ = copyWholeSurface(pool, imageData_);
    return processed_;
}

Result<EncodedFrame> VTLRecorderKeyFrame::encode(FrameEncoder& encoder) {
    if (!processed_ || !imageData_)
        return fail("The picture of frame " + std::to_string(frameIndex_) +
                    " could not be kept: out of memory.");
    const int quality = encoder.jpegQuality(*this);
    const std::uint64_t width = surfaceWidth_;
    const std::uint64_t height = surfaceHeight_;
    const std::size_t stripes = static_cast<std::size_t>(stripeCount(height));
    std::span<JpegOutputBuffer> buffers = encoder.streamBuffers(stripes);
    Status encoded = encodePieces(encoder, stripes, [&](std::size_t i, JpegCompressor& compressor) {
        // The copy has no padding between rows, so at a width of 1920 stripe 1 starts 256 * 1920 *
        // 4 = 1,966,080 bytes in.
        const std::uint8_t* pixels = imageData_.data() + i * stripeRows * width * 4;
        const auto rows = static_cast<std::uint32_t>(stripeHeightRows(height, i));
        return compressor.encode(pixels, static_cast<std::uint32_t>(width), rows, width * 4, quality,
                                 buffers[i]);
    });
    if (!encoded) return encoded.asFailure();

    // Begun only once every stripe has compressed, so a failure returns before there is a record
    // to fill.
    FrameMetaRecord& record = beginRecord(encoder, FrameKind::Key);
    record.jpegQuality = static_cast<std::uint64_t>(quality & 255);
    for (std::size_t i = 0; i < stripes; ++i) {
        record.stripes.push_back({i, stripeHeightRows(height, i), buffers[i].sizeBytes()});
        record.dataSizeBytes += buffers[i].sizeBytes();
    }
    // The returned frame refers to the encoder's buffers and the record, not to this block.
    imageData_.reset();
    EncodedFrame frame;
    frame.record = &record;
    frame.streams = buffers;
    return frame;
}

} // namespace vtl
