#pragma once
// Decodes H.264 samples as a capture device hands them out (access units of length-prefixed NAL
// units, with the stream's decoder configuration record, "avcC") into B, G, R, A pictures of a
// fixed size: pictures of another size are scaled to it. Samples come from outside and are
// checked; a damaged one fails and decoding picks up again at the next sync sample. One per
// stream; not thread-safe (decoding runs on its caller's thread, without threads of its own, so
// each picture comes out of the sample that completes it).

#include "platform/foundation/Result.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vtl {

class H264SampleDecoder {
public:
    static constexpr std::size_t maximumConfigurationBytes = 64 * 1024;
    static constexpr std::size_t maximumSampleBytes = 32 * 1024 * 1024;
    static constexpr int maximumSidePixels = 8192;

    static Result<std::unique_ptr<H264SampleDecoder>> create(std::span<const std::uint8_t> configuration,
                                                             int widthPixels, int heightPixels);
    ~H264SampleDecoder();
    H264SampleDecoder(const H264SampleDecoder&) = delete;
    H264SampleDecoder& operator=(const H264SampleDecoder&) = delete;

    int widthPixels() const { return width_; }
    int heightPixels() const { return height_; }

    // One sample; answers the newest picture it completed, or an empty image when it completed
    // none (the first samples of a stream that reorders, or samples before the first sync one).
    // The pictures come from a small pool: hold at most a few at a time.
    Result<BitmapImage> decode(std::span<const std::uint8_t> sample);

private:
    struct State;
    H264SampleDecoder(std::unique_ptr<State> state, int width, int height);
    std::unique_ptr<State> state_;
    int width_;
    int height_;
};

} // namespace vtl
