/*
 * Five files are read whole into memory, and the directory file is cut into entries that say where
 * a frame's record and its JPEG bytes begin. A frame index leads to its parsed record, and the
 * record tells how to turn JPEG data into pixels of a picture the caller owns. Loading comes
 * first, since the other methods only look at what it stored. Frames other than key frames change
 * the picture left by the frame before, so a caller starts at a key frame and goes on in order.
 */
#pragma once
// A small reader of recording packages for the tests: loads the frame-stream files, rebuilds
// pictures frame by frame and compares them with source pictures.

#include "platform/jpeg/JpegDecompression.h"
#include "recorder/format/RecordingFormat.h"
#include "support/WholeFile.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vtl::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readFile(const std::string& path) {
    return vtl::test::wholeFile<Bytes>(path);
}

// The bound is `i + 1 < size` because `size - 1` would wrap round for an empty buffer. A lone 0xff
// in the last byte is no match, as no marker code follows it.
inline bool hasMarker(const std::uint8_t* data, std::size_t size, std::uint8_t marker) {
    // Entropy-coded data stuffs every 0xFF with 0x00, so a plain scan finds only real markers.
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (data[i] == 0xff && data[i + 1] == marker) return true;
    return false;
}

// Differences are taken per colour byte, so the values lie between 0 and 255 whatever the size of
// the picture.
struct PictureError {
    double meanAbsolute = 0;
    int maximum = 0;
    // The worst mean over 16 x 16 tiles: a misplaced or missing block shows here even when the
    // whole picture's mean hides it.
    double worstTileMean = 0;
};

// Compares the B, G, R bytes of two packed pictures `width` pixels wide.
inline PictureError comparePictures(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels,
                                    std::size_t width = 0) {
    // Without a width the pixels count as one long row, and the tiles become runs of 16 x 1.
    if (width == 0) width = pixels;
    // Only whole rows are compared, so `pixels` has to be a multiple of `width`.
    const std::size_t height = width ? pixels / width : 0;
    PictureError error;
    double sum = 0;
    for (std::size_t ty = 0; ty < height; ty += 16)
        for (std::size_t tx = 0; tx < width; tx += 16) {
            // In a 160 x 160 picture, one tile of the 100 that is off by 48 in each colour byte
            // gives a mean of only 0.48 but a worst tile mean of 48.
            double tileSum = 0;
            std::size_t tilePixels = 0;
            // Tiles at the right and bottom edges are cut short: at width 20 the second one is 4
            // pixels wide. Its mean is divided by its own pixel count, so a narrow tile weighs its
            // errors fully.
            for (std::size_t y = ty; y < std::min(height, ty + 16); ++y)
                for (std::size_t x = tx; x < std::min(width, tx + 16); ++x) {
                    const std::size_t i = y * width + x;
                    // The step is four bytes but only three are compared; alpha is left out.
                    for (int c = 0; c < 3; ++c) {
                        const int d = std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c]));
                        tileSum += d;
                        error.maximum = std::max(error.maximum, d);
                    }
                    ++tilePixels;
                }
            sum += tileSum;
            if (tilePixels)
                error.worstTileMean = std::max(error.worstTileMean, tileSum / (3.0 * double(tilePixels)));
        }
    error.meanAbsolute = pixels ? sum / (3.0 * double(pixels)) : 0;
    return error;
}

struct TestPackage {
    RecordingHeader header;
    std::vector<DirectoryEntry> entries;
    Bytes meta, data, directory, thumbMeta, thumbData;

    bool load(const std::string& path, std::string& error) {
        meta = readFile(path + "/vtlmeta");
        data = readFile(path + "/vtldata");
        directory = readFile(path + "/vtldirectory");
        thumbMeta = readFile(path + "/thumbmeta");
        thumbData = readFile(path + "/thumbdata");
        // After a failure here the package must not be used: the bytes are the new ones, while
        // `header` and `entries` still hold what they held before.
        auto parsed = parseHeader(meta);
        if (!parsed) {
            error = parsed.error();
            return false;
        }
        header = parsed.value();
        entries.clear();
        // A tail shorter than one entry is left out, so the parser is given at least a full entry
        // each time.
        for (std::size_t offset = 0; offset + directoryEntrySizeBytes <= directory.size();
             offset += directoryEntrySizeBytes)
            entries.push_back(parseDirectoryEntry(std::span(directory).subspan(offset)).value());
        return true;
    }

    bool record(std::size_t index, FrameMetaRecord& out, std::string& error) const {
        // `subspan` needs an offset within the span. An offset equal to the size gives an empty
        // span, which is left to the parser to judge.
        if (index >= entries.size() || entries[index].metaOffsetBytes > meta.size()) {
            error = "no such frame";
            return false;
        }
        auto parsed = parseFrameMetaRecord(std::span(meta).subspan(entries[index].metaOffsetBytes), out);
        if (!parsed) error = parsed.error();
        return parsed.ok();
    }

    // Applies frame `index` to `picture` (width x height x 4, B, G, R, A).
    bool applyFrame(std::size_t index, Bytes& picture, std::string& error) const {
        FrameMetaRecord rec;
        if (!record(index, rec, error)) return false;
        const std::uint64_t width = header.displaySizeHorizontal;
        const std::uint64_t height = header.displaySizeVertical;
        // When the size is already right this keeps the pixels, which a frame of moves and changes
        // builds on.
        picture.resize(width * height * 4);
        // The JPEG pieces of a frame lie back to back from here in the order of the record, so the
        // offset grows by the size of each piece.
        std::uint64_t offset = entries[index].dataOffsetBytes;
        if (rec.isKeyFrame()) {
            for (const StripeRecord& stripe : rec.stripes) {
                if (offset + stripe.jpegSizeBytes > data.size())
                    return (error = "stripe past the data", false);
                // Decodes straight into the picture, `stripeIndex * stripeRows` full rows down.
                // The height is the stripe's own.
                const JPEGDestination destination{picture.data() +
                                                      stripe.stripeIndex * stripeRows * width * 4,
                                                  0, width, stripe.heightRows};
                Status decoded = decompressJPEGData(data.data() + offset, stripe.jpegSizeBytes,
                                                    rec.jpegQuality, destination);
                if (!decoded) return (error = decoded.error(), false);
                offset += stripe.jpegSizeBytes;
            }
            return true;
        }
        // Moves read from this copy, because a source may overlap its destination or lie where an
        // earlier move has already written.
        const Bytes previous = picture;
        // The delta leads from destination to source. With width 100, x 10, y 20, deltaX 5 and
        // deltaY 3, the first row goes to byte (20 * 100 + 10) * 4 = 8040 and comes from (23 * 100
        // + 15) * 4 = 9260.
        for (const MovedRectRecord& moved : rec.movedRects)
            for (std::uint64_t y = 0; y < moved.height; ++y)
                std::memcpy(picture.data() + ((moved.y + y) * width + moved.x) * 4,
                            previous.data() +
                                ((moved.y + y + moved.deltaY) * width + moved.x + moved.deltaX) * 4,
                            moved.width * 4);
        // Changed rectangles come after the moves, so fresh pixels win where the two overlap.
        for (const ChangedRectRecord& changed : rec.changedRects) {
            if (offset + changed.jpegSizeBytes > data.size())
                return (error = "rectangle past the data", false);
            // The block is packed to the rectangle's own width, so it is copied row by row into
            // the wider rows of the picture.
            Bytes block(changed.width * changed.height * 4);
            Status decoded =
                decompressJPEGData(data.data() + offset, changed.jpegSizeBytes, changed.jpegQuality,
                                   {block.data(), 0, changed.width, changed.height});
            if (!decoded) return (error = decoded.error(), false);
            for (std::uint64_t y = 0; y < changed.height; ++y)
                std::memcpy(picture.data() + ((changed.y + y) * width + changed.x) * 4,
                            block.data() + y * changed.width * 4, changed.width * 4);
            offset += changed.jpegSizeBytes;
        }
        return true;
    }
};

} // namespace vtl::testing
