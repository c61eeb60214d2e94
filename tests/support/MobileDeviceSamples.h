#pragma once
// Test support: one even grey picture encoded as a device's picture sample (its H.264 access unit,
// size, decoder configuration and whether it is a sync sample). Header-only.

#include "platform/capture/MobileDevice.h"
#include "platform/media/H264SampleEncoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vtl::test {

// Empty data when the encoder refuses the picture.
inline MobileDeviceSample encodedPictureSample(H264SampleEncoder& encoder, std::uint8_t grey = 0x80) {
    const std::size_t row = std::size_t(encoder.widthPixels()) * 4;
    const std::vector<std::uint8_t> pixels(row * std::size_t(encoder.heightPixels()), grey);
    auto encoded = encoder.encode(pixels.data(), row);
    MobileDeviceSample sample;
    sample.kind = MobileSampleKind::Video;
    sample.dependsOnOthers = !(encoded && encoded->sync);
    sample.widthPixels = encoder.widthPixels();
    sample.heightPixels = encoder.heightPixels();
    sample.data = std::make_shared<const std::vector<std::uint8_t>>(encoded ? std::move(encoded->data)
                                                                            : std::vector<std::uint8_t>{});
    // A copy per sample, as a device may hand out.
    sample.codecConfiguration = std::make_shared<const std::vector<std::uint8_t>>(encoder.configuration());
    return sample;
}

} // namespace vtl::test
