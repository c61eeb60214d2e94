/*
 * Loads one frame's metadata record in two reads, a fixed part and then the tables whose length
 * its counts imply, and checks the extent of the frame's JPEG data. A derived decoder calls
 * readMetaRecord first, adds up the stream sizes in the parsed record and passes the sum to
 * dataFits before it allocates memory or reads pixels. Both report trouble by returning false and
 * leaving a message through fail. The virtual read and apply functions here only return failure,
 * so the real work needs a derived class.
 */
#include "tracks/reader/VistrelDecoderFrame.h"

#include "platform/foundation/Log.h"
#include "recorder/format/LittleEndian.h"

#include <algorithm>
#include <vector>

namespace vtl {

VistrelDecoderFrame::VistrelDecoderFrame(const DirectoryEntry& entry, std::uint64_t frameIndex,
                                         std::size_t width, std::size_t height)
    : width_(width)
    , height_(height)
    , entry_(entry)
    , frameIndex_(frameIndex) {}

// Reached only when a derived class has no override. The false result makes a caller that gets
// past the assertion treat the frame as unread.
bool VistrelDecoderFrame::readDataFromDataFile(const PackageFile&, const PackageFile&) {
    VTL_ASSERT(false, "implement in subclass!");
    return false;
}

bool VistrelDecoderFrame::decodeAndApplyFrameToBuffer(std::uint8_t*) {
    return false;
}

// Keeps the first message and drops later ones, so a root cause is not hidden by what follows from
// it. It takes no lock, so code that decodes in parallel must serialise its calls.
void VistrelDecoderFrame::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
}

bool VistrelDecoderFrame::readMetaRecord(const PackageFile& metaFile, FrameKind expectedKind,
                                         FrameMetaRecord& record) {
    const bool key = expectedKind == FrameKind::Key;
    const std::uint64_t fileSize = metaFile.sizeBytes();
    const std::uint64_t offset = entry_.metaOffsetBytes;
    // An offset at or past the end gives 0 here instead of wrapping to a huge unsigned value, and
    // the size test below then refuses the record.
    const std::uint64_t available = offset < fileSize ? fileSize - offset : 0;
    const std::size_t fixedSize =
        metaRecordHeadSizeBytes + (key ? keyFrameContinuationSizeBytes : blockFrameContinuationSizeBytes);
    std::vector<std::uint8_t> bytes(fixedSize);
    if (available < fixedSize || metaFile.readAt(offset, bytes.data(), fixedSize) != fixedSize) {
        fail(key ? "Movie file error keyFrameEntry" : "Movie file error frameEntry");
        return false;
    }
    // metaRecordSizeBytes goes by the stored kind while fixedSize follows the expected one.
    // Requiring them to match keeps both working with the same fixed part.
    if (loadU64LE(bytes.data()) != static_cast<std::uint64_t>(expectedKind)) {
        fail("frame " + std::to_string(frameIndex_) + " changed its kind while it was read");
        return false;
    }
    // Every count is checked against what the file holds before anything is sized by it.
    const char* table = key ? "stripeEntries" : "frameEntry";
    const std::uint64_t recordBytes = metaRecordSizeBytes(bytes, available, &table);
    if (recordBytes == 0) {
        fail(std::string("Movie file error ") + table);
        return false;
    }
    // Cannot wrap: for a matching kind, a nonzero recordBytes is fixedSize plus the tables.
    const std::uint64_t tableBytes = recordBytes - fixedSize;
    // GCC 12 at -O3 sees an unbounded memset inside vector::resize here; the size is checked above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    bytes.resize(fixedSize + static_cast<std::size_t>(tableBytes));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // The tables land directly behind the fixed part, so the parser gets one contiguous record.
    // With all counts zero there is nothing more to read.
    if (tableBytes > 0 && metaFile.readAt(offset + fixedSize, bytes.data() + fixedSize,
                                          static_cast<std::size_t>(tableBytes)) != tableBytes) {
        fail(key ? "Movie file error stripeEntries" : "Movie file error changedRectEntries");
        return false;
    }
    auto parsed = parseFrameMetaRecord(bytes, record);
    if (!parsed) {
        fail(parsed.error());
        return false;
    }
    return true;
}

std::uint64_t VistrelDecoderFrame::metaRecordSizeBytes(std::span<const std::uint8_t> fixedPart,
                                                       std::uint64_t availableBytes,
                                                       const char** faultyTable) {
    auto refuse = [faultyTable](const char* table) -> std::uint64_t {
        if (faultyTable) *faultyTable = table;
        return 0;
    };
    if (fixedPart.size() < metaRecordHeadSizeBytes + keyFrameContinuationSizeBytes)
        return refuse("frameEntry");
    const std::uint64_t kind = loadU64LE(fixedPart.data());
    // The cap applies even when the file claims to hold more, so the counts below are judged
    // against the smaller of the two.
    const std::uint64_t limit = std::min(availableBytes, maxMetaRecordBytes);
    const std::uint8_t* counts = fixedPart.data() + metaRecordHeadSizeBytes;
    if (kind == static_cast<std::uint64_t>(FrameKind::Key)) {
        const std::uint64_t fixedSize = metaRecordHeadSizeBytes + keyFrameContinuationSizeBytes;
        if (limit < fixedSize) return refuse("frameEntry");
        const std::uint64_t stripes = loadU64LE(counts);
        // Dividing the room instead of multiplying the count avoids overflow with a huge count. If
        // 100 bytes were left and a record took 24, the quotient 4 would admit 4 stripes and
        // refuse 5.
        if (stripes > (limit - fixedSize) / stripeRecordSizeBytes) return refuse("stripeEntries");
        return fixedSize + stripes * stripeRecordSizeBytes;
    }
    if (kind != static_cast<std::uint64_t>(FrameKind::Block)) return 0;
    const std::uint64_t fixedSize = metaRecordHeadSizeBytes + blockFrameContinuationSizeBytes;
    // The size test at the top covers only the key frame continuation, so the block one is tested
    // before its two counts are loaded.
    if (fixedPart.size() < fixedSize || limit < fixedSize) return refuse("frameEntry");
    const std::uint64_t moved = loadU64LE(counts);
    const std::uint64_t changed = loadU64LE(counts + 8);
    const std::uint64_t room = limit - fixedSize;
    if (moved > room / movedRectRecordSizeBytes) return refuse("movedRectEntries");
    // Moved records claim their share first and changed ones must fit in what remains. The
    // subtraction cannot wrap because the line above has bounded moved.
    if (changed > (room - moved * movedRectRecordSizeBytes) / changedRectRecordSizeBytes)
        return refuse("changedRectEntries");
    return fixedSize + moved * movedRectRecordSizeBytes + changed * changedRectRecordSizeBytes;
}

bool VistrelDecoderFrame::dataFits(const PackageFile& dataFile, std::uint64_t byteCount) {
    const std::uint64_t fileSize = dataFile.sizeBytes();
    // Compressed streams of one frame never come near several raw frames; more is a damaged
    // size over a file that claims to hold it (a sparse file), refused before memory is sized by it.
    const std::uint64_t frameBytes = std::uint64_t(width_) * height_ * storedBytesPerPixel;
    // The extra 1 MiB matters for tiny frames, where four raw frames amount to a few bytes and
    // even a valid JPEG stream could be larger.
    if (byteCount > 4 * frameBytes + (std::uint64_t(1) << 20)) {
        fail("the JPEG data of frame " + std::to_string(frameIndex_) + " is larger than any frame's");
        return false;
    }
    // The offset is tested first so that the subtraction cannot wrap. In a 1000-byte file with
    // offset 900, 100 bytes pass and 101 are refused.
    if (entry_.dataOffsetBytes > fileSize || byteCount > fileSize - entry_.dataOffsetBytes) {
        fail("the JPEG data of frame " + std::to_string(frameIndex_) + " runs past the end of vtldata");
        return false;
    }
    return true;
}

} // namespace vtl
