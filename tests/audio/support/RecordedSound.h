#pragma once
// Test support: a sound file's first track read whole, as the media layer decodes it, in mono
// 44.1 kHz floats. Header-only; the test links the media layer.

#include "platform/foundation/Result.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/PcmReader.h"

#include <string>
#include <vector>

namespace vtl::test {

inline Result<std::vector<float>> readMonoSound(const std::string& path) {
    auto asset = MediaAsset::open(path);
    if (!asset) return asset.asFailure();
    auto reader =
        PcmReader::open(*asset, 0, PcmFormat{44100, 1, PcmSampleType::Float32, PcmLayout::Interleaved});
    if (!reader) return reader.asFailure();
    std::vector<float> sound;
    std::vector<float> chunk(4096);
    for (;;) {
        auto got = (*reader)->read(chunk.data(), chunk.size());
        if (!got) return got.asFailure();
        if (*got == 0) return sound;
        sound.insert(sound.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
    }
}

} // namespace vtl::test
