/*
 * Splits an H.264 start-code stream into NAL units and repacks them for a movie file.
 * annexBNalUnits() does the only scan of the stream, and both other public functions build on its
 * result: one puts a length before every unit, the other picks out the parameter sets for the
 * configuration record. The units are views into the caller's bytes, so the stream must outlive
 * them.
 */
#include "platform/media/detail/AvcNalUnits.h"

namespace vtl::detail {

namespace {

constexpr std::uint8_t sequenceParameterSet = 7;
constexpr std::uint8_t pictureParameterSet = 8;

// The type is in the low five bits of the first byte: 0x67 & 0x1f is 7, a sequence parameter set.
// An empty unit gives 0, which matches neither constant.
std::uint8_t nalType(std::span<const std::uint8_t> unit) {
    return unit.empty() ? 0 : unit[0] & 0x1f;
}

// Writes the most significant byte first: a length of 300 in two bytes gives 01 2C. Callers make
// sure that the length fits.
void putLength(std::vector<std::uint8_t>& out, std::size_t length, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(length >> shift));
}

} // namespace

std::vector<std::span<const std::uint8_t>> annexBNalUnits(std::span<const std::uint8_t> stream) {
    std::vector<std::span<const std::uint8_t>> units;
    const std::size_t size = stream.size();
    std::size_t start = size; // the current unit's first byte; none yet
    std::size_t i = 0;
    // Written as a sum because size - 2 would wrap around for a stream shorter than two bytes.
    while (i + 2 < size) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            if (start < size) {
                // A four-byte start code's leading zero, and trailing zeros, belong to no unit.
                std::size_t end = i;
                // In 00 00 01 67 AA 00 00 00 01 68 the second match is at index 6; the zero at
                // index 5 is dropped and the first unit is 67 AA.
                while (end > start && stream[end - 1] == 0)
                    --end;
                if (end > start) units.push_back(stream.subspan(start, end - start));
            }
            i += 3;
            start = i;
            continue;
        }
        ++i;
    }
    // No start code closes the last unit, so it runs to the end of the stream. A start code at the
    // very end leaves start equal to size and adds nothing.
    if (start < size) units.push_back(stream.subspan(start));
    return units;
}

std::vector<std::uint8_t> lengthPrefixedFromAnnexB(std::span<const std::uint8_t> stream) {
    std::vector<std::uint8_t> out;
    out.reserve(stream.size() + 16);
    for (std::span<const std::uint8_t> unit : annexBNalUnits(stream)) {
        putLength(out, unit.size(), 4);
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

Result<std::vector<std::uint8_t>> avcConfigurationFromAnnexB(std::span<const std::uint8_t> stream) {
    std::span<const std::uint8_t> sps, pps;
    for (std::span<const std::uint8_t> unit : annexBNalUnits(stream)) {
        // Only the first set of each kind is kept; later ones are ignored.
        if (nalType(unit) == sequenceParameterSet && sps.empty()) sps = unit;
        if (nalType(unit) == pictureParameterSet && pps.empty()) pps = unit;
    }
    // Bytes 1 to 3 of the sequence set are copied into the record, hence the minimum of four, and
    // both sizes are stored in 16 bits.
    if (sps.size() < 4 || pps.empty() || sps.size() > 0xffff || pps.size() > 0xffff)
        return fail("The H.264 stream has no usable parameter sets.");
    // Version 1, then profile, compatibility and level from the sequence set. The low two bits of
    // 0xff hold the length size minus one, which must agree with the 4 in
    // lengthPrefixedFromAnnexB(). The low five bits of 0xe1 count one sequence set.
    std::vector<std::uint8_t> record{1,    sps[1], sps[2], sps[3],
                                     0xff, // four-byte lengths
                                     0xe1};
    putLength(record, sps.size(), 2);
    record.insert(record.end(), sps.begin(), sps.end());
    record.push_back(1);
    putLength(record, pps.size(), 2);
    record.insert(record.end(), pps.begin(), pps.end());
    return record;
}

} // namespace vtl::detail
