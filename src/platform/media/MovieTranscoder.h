#pragma once
// Rewrites a movie as a .mov file: the tracks the caller picks are decoded and encoded again
// (pictures as H.264, or ProRes 4444 when they carry alpha; sound as AAC), the other picture, sound
// and timed-text tracks are copied packet for packet, chapters, names and languages are kept, and
// tracks a .mov file cannot hold are dropped with a log line. Packets stream through one at a
// time, so memory stays bounded whatever the movie's length. Stateless; any thread.

#include "platform/foundation/Result.h"
#include "platform/media/MediaTrack.h"

#include <functional>
#include <string>

namespace vtl {

class MovieTranscoder {
public:
    // Answers whether a track is to be encoded again. Only `index`, `type`, `codecName` and
    // `hasDecoder` are filled.
    using TrackSelector = std::function<bool(const MediaTrack&)>;

    // Writes `destination` (created or truncated). Fails on a source that is missing, is not a
    // movie, is truncated or does not decode; the destination may then hold a partial file, which
    // the caller removes.
    static Status transcode(const std::string& source, const std::string& destination,
                            const TrackSelector& reencode);
};

} // namespace vtl
