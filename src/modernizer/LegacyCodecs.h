#pragma once
// Which tracks count as legacy: codecs this system still decodes but that seek from sparse key
// frames, carry palettes or run lengths, and that no current player expects. A movie holding one
// is converted before use. Free functions; any thread.

#include "platform/foundation/Result.h"
#include "platform/media/MediaTrack.h"

#include <string>
#include <string_view>

namespace vtl {

bool isLegacyCodec(MediaType type, std::string_view codecName);

// Whether this track is converted: a legacy codec that can be decoded here (one that cannot is
// no movie to convert, and import refuses it as it is).
bool isLegacyTrack(const MediaTrack& track);

// Whether the movie at `path` holds a legacy track; fails when it is no readable movie.
Result<bool> movieHasLegacyTracks(const std::string& path);

} // namespace vtl
