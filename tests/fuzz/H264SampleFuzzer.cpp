// A capture device's H.264 samples and decoder configuration are outside data: whatever arrives,
// the decoder answers a picture of its own size or a failure. Input: a two-byte configuration
// length and the configuration, then samples, each behind a two-byte length. A configuration
// length of 0 takes a real stream's configuration and sync sample first, so the samples that
// follow reach deep into the decoder.
#include "platform/media/H264SampleDecoder.h"
#include "platform/media/H264SampleEncoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int fuzzWidth = 64;
constexpr int fuzzHeight = 48;

struct RealStream {
    std::vector<std::uint8_t> configuration;
    std::vector<std::uint8_t> syncSample;
};

const RealStream& realStream() {
    static const RealStream stream = [] {
        RealStream made;
        auto encoder = vtl::H264SampleEncoder::create(fuzzWidth, fuzzHeight, 30, 30);
        if (!encoder) std::abort();
        std::vector<std::uint8_t> picture(std::size_t(fuzzWidth) * fuzzHeight * 4, 0x80);
        auto sample = (*encoder)->encode(picture.data(), std::size_t(fuzzWidth) * 4);
        if (!sample) std::abort();
        made.configuration = (*encoder)->configuration();
        made.syncSample = sample->data;
        return made;
    }();
    return stream;
}

std::size_t lengthAt(const std::uint8_t* data) {
    return (std::size_t(data[0]) << 8) | data[1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::size_t configurationBytes = lengthAt(data);
    std::size_t at = 2;
    if (configurationBytes > size - at) return 0;
    const RealStream& real = realStream();
    const bool useReal = configurationBytes == 0;
    auto decoder =
        useReal ? vtl::H264SampleDecoder::create(real.configuration, fuzzWidth, fuzzHeight)
                : vtl::H264SampleDecoder::create({data + at, configurationBytes}, fuzzWidth, fuzzHeight);
    at += configurationBytes;
    if (!decoder) return 0;
    const auto check = [](const vtl::Result<vtl::BitmapImage>& picture) {
        if (picture && !picture->isEmpty() &&
            (picture->width() != std::size_t(fuzzWidth) || picture->height() != std::size_t(fuzzHeight)))
            std::abort();
    };
    if (useReal) check((*decoder)->decode(real.syncSample));
    while (size - at >= 2) {
        const std::size_t sampleBytes = std::min(lengthAt(data + at), size - at - 2);
        at += 2;
        check((*decoder)->decode({data + at, sampleBytes}));
        at += sampleBytes;
    }
    return 0;
}
