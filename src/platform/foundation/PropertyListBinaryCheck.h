#pragma once
// Structural check of a binary property list before it is handed to the parser: the trailer, the
// offset table and every object reference must lie inside the bytes, references must not loop, and
// the fully expanded tree (shared objects counted at each use) must stay within the given limits,
// and dictionary keys must be text without NUL characters.
// Internal to the property-list reader.

#include "platform/foundation/Result.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace vtl::plist_detail {

// The binary format's fixed parts, shared by the check and the reader.
inline constexpr std::size_t trailerBytes = 32;
inline constexpr std::size_t headerBytes = 8;

// A big-endian unsigned number of `width` bytes. Every reference and offset of a file goes
// through here, several times over: the usual widths are read whole rather than a byte at a time.
inline std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t width) {
    switch (width) {
    case 1:
        return p[0];
    case 2:
        return (std::uint64_t(p[0]) << 8) | p[1];
    case 4:
        if constexpr (std::endian::native == std::endian::little) {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return __builtin_bswap32(v);
        }
        break;
    case 8:
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            return __builtin_bswap64(v);
        }
        break;
    default:
        break;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

struct BinaryCheckLimits {
    int maximumDepth = 512;
    std::uint64_t maximumExpandedObjects = 1'000'000;
    // Bytes of text and data in the expanded tree: a large string shared by many references is
    // copied at each one.
    std::uint64_t maximumExpandedBytes = std::uint64_t(64) << 20;
};

// The fully expanded tree's size, as the limits count it.
struct BinaryCheckMeasures {
    std::uint64_t expandedObjects = 0;
    std::uint64_t expandedBytes = 0;
};

// Success when the bytes are safe to parse, otherwise a sentence naming the fault.
Status checkBinaryPropertyList(std::span<const std::uint8_t> bytes, const BinaryCheckLimits& limits,
                               BinaryCheckMeasures* measures = nullptr);

// The limits every reader of stored binary property lists applies to bytes of this size.
BinaryCheckLimits storedBinaryLimits(std::size_t byteCount, int maximumDepth);

// True when XML text holds a NUL character, raw or as a character reference (apart from
// terminating NULs); the parser cannot represent such keys.
bool xmlHasNulCharacter(std::span<const std::uint8_t> bytes);

// Deepest nesting of <dict> and <array> elements in an XML property list (a plain text scan).
int xmlNestingDepth(std::span<const std::uint8_t> bytes);

} // namespace vtl::plist_detail
