/*
 * Decides whether a codec, a track or a whole movie is legacy by looking codec names up in two
 * fixed lists, one for video and one for sound. The movie test applies the track test, which
 * applies the codec test.
 */
#include "modernizer/LegacyCodecs.h"

#include "platform/media/MediaAsset.h"

#include <algorithm>
#include <array>

namespace vtl {

namespace {

constexpr std::array<std::string_view, 17> legacyVideoCodecs = {
    "cinepak", "svq1", "svq3", "qtrle", "rpza",   "smc",    "8bps",   "qdraw",      "msvideo1",
    "msrle",   "h261", "h263", "cyuv",  "indeo3", "indeo4", "indeo5", "truemotion1"};
constexpr std::array<std::string_view, 7> legacySoundCodecs = {"adpcm_ima_qt", "mace3", "mace6", "qdm2",
                                                               "qdmc",         "qcelp", "gsm"};

} // namespace

// Names must match a list entry exactly, including case. A media type other than video or sound is
// never legacy.
bool isLegacyCodec(MediaType type, std::string_view codecName) {
    if (type == MediaType::Video)
        return std::find(legacyVideoCodecs.begin(), legacyVideoCodecs.end(), codecName) !=
               legacyVideoCodecs.end();
    if (type == MediaType::Audio)
        return std::find(legacySoundCodecs.begin(), legacySoundCodecs.end(), codecName) !=
               legacySoundCodecs.end();
    return false;
}

bool isLegacyTrack(const MediaTrack& track) {
    return track.hasDecoder && isLegacyCodec(track.type, track.codecName);
}

Result<bool> movieHasLegacyTracks(const std::string& path) {
    Result<std::shared_ptr<const MediaAsset>> asset = MediaAsset::open(path);
    if (!asset) return asset.asFailure();
    const std::vector<MediaTrack>& tracks = (*asset)->tracks();
    // One legacy track is enough, and the search stops there; a movie without tracks gives false.
    return std::any_of(tracks.begin(), tracks.end(), isLegacyTrack);
}

} // namespace vtl
