/*
 * Writes one recording through the recorder's pipeline, keeps the pictures its synthetic screen
 * showed, and checks the package reader against them. Every test fetches the shared recording
 * through written(), asserts that writing succeeded, and opens its own reader on the package
 * directory. Decoded frames are compared with limits on the error, since JPEG loses detail,
 * whereas thumbnails must match the sampled source pixels exactly. The tests treat the recording
 * and its pictures as read-only, because they all share one instance.
 */
#include "TestPackage.h"
#include "recorder/format/RecordingFormat.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "tracks/reader/DirectoryPackageStorage.h"
#include "tracks/reader/VistrelRecording.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace vtl {
namespace {

// A recording written by the recorder's own pipeline from the synthetic screen, and the
// pictures that screen showed, frame by frame.
struct WrittenRecording {
    std::string path;
    SyntheticRecordingSettings settings;
    Result<SyntheticRecordingSummary> result = fail("Not written yet.");
    std::vector<std::vector<std::uint8_t>> pictures;

    WrittenRecording() {
        settings.screen.width = 320;
        settings.screen.height = 280; // two stripes
        settings.screen.movingRects = 2;
        settings.screen.movingRectSize = 40;
        settings.screen.changingRects = 2;
        settings.screen.changingRectWidth = 60;
        settings.screen.changingRectHeight = 16;
        settings.screen.movedBlocks = true;
        settings.screen.scrollStepRows = 4;
        settings.framesPerSecond = 10;
        settings.seconds = 3.5;
        settings.recordQuality = RecordQuality::Highest;
        // The process id keeps test processes running side by side out of each other's
        // directories. Whatever an earlier process with the same id left there is deleted before
        // writing.
        path = ::testing::TempDir() + "/round-trip-" + std::to_string(::getpid()) + ".vistrelRecord";
        std::filesystem::remove_all(path);
        result = writeSyntheticRecording(path, settings);
        // The same source replayed gives the picture of every frame.
        SyntheticScreenSource source(settings.screen);
        // Four bytes a pixel with no row padding: 320 x 280 x 4 = 358400 bytes. The cast comes
        // first so the whole product is computed as size_t.
        const std::size_t bytes = std::size_t(settings.screen.width) * settings.screen.height * 4;
        // Ends one short of framesWritten because the last frame is the stop frame, which has no
        // new picture. Its copy is added below, so pictures[i] exists for each frame index of the
        // recording.
        for (std::uint64_t i = 0; result && i + 1 < result->framesWritten; ++i) {
            // Step first, then snapshot: pictures[0] is the screen after one step. Swapping the
            // two would shift every picture by one frame against the recording.
            source.nextFrame();
            auto snapshot = source.snapshot();
            pictures.emplace_back(snapshot->pixels(), snapshot->pixels() + bytes);
        }
        pictures.push_back(pictures.back()); // the stop frame shows the last picture
    }
    ~WrittenRecording() { std::filesystem::remove_all(path); }
};

// Built on the first call and then shared by the tests of this process; the destructor deletes the
// directory at exit.
WrittenRecording& written() {
    static WrittenRecording recording;
    return recording;
}

TEST(RoundTrip, TheRecordersPackageHoldsEveryKindOfFrame) {
    WrittenRecording& w = written();
    ASSERT_TRUE(w.result) << w.result.error();
    VistrelRecording recording(w.path);
    ASSERT_TRUE(recording.open()) << recording.openError();
    EXPECT_EQ(recording.numberOfFrames(), w.result->framesWritten);
    EXPECT_GE(w.result->keyFrames, 3u);
    // Count the kinds from the meta records.
    DirectoryPackageStorage storage(w.path);
    std::vector<std::uint8_t> meta;
    ASSERT_TRUE(storage.readWholeFile("vtlmeta", meta));
    int moved = 0, changed = 0, stops = 0;
    for (std::uint64_t i = 0; i < recording.numberOfFrames(); ++i) {
        FrameMetaRecord record;
        // The directory entry gives the byte where this frame's record starts. The span runs from
        // there to the end of the file, so the parser has to find the record's end itself.
        const auto offset = recording.directoryEntryAtIndex(i)->metaOffsetBytes;
        ASSERT_TRUE(parseFrameMetaRecord(std::span(meta).subspan(offset), record));
        // Each condition adds 0 or 1, so these are counts of frames, not of rectangles. A frame
        // with both moved and changed rectangles counts in both.
        moved += !record.movedRects.empty();
        changed += !record.isKeyFrame() && !record.changedRects.empty();
        stops += record.isStopFrame();
    }
    EXPECT_GT(moved, 0);
    EXPECT_GT(changed, 0);
    EXPECT_GE(stops, 1);
}

TEST(RoundTrip, EveryFrameAndTimeDecodesToTheSourcePicture) {
    WrittenRecording& w = written();
    ASSERT_TRUE(w.result) << w.result.error();
    auto recording = std::make_shared<VistrelRecording>(w.path);
    ASSERT_TRUE(recording->open());
    auto decoder = recording->makeDecompressionInfo();
    ASSERT_TRUE(decoder) << decoder.error();
    DecompressionInfo& info = **decoder;
    const std::size_t width = w.settings.screen.width, height = w.settings.screen.height;
    const std::uint64_t n = recording->numberOfFrames();
    // The two limits work together: a single value may be off by up to 120, but the mean holds the
    // picture as a whole within 2.5.
    auto check = [&](std::uint64_t frame) {
        EXPECT_TRUE(info.decompressFrame(frame)) << info.lastError();
        const auto d = test::compareBGR(info.frameBytes().data(), w.pictures[frame].data(), width, height);
        EXPECT_LE(d.mean, 2.5) << "frame " << frame;
        EXPECT_LE(d.maximum, 120) << "frame " << frame;
    };
    for (std::uint64_t i = 0; i < n; ++i)
        check(i);
    // The test reads i before the decrement, so the body sees n - 1 down to 0 without the unsigned
    // index wrapping. Going backwards, nothing left over from a later frame may show in the
    // picture.
    for (std::uint64_t i = n; i-- > 0;)
        check(i);
    std::mt19937 random(3);
    for (int i = 0; i < 20; ++i) {
        const std::uint64_t frame = random() % n;
        check(frame);
        // The second call asks for the frame that is already current; applying its moves again
        // would shift the picture.
        check(frame);
    }
    // Times: each frame's own time and a moment later map back to it.
    for (std::uint64_t i = 0; i < n; ++i) {
        // Frame times count 600 units to the second, so 60 becomes 0.1 s.
        const double t = double(recording->timeOfFrame(i)) / 600.0;
        EXPECT_EQ(recording->indexOfTime(t), std::int64_t(i));
        if (i + 1 < n) {
            const double next = double(recording->timeOfFrame(i + 1)) / 600.0;
            // Halfway between frames at 0.1 s and 0.2 s, 0.15 s must still give the earlier one.
            // The last frame has no successor and is left out.
            EXPECT_EQ(recording->indexOfTime((t + next) / 2), std::int64_t(i));
        }
    }
    info.release();
}

TEST(RoundTrip, DurationAndThumbnailsMatchTheWriter) {
    WrittenRecording& w = written();
    ASSERT_TRUE(w.result) << w.result.error();
    VistrelRecording recording(w.path);
    ASSERT_TRUE(recording.open());
    EXPECT_DOUBLE_EQ(recording.duration(), w.result->durationSeconds);
    EXPECT_EQ(recording.numberOfThumbnails(), w.result->thumbnails);
    const std::uint64_t factor = thumbnailFactor(w.settings.screen.width, w.settings.screen.height);
    const Size size = recording.thumbSize();
    // The division is done in integers before the conversion, so a remainder is dropped: 320 with
    // a factor of 3 would give 106.
    ASSERT_EQ(size.width, double(w.settings.screen.width / factor));
    // Each thumbnail samples the picture of the frame it was made from.
    const std::size_t width = w.settings.screen.width;
    for (std::uint64_t frame = 0; frame + 1 < recording.numberOfFrames(); frame += 5) {
        const double t = double(frame) / w.settings.framesPerSecond;
        if (recording.indexOfTimeInThumbnails(t) < 0) continue;
        const auto bytes = recording.thumbnailDataAtTime(t);
        ASSERT_FALSE(bytes.empty());
        // The thumbnail found for t may have been made from an earlier frame, so its own time is
        // read from its record. Records are 16 bytes each, which puts index 2 at byte 32.
        const double thumbTime = [&] {
            std::vector<std::uint8_t> meta;
            DirectoryPackageStorage(w.path).readWholeFile("thumbmeta", meta);
            return parseThumbnailRecord(std::span(meta).subspan(recording.indexOfTimeInThumbnails(t) * 16))
                .value()
                .timeSeconds;
        }();
        // Rounds rather than truncates: a product that lands at 6.9999 must pick picture 7, not 6.
        const auto& picture = w.pictures[std::size_t(std::llround(thumbTime * w.settings.framesPerSecond))];
        for (std::size_t y = 0; y < std::size_t(size.height); ++y)
            for (std::size_t x = 0; x < std::size_t(size.width); ++x) {
                const std::uint8_t* thumb = bytes.data() + (y * std::size_t(size.width) + x) * 4;
                // Thumbnail pixel (x, y) is the single source pixel at (x * factor, y * factor),
                // not an average. With a factor of 4, pixel (2, 1) comes from (8, 4), at byte (4 *
                // 320 + 8) * 4 = 5152.
                const std::uint8_t* source = picture.data() + ((y * factor) * width + x * factor) * 4;
                ASSERT_EQ(std::memcmp(thumb, source, 3), 0) << x << "," << y;
                ASSERT_EQ(thumb[3], 255);
            }
    }
    EXPECT_EQ(recording.posterImages().size(), 3u);
}

} // namespace
} // namespace vtl
