#pragma once
// A small raw picture of the screen for the recording's thumbnail strip. Written by the grabber's
// thumbnail thread, outside the frame order. It takes only the pixels it keeps out of the capture
// surface, so the surface goes back to the stream at once.

#include "recorder/VTL3RecorderFrame.h"

namespace vtl {

class VTLRecorderThumbnailFrame final : public VTL3RecorderFrame {
public:
    using VTL3RecorderFrame::VTL3RecorderFrame;

    bool processSurface(VTLMallocPool& pool) override;
    // Makes the thumbnail (the queue's encodeThumbnailFrame calls it); its pixels stay with the
    // frame until it is released.
    Result<EncodedFrame> encode(FrameEncoder& encoder) override;

    // Makes the thumbnail of a picture with rows `bytesPerRow` apart: every factor-th pixel of
    // every factor-th row, fourth byte 255. `out` holds (width / factor) x (height / factor) x 4 bytes.
    static void subsample(const std::uint8_t* pixels, std::uint64_t width, std::uint64_t height,
                          std::size_t bytesPerRow, std::uint64_t factor, std::uint8_t* out);

private:
    PoolBlock thumbData_;
    std::uint64_t factor_ = 0;
};

} // namespace vtl
