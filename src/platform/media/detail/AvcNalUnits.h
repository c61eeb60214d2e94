#pragma once
// H.264 in its two byte layouts: Annex B (NAL units behind start codes, as encoders write them)
// and length-prefixed (four-byte big-endian lengths, as movie files and capture devices carry
// them, with the parameter sets in a decoder configuration record, "avcC"). For the media
// library's own files.

#include "platform/foundation/Result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vtl::detail {

// The NAL units between the start codes, in order; empty units are left out.
std::vector<std::span<const std::uint8_t>> annexBNalUnits(std::span<const std::uint8_t> stream);

// The same units with four-byte length prefixes.
std::vector<std::uint8_t> lengthPrefixedFromAnnexB(std::span<const std::uint8_t> stream);

// The decoder configuration record of the first sequence and picture parameter sets in `stream`.
Result<std::vector<std::uint8_t>> avcConfigurationFromAnnexB(std::span<const std::uint8_t> stream);

} // namespace vtl::detail
