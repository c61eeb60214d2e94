/*
 * Converts headers, frame records, directory entries and thumbnail records to little-endian bytes
 * and back, and does the stripe, thumbnail and tick arithmetic that goes with them. The functions
 * share no state; writer and reader agree because the serialiser and parser of a type use the same
 * offsets, so a change to one needs the same change in the other. A frame record varies in length:
 * frameMetaRecordSize computes it, appendFrameMetaRecord fills it and parseFrameMetaRecord returns
 * it so that a caller can step to the next record. Input that is too short comes back as a failed
 * Result with a message.
 */
#include "recorder/format/RecordingFormat.h"

#include "recorder/format/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vtl {

namespace {

// Builds the message for the parsers' length checks, for example "A directory entry needs 40 bytes
// but only 12 are there."
std::string shortInput(std::string_view what, std::size_t needed, std::size_t available) {
    return std::string(what) + " needs " + std::to_string(needed) + " bytes but only " +
           std::to_string(available) + " are there.";
}

} // namespace

// Fields not set here keep the defaults of RecordingHeader, so the version, the time scale and the
// provisional entry count come from the struct.
RecordingHeader makeRecordingHeader(std::uint64_t widthPixels, std::uint64_t heightPixels,
                                    std::uint64_t keyFrameRate, float screenScaling) {
    RecordingHeader header;
    header.displaySizeHorizontal = widthPixels;
    header.displaySizeVertical = heightPixels;
    header.keyFrameRate = keyFrameRate;
    header.recordingScreenScaling = screenScaling;
    // One factor divides both sides, which keeps the aspect ratio up to truncation. For 1920 x
    // 1080 it is 13, which gives a thumbnail of 147 x 83.
    const std::uint64_t factor = thumbnailFactor(widthPixels, heightPixels);
    header.thumbWidth = widthPixels / factor;
    header.thumbHeight = heightPixels / factor;
    return header;
}

// Stores by explicit offset instead of copying the struct, so compiler padding and host byte order
// do not reach the file.
std::array<std::uint8_t, headerSizeBytes> serializeHeader(const RecordingHeader& header) {
    // The zero fill gives the four padding bytes after the float a defined value.
    std::array<std::uint8_t, headerSizeBytes> bytes{};
    std::uint8_t* p = bytes.data();
    storeU64LE(p + 0, header.version);
    storeU64LE(p + 8, header.numberFrameEntries);
    storeU64LE(p + 16, header.displaySizeHorizontal);
    storeU64LE(p + 24, header.displaySizeVertical);
    storeU64LE(p + 32, header.timeScale);
    storeU64LE(p + 40, header.keyFrameRate);
    storeU64LE(p + 48, header.numberThumbs);
    // The height comes before the width here, the reverse of the display size above; parseHeader
    // reads them in the same order.
    storeU64LE(p + 56, header.thumbHeight);
    storeU64LE(p + 64, header.thumbWidth);
    storeF32LE(p + 72, header.recordingScreenScaling);
    // 76..79 stay zero (padding).
    storeU64LE(p + 80, header.otherRecordingFlags);
    // Five words from offset 88 end exactly at byte 128. A longer reserved array would write past
    // the buffer unless headerSizeBytes grew with it.
    for (std::size_t i = 0; i < header.reserved.size(); ++i)
        storeU64LE(p + 88 + 8 * i, header.reserved[i]);
    return bytes;
}

// Reads the offsets that serializeHeader writes. Bytes beyond the header are ignored, so the
// caller may pass a longer buffer.
Result<RecordingHeader> parseHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < headerSizeBytes)
        return Result<RecordingHeader>::failure(
            shortInput("The recording header", headerSizeBytes, bytes.size()));
    const std::uint8_t* p = bytes.data();
    RecordingHeader header;
    header.version = loadU64LE(p + 0);
    header.numberFrameEntries = loadU64LE(p + 8);
    header.displaySizeHorizontal = loadU64LE(p + 16);
    header.displaySizeVertical = loadU64LE(p + 24);
    header.timeScale = loadU64LE(p + 32);
    header.keyFrameRate = loadU64LE(p + 40);
    header.numberThumbs = loadU64LE(p + 48);
    header.thumbHeight = loadU64LE(p + 56);
    header.thumbWidth = loadU64LE(p + 64);
    header.recordingScreenScaling = loadF32LE(p + 72);
    header.otherRecordingFlags = loadU64LE(p + 80);
    for (std::size_t i = 0; i < header.reserved.size(); ++i)
        header.reserved[i] = loadU64LE(p + 88 + 8 * i);
    return Result<RecordingHeader>::success(header);
}

// The side with the smaller quotient decides: 1920 x 1080 gives 24 and 13, so the factor is 13.
std::uint64_t thumbnailFactor(std::uint64_t widthPixels, std::uint64_t heightPixels) {
    const std::uint64_t factor =
        std::min(widthPixels / thumbnailTargetPixels, heightPixels / thumbnailTargetPixels);
    // A side below 80 pixels gives a quotient of 0, which would make makeRecordingHeader divide by
    // zero; 1 keeps such a picture at full size.
    return std::max<std::uint64_t>(1, factor);
}

// Adds one for a remainder instead of rounding up with height + 255, which could wrap for heights
// near the 64-bit limit. 1080 rows give 4 full stripes and 56 rows left over, so 5.
std::uint64_t stripeCount(std::uint64_t heightPixels) {
    return heightPixels / stripeRows + (heightPixels % stripeRows != 0 ? 1 : 0);
}

std::uint64_t stripeHeightRows(std::uint64_t heightPixels, std::uint64_t index) {
    // Past the last stripe the unsigned subtraction below could wrap to a huge value. With 1080
    // rows, index 4 gives 1080 - 1024 = 56 and index 5 stops here.
    if (index >= stripeCount(heightPixels)) return 0;
    return std::min(stripeRows, heightPixels - index * stripeRows);
}

// 1.5 s gives 900 ticks, while 0.001 s is 0.6 of a tick and gives 0.
std::uint64_t secondsToTicks(double seconds) {
    const double ticks = seconds * static_cast<double>(formatTimeScale);
    // Written as a negated comparison because NaN compares false with everything; a test for ticks
    // <= 0.0 would let it through to the cast.
    if (!(ticks > 0.0)) return 0; // negative, zero and NaN
    // The literal is 2^64, which a double holds exactly. Converting a double outside the target's
    // range is undefined, so this check must come before the cast.
    if (ticks >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ticks);
}

double ticksToSeconds(std::uint64_t ticks, std::uint64_t timeScale) {
    // parseHeader accepts a time scale of 0, so it can arrive here from a file; the result is then
    // 0 rather than infinity or NaN.
    if (timeScale == 0) return 0.0;
    return static_cast<double>(ticks) / static_cast<double>(timeScale);
}

std::uint64_t usableFrameEntryCount(const RecordingHeader& header, std::uint64_t directoryFileSizeBytes) {
    // The division drops an incomplete entry at the end: 100 bytes hold 2 entries, and the 20
    // bytes left over do not count.
    const std::uint64_t complete = directoryFileSizeBytes / directoryEntrySizeBytes;
    // The provisional count is an ordinary value, so a header whose real count is 1000 takes this
    // path too and gets the number of complete entries.
    if (header.numberFrameEntries == provisionalFrameEntryCount) return complete;
    // A directory shorter than the header claims limits the count, so a reader does not index
    // beyond the file.
    return std::min(header.numberFrameEntries, complete);
}

// Must match the words appendFrameMetaRecord writes. A key frame with 5 stripes takes 32 + 16 + 5
// * 24 = 168 bytes; a block frame with 1 moved and 2 changed rectangles takes 32 + 24 + 48 + 96 =
// 200.
std::size_t frameMetaRecordSize(const FrameMetaRecord& record) {
    if (record.kind == FrameKind::Key)
        return metaRecordHeadSizeBytes + keyFrameContinuationSizeBytes +
               record.stripes.size() * stripeRecordSizeBytes;
    return metaRecordHeadSizeBytes + blockFrameContinuationSizeBytes +
           record.movedRects.size() * movedRectRecordSizeBytes +
           record.changedRects.size() * changedRectRecordSizeBytes;
}

// Grows the vector once to its final size, then writes through a raw pointer. put does no bounds
// check, so a field added here without a change to frameMetaRecordSize would write past the end.
void appendFrameMetaRecord(const FrameMetaRecord& record, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + frameMetaRecordSize(record));
    // Taken after the resize, which may move the buffer.
    std::uint8_t* p = out.data() + start;
    auto put = [&p](std::uint64_t value) {
        storeU64LE(p, value);
        p += 8;
    };
    put(static_cast<std::uint64_t>(record.kind));
    put(record.frameIndex);
    put(record.time);
    put(record.dataSizeBytes);
    if (record.kind == FrameKind::Key) {
        // The count precedes the list because the parser needs it to check the length before it
        // reads a list element.
        put(record.stripes.size());
        put(record.jpegQuality);
        for (const StripeRecord& stripe : record.stripes) {
            put(stripe.stripeIndex);
            put(stripe.heightRows);
            put(stripe.jpegSizeBytes);
        }
        // Rectangles present in a key frame's record are not stored, just as frameMetaRecordSize
        // does not count them.
        return;
    }
    put(record.movedRects.size());
    put(record.changedRects.size());
    put(record.framesSinceKeyFrame);
    for (const MovedRectRecord& moved : record.movedRects) {
        put(moved.x);
        put(moved.y);
        put(moved.width);
        put(moved.height);
        // Negative offsets are stored as two's complement: -3 becomes 2^64 - 3, and the cast back
        // in parseFrameMetaRecord restores -3.
        put(static_cast<std::uint64_t>(moved.deltaX));
        put(static_cast<std::uint64_t>(moved.deltaY));
    }
    for (const ChangedRectRecord& changed : record.changedRects) {
        put(changed.x);
        put(changed.y);
        put(changed.width);
        put(changed.height);
        put(changed.jpegSizeBytes);
        put(changed.jpegQuality);
    }
}

std::vector<std::uint8_t> serializeFrameMetaRecord(const FrameMetaRecord& record) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frameMetaRecordSize(record));
    appendFrameMetaRecord(record, bytes);
    return bytes;
}

// Validates the lengths first and fills the record afterwards. Bytes after the record are allowed;
// the returned size tells where they start.
Result<std::size_t> parseFrameMetaRecord(std::span<const std::uint8_t> bytes, FrameMetaRecord& out) {
    using SizeResult = Result<std::size_t>;
    const std::size_t fixedSize = metaRecordHeadSizeBytes + blockFrameContinuationSizeBytes;
    static_assert(keyFrameContinuationSizeBytes <= blockFrameContinuationSizeBytes);
    // These 48 bytes, the smaller of the two fixed parts, are enough to read the kind and judge a
    // key frame. A block frame needs 56 and is checked again in its own branch.
    if (bytes.size() < metaRecordHeadSizeBytes + keyFrameContinuationSizeBytes)
        return SizeResult::failure(shortInput(
            "A frame record", metaRecordHeadSizeBytes + keyFrameContinuationSizeBytes, bytes.size()));
    const std::uint8_t* p = bytes.data();
    const std::uint64_t kindValue = loadU64LE(p);
    if (kindValue != static_cast<std::uint64_t>(FrameKind::Key) &&
        kindValue != static_cast<std::uint64_t>(FrameKind::Block))
        return SizeResult::failure("A frame record has the unknown kind " + std::to_string(kindValue) + ".");

    // Check every count against the bytes that are there before touching `out`.
    std::size_t total = 0;
    std::uint64_t firstCount = 0;
    std::uint64_t secondCount = 0;
    if (kindValue == static_cast<std::uint64_t>(FrameKind::Key)) {
        firstCount = loadU64LE(p + metaRecordHeadSizeBytes);
        const std::size_t rest = bytes.size() - metaRecordHeadSizeBytes - keyFrameContinuationSizeBytes;
        // Dividing the remaining bytes avoids the overflow that multiplying an arbitrary 64-bit
        // count could cause. For a 168-byte input rest is 120, so up to 5 stripes pass.
        if (firstCount > rest / stripeRecordSizeBytes)
            return SizeResult::failure("A key frame record lists " + std::to_string(firstCount) +
                                       " stripes, more than its bytes hold.");
        total = metaRecordHeadSizeBytes + keyFrameContinuationSizeBytes +
                static_cast<std::size_t>(firstCount) * stripeRecordSizeBytes;
    } else {
        // Without this check the subtraction for rest could wrap, and framesSinceKeyFrame could
        // lie outside the input.
        if (bytes.size() < fixedSize)
            return SizeResult::failure(shortInput("A block frame record", fixedSize, bytes.size()));
        firstCount = loadU64LE(p + metaRecordHeadSizeBytes);
        secondCount = loadU64LE(p + metaRecordHeadSizeBytes + 8);
        std::size_t rest = bytes.size() - fixedSize;
        if (firstCount > rest / movedRectRecordSizeBytes)
            return SizeResult::failure("A block frame record lists " + std::to_string(firstCount) +
                                       " moved rectangles, more than its bytes hold.");
        // Both lists share the remaining bytes, so changed rectangles may use only what the moved
        // ones leave. With 200 bytes and 1 moved rectangle, 144 - 48 = 96 are left, room for 2.
        rest -= static_cast<std::size_t>(firstCount) * movedRectRecordSizeBytes;
        if (secondCount > rest / changedRectRecordSizeBytes)
            return SizeResult::failure("A block frame record lists " + std::to_string(secondCount) +
                                       " changed rectangles, more than its bytes hold.");
        total = fixedSize + static_cast<std::size_t>(firstCount) * movedRectRecordSizeBytes +
                static_cast<std::size_t>(secondCount) * changedRectRecordSizeBytes;
    }

    out.kind = static_cast<FrameKind>(kindValue);
    out.frameIndex = loadU64LE(p + 8);
    out.time = loadU64LE(p + 16);
    out.dataSizeBytes = loadU64LE(p + 24);
    // The caller may pass a record that still holds an earlier frame. Resetting the fields of both
    // kinds keeps stale stripes and rectangles out, while clear leaves the vectors' capacity for
    // reuse.
    out.jpegQuality = 0;
    out.framesSinceKeyFrame = 0;
    out.stripes.clear();
    out.movedRects.clear();
    out.changedRects.clear();
    p += metaRecordHeadSizeBytes;
    // Has no bounds check and relies on the counts having been proved to fit; the calls below must
    // follow the order of appendFrameMetaRecord.
    auto get = [&p]() {
        const std::uint64_t value = loadU64LE(p);
        p += 8;
        return value;
    };
    if (out.kind == FrameKind::Key) {
        get(); // stripe count, checked above
        out.jpegQuality = get();
        out.stripes.resize(static_cast<std::size_t>(firstCount));
        for (StripeRecord& stripe : out.stripes) {
            stripe.stripeIndex = get();
            stripe.heightRows = get();
            stripe.jpegSizeBytes = get();
        }
    } else {
        get();
        get();
        // The two reads above only step over the counts, which are already in firstCount and
        // secondCount.
        out.framesSinceKeyFrame = get();
        out.movedRects.resize(static_cast<std::size_t>(firstCount));
        for (MovedRectRecord& moved : out.movedRects) {
            moved.x = get();
            moved.y = get();
            moved.width = get();
            moved.height = get();
            moved.deltaX = static_cast<std::int64_t>(get());
            moved.deltaY = static_cast<std::int64_t>(get());
        }
        out.changedRects.resize(static_cast<std::size_t>(secondCount));
        for (ChangedRectRecord& changed : out.changedRects) {
            changed.x = get();
            changed.y = get();
            changed.width = get();
            changed.height = get();
            changed.jpegSizeBytes = get();
            changed.jpegQuality = get();
        }
    }
    return SizeResult::success(total);
}

// The lists stay empty, which is what isStopFrame tests for, and the record serialises to 56
// bytes.
FrameMetaRecord makeStopFrameRecord(std::uint64_t frameIndex, std::uint64_t time,
                                    std::uint64_t framesSinceKeyFrame) {
    FrameMetaRecord record;
    record.kind = FrameKind::Block;
    record.frameIndex = frameIndex;
    record.time = time;
    record.dataSizeBytes = 0;
    record.framesSinceKeyFrame = framesSinceKeyFrame;
    return record;
}

std::uint64_t keyFrameAtOrBefore(std::span<const DirectoryEntry> entries, std::uint64_t index) {
    // For an empty list 0 is not a valid index, so the caller has to check for entries before
    // using the result.
    if (entries.empty()) return 0;
    index = std::min<std::uint64_t>(index, entries.size() - 1);
    // Stopping at 0 also keeps the unsigned index from wrapping. With key frames at 0 and 30,
    // index 45 gives 30 and index 29 gives 0.
    while (index > 0 && !entries[static_cast<std::size_t>(index)].isKeyFrame)
        --index;
    return index;
}

std::array<std::uint8_t, directoryEntrySizeBytes> serializeDirectoryEntry(const DirectoryEntry& entry) {
    std::array<std::uint8_t, directoryEntrySizeBytes> bytes{};
    storeU64LE(bytes.data() + 0, entry.frameIndex);
    storeU64LE(bytes.data() + 8, entry.time);
    storeU64LE(bytes.data() + 16, entry.metaOffsetBytes);
    storeU64LE(bytes.data() + 24, entry.dataOffsetBytes);
    // The flag takes a whole word, which brings the entry to five words or 40 bytes.
    storeU64LE(bytes.data() + 32, entry.isKeyFrame ? 1 : 0);
    return bytes;
}

Result<DirectoryEntry> parseDirectoryEntry(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < directoryEntrySizeBytes)
        return Result<DirectoryEntry>::failure(
            shortInput("A directory entry", directoryEntrySizeBytes, bytes.size()));
    DirectoryEntry entry;
    entry.frameIndex = loadU64LE(bytes.data() + 0);
    entry.time = loadU64LE(bytes.data() + 8);
    entry.metaOffsetBytes = loadU64LE(bytes.data() + 16);
    entry.dataOffsetBytes = loadU64LE(bytes.data() + 24);
    // Only bit 0 decides, so a flags word with further bits set still parses.
    entry.isKeyFrame = (loadU64LE(bytes.data() + 32) & 1) != 0;
    return Result<DirectoryEntry>::success(entry);
}

// The time is stored as floating-point seconds, unlike the tick times in frame records and
// directory entries.
std::array<std::uint8_t, thumbnailRecordSizeBytes> serializeThumbnailRecord(const ThumbnailRecord& record) {
    std::array<std::uint8_t, thumbnailRecordSizeBytes> bytes{};
    storeF64LE(bytes.data(), record.timeSeconds);
    storeU64LE(bytes.data() + 8, record.thumbnailIndex);
    return bytes;
}

Result<ThumbnailRecord> parseThumbnailRecord(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < thumbnailRecordSizeBytes)
        return Result<ThumbnailRecord>::failure(
            shortInput("A thumbnail record", thumbnailRecordSizeBytes, bytes.size()));
    ThumbnailRecord record;
    record.timeSeconds = loadF64LE(bytes.data());
    record.thumbnailIndex = loadU64LE(bytes.data() + 8);
    return Result<ThumbnailRecord>::success(record);
}

std::uint64_t thumbnailSizeBytes(const RecordingHeader& header) {
    const std::uint64_t w = header.thumbWidth;
    const std::uint64_t h = header.thumbHeight;
    // Also keeps a zero height out of the division below.
    if (w == 0 || h == 0) return 0;
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / storedBytesPerPixel;
    // Tests the product by division, since w * h * 4 itself could wrap. A 147 x 83 thumbnail
    // passes and needs 48804 bytes.
    if (w > limit / h) return 0;
    return w * h * storedBytesPerPixel;
}

} // namespace vtl
