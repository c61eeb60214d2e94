// vistrel-package-dump PACKAGE                      prints the header, directory and frame records
// vistrel-package-dump PACKAGE --frame N --png FILE writes frame N as an 8-bit RGB PNG
// vistrel-package-dump PACKAGE --time S --png FILE  writes the frame shown at S seconds
// vistrel-package-dump PACKAGE --track               prints what a recording track prepares from
//                                                    the package's pointer data
// Exits 1 with one line on standard error when the package cannot be read that far.
#include "PngWriter.h"
#include "platform/foundation/Log.h"
#include "recorder/format/RecordingFormat.h"
#include "tracks/metadata/RecordedMouseData.h"
#include "tracks/reader/DirectoryPackageStorage.h"
#include "tracks/reader/PackageStorage.h"
#include "tracks/reader/VistrelDecoderFrame.h"
#include "tracks/reader/VistrelRecording.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace vtl;

namespace {

// One text serves --help on standard output and both usage errors on standard error.
constexpr const char* usageLine =
    "usage: vistrel-package-dump PACKAGE [--frame N | --time SECONDS] [--png FILE] [--track]";

// Exit code 2 marks a wrong command line, while failWith returns 1 for a package or output that
// failed, so a calling script can tell them apart.
int usage() {
    std::fprintf(stderr, "%s\n", usageLine);
    return 2;
}

// An option the tool does not know, named, then the usage.
int unknownOption(const std::string& option) {
    std::fprintf(stderr, "vistrel-package-dump: unknown option %s (%s)\n", option.c_str(), usageLine);
    return 2;
}

int failWith(const std::string& message) {
    std::fprintf(stderr, "vistrel-package-dump: %s\n", message.c_str());
    return 1;
}

// Accepts a whole decimal number and nothing else. strtoull would wrap "-1" to the largest value,
// so a leading minus is refused; "12x" fails because end stops at the x, and an empty text because
// end never moves. errno is cleared first since strtoull sets it on overflow but does not reset it
// on success.
bool parseUnsigned(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return text[0] != '-' && end && *end == 0 && end != text && errno == 0;
}

// The casts make each argument match %llu whatever type the platform uses for 64-bit integers.
void printHeader(const RecordingHeader& h) {
    std::printf(
        "header: version %llu, numberFrameEntries %llu, size %llux%llu, timeScale %llu, keyFrameRate %llu, "
        "numberThumbs %llu, thumbnail %llux%llu, scaling %g, flags %llu\n",
        (unsigned long long)h.version, (unsigned long long)h.numberFrameEntries,
        (unsigned long long)h.displaySizeHorizontal, (unsigned long long)h.displaySizeVertical,
        (unsigned long long)h.timeScale, (unsigned long long)h.keyFrameRate,
        (unsigned long long)h.numberThumbs, (unsigned long long)h.thumbWidth,
        (unsigned long long)h.thumbHeight, double(h.recordingScreenScaling),
        (unsigned long long)h.otherRecordingFlags);
}

// Prints one directory entry and the record it points to. The line is begun before the record is
// read, so each early return has to finish it with its own newline.
void printRecord(std::uint64_t index, const DirectoryEntry& entry, const PackageFile& meta) {
    // Seconds come from a fixed 600 units per second, so a time of 1500 prints as 2.500 s.
    std::printf("frame %llu: %s, time %llu (%.3f s), meta at %llu, data at %llu", (unsigned long long)index,
                entry.isKeyFrame ? "key" : "delta", (unsigned long long)entry.time, entry.time / 600.0,
                (unsigned long long)entry.metaOffsetBytes, (unsigned long long)entry.dataOffsetBytes);
    FrameMetaRecord record;
    const std::uint64_t metaSize = meta.sizeBytes();
    // This also keeps the subtraction of the offset from metaSize below from wrapping around to a
    // huge unsigned number.
    if (entry.metaOffsetBytes > metaSize) {
        std::printf(", record outside vtlmeta\n");
        return;
    }
    // Only the record itself is read: the file's size is a claim (a sparse file claims anything).
    std::vector<std::uint8_t> bytes(metaRecordHeadSizeBytes + blockFrameContinuationSizeBytes);
    // The buffer shrinks to what was really read, so a record cut off by the end of the file is
    // parsed as short instead of as padded with zeros.
    bytes.resize(meta.readAt(entry.metaOffsetBytes, bytes.data(), bytes.size()));
    const std::uint64_t recordBytes =
        VistrelDecoderFrame::metaRecordSizeBytes(bytes, metaSize - entry.metaOffsetBytes);
    // The first read covers the fixed parts, from which the full length is worked out. If 40 bytes
    // were read and the record needs 100, the second read asks for 60 more at offset + 40; should
    // it get only 50, the buffer ends at 90 and the parser decides what that means.
    if (recordBytes > bytes.size()) {
        const std::size_t fixed = bytes.size();
        bytes.resize(static_cast<std::size_t>(recordBytes));
        bytes.resize(fixed +
                     meta.readAt(entry.metaOffsetBytes + fixed, bytes.data() + fixed, bytes.size() - fixed));
    }
    auto parsed = parseFrameMetaRecord(bytes, record);
    if (!parsed) {
        std::printf(", unreadable record: %s\n", parsed.error().c_str());
        return;
    }
    if (record.isKeyFrame()) {
        std::printf(", key record: %zu stripes, quality %llu, %llu bytes\n", record.stripes.size(),
                    (unsigned long long)record.jpegQuality, (unsigned long long)record.dataSizeBytes);
        for (const StripeRecord& s : record.stripes)
            std::printf("  stripe %llu: %llu rows, %llu bytes\n", (unsigned long long)s.stripeIndex,
                        (unsigned long long)s.heightRows, (unsigned long long)s.jpegSizeBytes);
        return;
    }
    // Key and stop records have returned by the end of this test, so whatever is left is printed
    // as a block record with its moved and changed rectangles.
    if (record.isStopFrame()) {
        std::printf(", stop record, %llu frames since the key frame\n",
                    (unsigned long long)record.framesSinceKeyFrame);
        return;
    }
    std::printf(", block record: %zu moved, %zu changed, %llu bytes, %llu frames since the key frame\n",
                record.movedRects.size(), record.changedRects.size(),
                (unsigned long long)record.dataSizeBytes, (unsigned long long)record.framesSinceKeyFrame);
    for (const MovedRectRecord& m : record.movedRects)
        std::printf("  moved %llu,%llu %llux%llu from offset %lld,%lld\n", (unsigned long long)m.x,
                    (unsigned long long)m.y, (unsigned long long)m.width, (unsigned long long)m.height,
                    (long long)m.deltaX, (long long)m.deltaY);
    for (const ChangedRectRecord& c : record.changedRects)
        std::printf("  changed %llu,%llu %llux%llu, %llu bytes, quality %llu\n", (unsigned long long)c.x,
                    (unsigned long long)c.y, (unsigned long long)c.width, (unsigned long long)c.height,
                    (unsigned long long)c.jpegSizeBytes, (unsigned long long)c.jpegQuality);
}

// Returns a temporary string; calling c_str() on it inside a printf argument works because the
// temporary lives until that whole call ends.
std::string text(Point p) {
    return stringFromPoint(p);
}

// What a fresh recording track makes of the package: the whole recording as its trim window, and
// the prepared pointer data it draws from, through the same functions the track calls.
int printTrack(const VistrelRecording& recording) {
    // The preparation runs once and every list below is printed from this result. The clicks to
    // visualize are derived from the prepared clicks with a default switch, so both lists can be
    // compared in one output.
    const PreparedMouseMetadata lists = prepareRecordingMouseMetadata(&recording);
    const std::vector<MouseClickEntry> visualized =
        clicksToVisualize(*lists.clicks, ClickVisualizationSwitch{});
    const double duration = recording.duration();
    std::printf("track: duration %.3f s, size %gx%g, content scale %g, movie %.3f … %.3f s\n", duration,
                double(recording.width()), double(recording.height()),
                double(recording.recordingContentsScale()), 0.0, duration);
    std::printf("pointer positions: %zu\n", lists.locations->size());
    std::printf("clicks: %zu\n", lists.clicks->size());
    for (std::size_t i = 0; i < lists.clicks->size(); ++i) {
        const MouseClickEntry& c = (*lists.clicks)[i];
        std::printf("  click %zu: time %.3f s, button %lld at %s, count %u, ID %u\n", i, c.time,
                    (long long)c.button, text(c.point).c_str(), c.clickCount, c.clickID);
    }
    std::printf("wheel events: %zu\n", lists.wheelEvents->size());
    for (std::size_t i = 0; i < lists.wheelEvents->size(); ++i) {
        const MouseWheelEntry& w = (*lists.wheelEvents)[i];
        std::printf("  wheel %zu: time %.3f s at %s, x %g, y %g\n", i, w.time, text(w.point).c_str(),
                    w.wheelX, w.wheelY);
    }
    std::printf("focus rectangles (pixels): %zu\n", lists.focusRects->size());
    for (std::size_t i = 0; i < lists.focusRects->size(); ++i) {
        const FocusRectEntry& f = (*lists.focusRects)[i];
        std::printf("  focus %zu: time %.3f s, %s\n", i, f.time, stringFromRect(f.focusRect).c_str());
    }
    std::printf("cursors: %zu\n", lists.cursorImages->size());
    for (std::size_t i = 0; i < lists.cursorImages->size(); ++i) {
        const CursorImageEntry& c = (*lists.cursorImages)[i];
        // A cursor entry may carry no image, which is shown as 0 bytes.
        std::printf("  cursor %zu: time %.3f s, %zu bytes of image, hot spot %s, %s\n", i, c.time,
                    c.tiffData ? c.tiffData->size() : std::size_t{0}, text(c.hotspot).c_str(),
                    c.cursorVisible ? "visible" : "hidden");
    }
    std::printf("clicks to visualize: %zu\n", visualized.size());
    for (std::size_t i = 0; i < visualized.size(); ++i) {
        const MouseClickEntry& c = visualized[i];
        std::printf("  visualized %zu: time %.3f s, count %u, ID %u\n", i, c.time, c.clickCount, c.clickID);
    }
    return 0;
}

} // namespace

// Running out of memory on a large input is reported as any other failure is, never an abort.
int main(int argc, char** argv) try {
    // Help is looked for across the whole command line first, so it wins over a missing package or
    // a bad option elsewhere.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help") {
            std::printf("%s\n", usageLine);
            return 0;
        }
    if (argc < 2) return usage();
    const std::string path = argv[1];
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (path.rfind("--", 0) == 0) return unknownOption(path);
    std::optional<std::uint64_t> frame;
    std::optional<double> seconds;
    std::string pngPath;
    bool trackOnly = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Guards each use of argv[i + 1]. A known option whose value is missing skips its own
        // branch and the unknown-option branch, and ends in the plain usage.
        const bool hasValue = i + 1 < argc;
        std::uint64_t number = 0;
        if (arg == "--frame" && hasValue && parseUnsigned(argv[i + 1], number)) {
            frame = number;
            ++i;
        } else if (arg == "--time" && hasValue) {
            char* end = nullptr;
            const double value = std::strtod(argv[i + 1], &end);
            // strtod also accepts "inf" and "nan", which are refused here. Negative times pass and
            // are left to the frame lookup.
            if (!end || *end != 0 || !std::isfinite(value)) return usage();
            seconds = value;
            ++i;
        } else if (arg == "--png" && hasValue) {
            pngPath = argv[++i];
        } else if (arg == "--track") {
            trackOnly = true;
        } else if (arg.rfind("--", 0) == 0 && arg != "--frame" && arg != "--time" && arg != "--png") {
            return unknownOption(arg);
        } else {
            return usage();
        }
    }
    // A frame choice and a PNG path must come together: --frame 3 alone compares true with false
    // and gives the usage. The optionals test presence, not value, so --frame 0 counts as a
    // choice.
    if ((frame || seconds) != !pngPath.empty() || (frame && seconds)) return usage();
    // The line above already ties --frame and --time to --png, so ruling out --png here rules out
    // all three.
    if (trackOnly && !pngPath.empty()) return usage();

    // Every problem reaches the user once, in this tool's own words.
    setLogSink([](std::string_view) {});
    auto recording = std::make_shared<VistrelRecording>(path);
    const bool opened = recording->open();
    // Only the Failed state ends the run here. A package that did not open for another reason goes
    // on, so that the listing can still show its header before reporting the error.
    if (!opened && recording->recordingState() == VistrelRecording::Failed)
        return failWith("cannot read " + path + ": " + recording->openError());

    if (trackOnly) {
        if (!opened) return failWith("cannot read " + path + ": " + recording->openError());
        return printTrack(*recording);
    }

    // Without a picture to write, the tool lists the package. It reads the header from "vtlmeta"
    // itself rather than through the recording, which is why the header can be printed even when
    // opening did not succeed.
    if (pngPath.empty()) {
        DirectoryPackageStorage storage(path);
        std::unique_ptr<PackageFile> meta = storage.openFile("vtlmeta");
        if (!meta) return failWith("cannot read " + path + ": no readable \"vtlmeta\"");
        std::vector<std::uint8_t> headerBytes(headerSizeBytes);
        // A file shorter than a header leaves parseHeader just the bytes that exist.
        headerBytes.resize(meta->readAt(0, headerBytes.data(), headerBytes.size()));
        auto header = parseHeader(headerBytes);
        if (!header) return failWith("cannot read " + path + ": " + header.error());
        std::printf("package: %s\n", path.c_str());
        printHeader(header.value());
        // This check must come before the loops below, which rely on an opened recording's
        // directory.
        if (!opened) return failWith("cannot read " + path + ": " + recording->openError());
        for (const std::string& warning : recording->openWarnings())
            std::printf("warning: %s\n", warning.c_str());
        std::printf("directory: %llu usable entries, duration %.3f s, %llu thumbnails\n",
                    (unsigned long long)recording->numberOfFrames(), recording->duration(),
                    (unsigned long long)recording->numberOfThumbnails());
        // The entry is dereferenced without a check, so the index has to stay below
        // numberOfFrames().
        for (std::uint64_t i = 0; i < recording->numberOfFrames(); ++i)
            printRecord(i, *recording->directoryEntryAtIndex(i), *meta);
        return 0;
    }

    if (!opened) return failWith("cannot read " + path + ": " + recording->openError());
    // The 0 is only a placeholder: the option checks guarantee a frame or a time by now, and a
    // time replaces it below.
    std::uint64_t index = frame.value_or(0);
    if (seconds) {
        const std::int64_t found = recording->indexOfTime(*seconds);
        // The result is signed, and a negative one means no frame, as does one past the end.
        if (found < 0 || std::uint64_t(found) >= recording->numberOfFrames())
            return failWith("no frame at " + std::to_string(*seconds) + " s (the recording lasts " +
                            std::to_string(recording->duration()) + " s)");
        index = std::uint64_t(found);
    }
    // Indexes start at 0, so with 10 frames 9 is the last accepted and 10 is refused.
    if (index >= recording->numberOfFrames())
        return failWith("no frame " + std::to_string(index) + " (the recording has " +
                        std::to_string(recording->numberOfFrames()) + ")");
    auto decoder = recording->makeDecompressionInfo();
    if (!decoder) {
        // The recording's own error is preferred when it has one; the decoder's message is the
        // fallback.
        const std::string why = recording->openError().empty() ? decoder.error() : recording->openError();
        return failWith("cannot decode " + path + ": " + why);
    }
    DecompressionInfo& info = **decoder;
    // A false result does not stop the export. The picture is written as far as it was decoded,
    // and the damage is reported afterwards as a warning with exit code 0.
    const bool whole = info.decompressFrame(index);
    // Held as a local vector, so the pixels do not depend on the decoder's buffers.
    const std::vector<std::uint8_t> picture = info.frameBytes();
    std::string error;
    const bool written = tools::writeRGBPng(pngPath, picture.data(), recording->width(), recording->height(),
                                            recording->bytesPerRow(), &error);
    // The message is copied before release(), since it is printed after the decoder has let go of
    // its state.
    const std::string decodeError = info.lastError();
    info.release();
    // A failed write comes first and hides the damage warning, because there is then no finished
    // picture to warn about.
    if (!written) return failWith(error);
    if (!whole)
        std::fprintf(stderr, "vistrel-package-dump: warning: frame %llu is damaged: %s\n",
                     (unsigned long long)index, decodeError.c_str());
    std::printf("frame %llu written to %s\n", (unsigned long long)index, pngPath.c_str());
    return 0;
} catch (const std::bad_alloc&) {
    // The fixed text is printed directly; failWith would need a std::string, and so perhaps
    // another allocation, just when memory has run out.
    std::fprintf(stderr, "vistrel-package-dump: there is not enough memory for this input.\n");
    return 1;
}
