#pragma once
// Encodes B, G, R, A pictures into H.264 samples as a capture device hands them out: each picture
// one access unit of length-prefixed NAL units, with the stream's decoder configuration record
// ("avcC") apart, no picture held back (no reordering). Stands in for a device's own encoder in
// the synthetic sources. Owned by its user; not thread-safe.

#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vtl {

struct H264EncodedSample {
    std::vector<std::uint8_t> data;
    // Decodes without the samples before it.
    bool sync = false;
};

class H264SampleEncoder {
public:
    // Pictures of that size (even sides), a sync sample every `keyFrameInterval` pictures.
    static Result<std::unique_ptr<H264SampleEncoder>> create(int widthPixels, int heightPixels,
                                                             int framesPerSecond, int keyFrameInterval);
    ~H264SampleEncoder();
    H264SampleEncoder(const H264SampleEncoder&) = delete;
    H264SampleEncoder& operator=(const H264SampleEncoder&) = delete;

    int widthPixels() const;
    int heightPixels() const;
    const std::vector<std::uint8_t>& configuration() const { return configuration_; }

    // One picture of the encoder's size; answers its sample.
    Result<H264EncodedSample> encode(const std::uint8_t* pixels, std::size_t bytesPerRow);

private:
    struct State;
    explicit H264SampleEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    std::vector<std::uint8_t> configuration_;
};

} // namespace vtl
