/*
 * Builds the caption text in memory, then hands its bytes to one atomic write and puts the path
 * before any error.
 */
#include "export/SubtitlesFile.h"

#include "export/ExportTextTracks.h"
#include "platform/foundation/PropertyList.h"

#include <span>

namespace vtl {

Status writeSubtitlesFile(const CompositionObjectsContainer& container, const VistrelLanguage& language,
                          const std::string& path) {
    // Empty captions are no failure here: a span of zero bytes is written.
    const std::string text = captionsString(container, language);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (Status written = writeFileAtomically(path, std::span<const std::uint8_t>(bytes, text.size()));
        !written)
        return fail("The subtitles could not be written to " + path + ": " + written.error());
    return {};
}

} // namespace vtl
