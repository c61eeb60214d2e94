/*
 * Records synthetic screen frames through VTL3RecordEndcodeQueue into a temporary package folder,
 * then loads the package back and checks its offsets, counts, sizes and decoded pictures. The
 * usual order is prepareForRecording, then the frames, then a stop frame, then finalizeRecord, and
 * only after that is the package loaded. PackageTest supplies the folder, the memory pool and
 * makeFrames, which keeps a snapshot of each source picture so that checkPackage can compare it
 * with the rebuilt one. The tests for full disks give the queue a sink factory that wraps its
 * files in FullingSink, whose appends draw on one shared DiskBudget.
 */
#include "TestPackage.h"
#include "recorder/FileByteSink.h"
#include "recorder/VTL3RecordEndcodeQueue.h"
#include "recorder/VTLRecorderKeyFrame.h"
#include "recorder/VTLRecorderMoveChangeBlockFrame.h"
#include "recorder/VTLRecorderStopFrame.h"
#include "recorder/VTLRecorderThumbnailFrame.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "recorder/synthetic/SyntheticScreenSource.h"
#include "support/PollUntil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace vtl {
namespace {

using testing::Bytes;
using testing::TestPackage;

// Owns what the tests share. The queues and frames are locals of the test bodies and are destroyed
// before the fixture, so the pool they borrow blocks from outlives them.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id together keep tests that run in parallel processes out
        // of each other's folders.
        folder = std::filesystem::temp_directory_path() /
                 (std::string("vistrel-") + info->name() + "-" + std::to_string(::getpid()));
        // A crashed run whose process id has since been reused could have left this folder behind,
        // and its files would mix with the new package.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        package = (folder / "take.vistrelRecord").string();
        // The package folder exists before prepareForRecording is called. It has to be made after
        // its parent, because create_directory makes only the last level of a path.
        std::filesystem::create_directory(package);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Three encode threads let frames finish out of order, so the ordering checks mean something.
    // The queue gets the same pool that makeFrames copies into, which lets a test count blocks
    // over the whole path.
    EncodeQueueSettings settings(std::uint32_t width, std::uint32_t height, std::uint32_t fps) {
        EncodeQueueSettings s;
        s.frameRate = fps;
        s.areaWidthPixels = width;
        s.areaHeightPixels = height;
        s.encodeThreads = 3;
        s.pool = &pool;
        return s;
    }

    // A failed load is recorded without ending the test, since a fatal assertion cannot be used in
    // a function that returns a value. The caller's own checks then run on whatever was loaded.
    TestPackage load() {
        TestPackage p;
        std::string error;
        EXPECT_TRUE(p.load(package, error)) << error;
        return p;
    }

    // Frames made as the grabber makes them, copied at once, with a snapshot of each source picture.
    // 160 x 120 with a moving rectangle: frames of a few kilobytes.
    static SyntheticScreenSettings movingRectScreen() {
        SyntheticScreenSettings screen;
        screen.width = 160;
        screen.height = 120;
        screen.movingRectSize = 30;
        return screen;
    }

    // Parallel vectors: index i is the same frame in all three. The tests move the frames into the
    // queue, while the pictures and decisions stay behind for the checks afterwards.
    struct Made {
        std::vector<std::unique_ptr<VTL3RecorderFrame>> frames;
        std::vector<Bytes> pictures;
        std::vector<KeyFrameDecision> decisions;
    };
    // Calls nextFrame count times and turns each update into a key frame or a moved and changed
    // block frame, as surfaceRequiresKeyframe decides from the changed rectangles, the index and
    // the frame rate. Frame i gets the time i / fps, so at 10 fps frame 7 lies at 0.7 s. The
    // source must have the same width and height as the arguments, because the snapshot size is
    // computed from them.
    Made makeFrames(SyntheticScreenSource& source, std::uint32_t width, std::uint32_t height,
                    std::uint32_t fps, int count, int qualityNumber) {
        Made made;
        const Rect area(0, 0, width, height);
        for (int i = 0; i < count; ++i) {
            SyntheticUpdate update = source.nextFrame();
            const double t = double(i) / fps;
            const KeyFrameDecision decision =
                VTLRecorderKeyFrame::surfaceRequiresKeyframe(width, height, update.changedRects, i, fps);
            std::unique_ptr<VTL3RecorderFrame> frame;
            if (decision != KeyFrameDecision::NotNeeded)
                frame = std::make_unique<VTLRecorderKeyFrame>(update.surface, area, t, i);
            else
                frame = std::make_unique<VTLRecorderMoveChangeBlockFrame>(
                    update.surface, area, t, i, update.movedRects, update.movedDeltaX, update.movedDeltaY,
                    update.changedRects);
            // The quality is set before processSurface, and the number is cast without a range
            // check, so callers must pass a valid RecordQuality value.
            frame->setRecordQuality(static_cast<RecordQuality>(qualityNumber));
            EXPECT_TRUE(frame->processSurface(pool));
            made.frames.push_back(std::move(frame));
            // Four bytes per pixel with no padding between rows: a 320 x 257 picture gives 328960
            // bytes. Copying here keeps the snapshot independent of what later nextFrame calls do
            // to the surface.
            made.pictures.emplace_back(update.surface->pixels(),
                                       update.surface->pixels() + std::size_t{width} * height * 4);
            made.decisions.push_back(decision);
        }
        return made;
    }

    VTLMallocPool pool;
    std::filesystem::path folder;
    std::string package;
};

// Checks the structure every finished package must have and rebuilds every picture.
void checkPackage(const TestPackage& p, std::size_t expectedEntries,
                  const std::vector<Bytes>* pictures = nullptr) {
    ASSERT_EQ(p.header.numberFrameEntries, expectedEntries);
    ASSERT_EQ(p.entries.size(), expectedEntries);
    ASSERT_EQ(p.directory.size(), expectedEntries * directoryEntrySizeBytes);
    // Records start right behind the header in the meta stream, whereas the data stream has no
    // header and starts at 0.
    std::uint64_t metaOffset = headerSizeBytes;
    std::uint64_t dataOffset = 0;
    std::uint64_t framesSinceKey = 0;
    // Lives outside the loop because a frame that is not a key frame only changes parts of the
    // previous picture. applyFrame must therefore run on every index in order, starting at 0.
    Bytes picture;
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
        const DirectoryEntry& entry = p.entries[i];
        FrameMetaRecord record;
        std::string error;
        ASSERT_TRUE(p.record(i, record, error)) << i << ": " << error;
        EXPECT_EQ(entry.frameIndex, i);
        EXPECT_EQ(record.frameIndex, i);
        EXPECT_EQ(record.time, entry.time);
        EXPECT_EQ(entry.metaOffsetBytes, metaOffset) << i;
        EXPECT_EQ(entry.dataOffsetBytes, dataOffset) << i;
        EXPECT_EQ(entry.isKeyFrame, record.isKeyFrame());
        // Sums the JPEG sizes the record lists, to be compared with the data size it states. Moved
        // rectangles add nothing, since they carry only a position and an offset.
        std::uint64_t streams = 0;
        if (record.isKeyFrame()) {
            // Reset before the increment below, so the frame right after a key frame expects 1.
            // With a key frame at 20, frames 21 to 24 expect 1 to 4 and a stop record at 25
            // expects 5. Without a key frame the count starts at 0.
            framesSinceKey = 0;
            EXPECT_EQ(record.stripes.size(), stripeCount(p.header.displaySizeVertical));
            for (std::size_t s = 0; s < record.stripes.size(); ++s) {
                EXPECT_EQ(record.stripes[s].stripeIndex, s);
                EXPECT_EQ(record.stripes[s].heightRows, stripeHeightRows(p.header.displaySizeVertical, s));
                streams += record.stripes[s].jpegSizeBytes;
            }
        } else {
            EXPECT_EQ(record.framesSinceKeyFrame, framesSinceKey) << i;
            for (const ChangedRectRecord& changed : record.changedRects)
                streams += changed.jpegSizeBytes;
        }
        ++framesSinceKey;
        EXPECT_EQ(record.dataSizeBytes, streams) << i;
        metaOffset += frameMetaRecordSize(record);
        dataOffset += record.dataSizeBytes;
        // The stop record has no source picture. With 26 entries and 25 pictures, the last entry
        // is left out of the comparison.
        if (pictures && i < pictures->size()) {
            ASSERT_TRUE(p.applyFrame(i, picture, error)) << i << ": " << error;
            const auto difference =
                testing::comparePictures(picture.data(), (*pictures)[i].data(), (*pictures)[i].size() / 4,
                                         p.header.displaySizeHorizontal);
            // JPEG error on dense one-pixel text at qualities 75 to 95, chroma sampled 2 x 2.
            EXPECT_LE(difference.meanAbsolute, 8.0) << "frame " << i;
            // The mean over the whole picture would hide one badly wrong spot, such as a rectangle
            // put back in the wrong place. The worst tile catches that.
            EXPECT_LE(difference.worstTileMean, 20.0) << "frame " << i;
            EXPECT_LE(difference.maximum, 128) << "frame " << i;
        }
    }
    // The running offsets now stand at the end of the last record and its data. Equality proves
    // that no torn or abandoned bytes follow them.
    EXPECT_EQ(p.meta.size(), metaOffset);
    EXPECT_EQ(p.data.size(), dataOffset);
}

TEST_F(PackageTest, FramesArrivingOutOfOrderAreWrittenInOrderAndRebuildTheSourcePictures) {
    // Height 257: key frames have a 256-row and a 1-row stripe. Moved blocks from a scrolling area.
    const std::uint32_t width = 320, height = 257, fps = 10;
    SyntheticScreenSettings screen;
    screen.width = width;
    screen.height = height;
    screen.movedBlocks = true;
    screen.movingRectSize = 40;
    screen.changingRectWidth = 60;
    screen.changingRectHeight = 12;
    SyntheticScreenSource source(screen);
    Made made = makeFrames(source, width, height, fps, 25, 2);

    VTL3RecordEndcodeQueue queue(settings(width, height, fps));
    std::string error;
    ASSERT_TRUE(queue.prepareForRecording(package));
    std::vector<double> pressures;
    queue.setPressureHandler([&](double pressure) { pressures.push_back(pressure); });
    // Hand the frames in from three threads in a shuffled order.
    std::vector<std::unique_ptr<VTL3RecorderFrame>> frames = std::move(made.frames);
    // The fixed seed gives the same shuffled order on each run with the same library, so a failure
    // can be repeated.
    std::shuffle(frames.begin(), frames.end(), std::mt19937(3));
    std::vector<std::thread> threads;
    std::atomic<std::size_t> next{0};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            // Each increment of the atomic counter hands one index to one thread, so no frame is
            // moved twice. The vector keeps its size while the threads run, which makes access to
            // different elements independent.
            for (std::size_t i; (i = next++) < frames.size();)
                queue.addRecorderFrame(std::move(frames[i]));
        });
    for (std::thread& thread : threads)
        thread.join();
    // Handed in after the joins, when all 25 frames are already in the queue. Index 25 places it
    // behind frames 0 to 24.
    queue.addRecorderFrame(std::make_unique<VTLRecorderStopFrame>(2.5, 25));
    error = queue.finalizeRecord().error();
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_DOUBLE_EQ(queue.duration(), 2.5);
    EXPECT_EQ(queue.size().width, 320);
    // 26 frames were handed in but 25 pressure values are expected: one for each picture, none for
    // the stop frame.
    EXPECT_EQ(pressures.size(), 25u);
    // Each frame's cost has to be taken off again once it is written. The tolerance allows for
    // rounding left by adding and subtracting doubles in varying order.
    EXPECT_NEAR(queue.totalQueueCost(), 0.0, 1e-9);

    const TestPackage p = load();
    checkPackage(p, 26, &made.pictures);
    EXPECT_EQ(p.header.keyFrameRate, 10u);
    EXPECT_EQ(p.header.thumbWidth, 106u); // factor min(4, 3) = 3
    EXPECT_EQ(p.header.thumbHeight, 85u);
    for (std::size_t i = 0; i < 25; ++i) {
        EXPECT_EQ(p.entries[i].isKeyFrame, made.decisions[i] != KeyFrameDecision::NotNeeded) << i;
        // Stored times count 600 units per second, so at 10 fps one frame lasts 60 units: frame 7
        // at 0.7 s is stored as 420.
        EXPECT_EQ(p.entries[i].time, i * 60) << i;
    }
    FrameMetaRecord record;
    ASSERT_TRUE(p.record(0, record, error));
    EXPECT_EQ(record.jpegQuality, 95u); // record quality 2 on a calm start: 75 + 20
    ASSERT_TRUE(p.record(1, record, error));
    ASSERT_EQ(record.movedRects.size(), 1u);
    EXPECT_EQ(record.movedRects[0].deltaY, 8);
    // The stop frame: no data, its data offset at the end of "vtldata", frames since the key frame at 20.
    ASSERT_TRUE(p.record(25, record, error));
    EXPECT_TRUE(record.isStopFrame());
    EXPECT_EQ(record.dataSizeBytes, 0u);
    EXPECT_EQ(record.framesSinceKeyFrame, 5u);
    EXPECT_EQ(p.entries[25].dataOffsetBytes, p.data.size());
    EXPECT_EQ(p.entries[25].time, 1500u);
}

TEST_F(PackageTest, HeaderAndStripesForTypicalHeights) {
    struct Case {
        std::uint32_t width, height;
        std::vector<std::uint64_t> stripeRows;
    };
    // The heights cover an exact multiple of 256, one row more than that, and an ordinary
    // remainder: 1080 = 4 x 256 + 56 gives five stripes.
    const Case cases[] = {{200, 256, {256}}, {90, 257, {256, 1}}, {1920, 1080, {256, 256, 256, 256, 56}}};
    for (const Case& c : cases) {
        std::filesystem::remove_all(package);
        std::filesystem::create_directory(package);
        SyntheticScreenSettings screen;
        screen.width = c.width;
        screen.height = c.height;
        SyntheticScreenSource source(screen);
        Made made = makeFrames(source, c.width, c.height, 30, 2, 1);
        VTL3RecordEndcodeQueue queue(settings(c.width, c.height, 30));
        std::string error;
        ASSERT_TRUE(queue.prepareForRecording(package));
        for (auto& frame : made.frames)
            queue.addRecorderFrame(std::move(frame));
        queue.addRecorderFrame(std::make_unique<VTLRecorderStopFrame>(0.1, 2));
        error = queue.finalizeRecord().error();
        ASSERT_TRUE(error.empty()) << error;
        const TestPackage p = load();
        checkPackage(p, 3, &made.pictures);
        FrameMetaRecord key;
        ASSERT_TRUE(p.record(0, key, error));
        std::vector<std::uint64_t> rows;
        for (const StripeRecord& stripe : key.stripes)
            rows.push_back(stripe.heightRows);
        EXPECT_EQ(rows, c.stripeRows) << c.height;
        EXPECT_EQ(key.jpegQuality, 115u); // record quality 1, calm: stored uncapped
        // Byte-exact header of the finished package.
        const auto expected = serializeHeader(makeRecordingHeader(c.width, c.height, 30, 1.0f));
        Bytes header(p.meta.begin(), p.meta.begin() + 128);
        Bytes expectedBytes(expected.begin(), expected.end());
        expectedBytes[8] = 3; // numberFrameEntries after the rewrite
        expectedBytes[9] = expectedBytes[10] = expectedBytes[11] = 0;
        EXPECT_EQ(header, expectedBytes);
    }
}

TEST_F(PackageTest, RecordingsStoppedBeforeTheirFirstKeyFrameStillGetTheRealCount) {
    {
        VTL3RecordEndcodeQueue queue(settings(64, 64, 30));
        std::string error;
        ASSERT_TRUE(queue.prepareForRecording(package));
        // The stop frame is the only frame and has index 0, so there is no earlier key frame to
        // start the output. The package must still hold the header and one record, 128 + 56 = 184
        // bytes of metadata.
        queue.addRecorderFrame(std::make_unique<VTLRecorderStopFrame>(0.0, 0));
        error = queue.finalizeRecord().error();
        ASSERT_TRUE(error.empty()) << error;
        const TestPackage p = load();
        checkPackage(p, 1);
        EXPECT_EQ(p.meta.size(), 128u + 56u); // the stop record follows the header
        EXPECT_EQ(p.entries[0].metaOffsetBytes, 128u);
        EXPECT_DOUBLE_EQ(queue.duration(), 0.0);
    }
    {
        VTL3RecordEndcodeQueue queue(settings(64, 64, 30));
        std::string error;
        // The folder still holds the files of the recording above. They have to be replaced and
        // not appended to, because the metadata is expected to shrink from 184 bytes to the bare
        // header of 128.
        ASSERT_TRUE(queue.prepareForRecording(package));
        // Finalized with no frame at all, not even a stop frame: that is no error and leaves a
        // valid package with zero entries.
        error = queue.finalizeRecord().error();
        ASSERT_TRUE(error.empty()) << error;
        const TestPackage p = load();
        checkPackage(p, 0);
        EXPECT_EQ(p.meta.size(), 128u);
        EXPECT_EQ(p.header.displaySizeHorizontal, 64u);
    }
}

TEST_F(PackageTest, AFrameWithOnlyMovedBlocksWritesNoData) {
    auto surface = std::make_shared<MemorySurface>(64, 64);
    VTL3RecordEndcodeQueue queue(settings(64, 64, 30));
    std::string error;
    ASSERT_TRUE(queue.prepareForRecording(package));
    auto key = std::make_unique<VTLRecorderKeyFrame>(surface, Rect(0, 0, 64, 64), 0, 0);
    ASSERT_TRUE(key->processSurface(pool));
    const std::vector<Rect> moved = {{0, 0, 64, 60}};
    auto block = std::make_unique<VTLRecorderMoveChangeBlockFrame>(surface, Rect(0, 0, 64, 64), 1.0 / 30, 1,
                                                                   moved, -0.7, 4.9, std::vector<Rect>{});
    ASSERT_TRUE(block->processSurface(pool));
    // Frame 1 is handed in before frame 0, so the queue has to hold it back until the key frame
    // has arrived.
    queue.addRecorderFrame(std::move(block));
    queue.addRecorderFrame(std::move(key));
    queue.addRecorderFrame(std::make_unique<VTLRecorderStopFrame>(2.0 / 30, 2));
    error = queue.finalizeRecord().error();
    ASSERT_TRUE(error.empty()) << error;
    const TestPackage p = load();
    checkPackage(p, 3);
    FrameMetaRecord record;
    ASSERT_TRUE(p.record(1, record, error));
    EXPECT_EQ(record.dataSizeBytes, 0u);
    EXPECT_EQ(record.framesSinceKeyFrame, 1u);
    ASSERT_EQ(record.movedRects.size(), 1u);
    EXPECT_EQ(record.movedRects[0], (MovedRectRecord{0, 0, 64, 60, 0, 4})); // offsets truncated toward zero
    EXPECT_EQ(p.entries[1].time, 20u);
    // Equal offsets show that frame 1 took no bytes: the stop record's data position did not move
    // past it. The time above is 1/30 s x 600 = 20 units.
    EXPECT_EQ(p.entries[1].dataOffsetBytes, p.entries[2].dataOffsetBytes);
}

TEST_F(PackageTest, PressureFromPendingCostAndFramesWithoutTheirPixels) {
    struct Case {
        double cost, pressure;
    };
    // Up to a cost of 20 the pressure stays at 0. It reaches 1 at a cost of 40 and goes on rising
    // beyond that, so it is not limited to the range 0 to 1.
    const Case cases[] = {{0, 0}, {20, 0}, {20.5, 0.1225}, {40, 1}, {77, 4.98778}};
    for (const Case& c : cases)
        EXPECT_NEAR(VTL3RecordEndcodeQueue::pressureForCost(c.cost), c.pressure, 1e-4) << c.cost;

    // A frame whose copy failed (no memory) stops the recording instead of writing garbage.
    auto surface = std::make_shared<MemorySurface>(32, 32);
    VTL3RecordEndcodeQueue queue(settings(32, 32, 30));
    std::string error;
    ASSERT_TRUE(queue.prepareForRecording(package));
    auto key = std::make_unique<VTLRecorderKeyFrame>(surface, Rect(0, 0, 32, 32), 0, 0);
    ASSERT_TRUE(key->processSurface(pool));
    queue.addRecorderFrame(std::move(key));
    queue.addRecorderFrame(
        std::make_unique<VTLRecorderKeyFrame>(surface, Rect(0, 0, 32, 32), 0.1, 1)); // not copied
    // Handed in with index 2 but expected as entry 1: frame 1 never became a record, and
    // checkPackage requires each stored frameIndex to match its position. The stop record closes
    // that gap.
    queue.addRecorderFrame(std::make_unique<VTLRecorderStopFrame>(0.2, 2));
    error = queue.finalizeRecord().error();
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find("out of memory"), std::string::npos) << error;
    checkPackage(load(), 2); // the frame before it and the stop record

    // A picture of another size than the recorded area stops the recording too.
    VTL3RecordEndcodeQueue other(settings(32, 32, 30));
    ASSERT_TRUE(other.prepareForRecording(package));
    // The surface has 40 rows while the area and the queue's settings say 32. The copy itself
    // succeeds, so the mismatch has to be noticed by the queue when it handles the frame.
    auto wrongSize = std::make_unique<VTLRecorderKeyFrame>(std::make_shared<MemorySurface>(32, 40),
                                                           Rect(0, 0, 32, 32), 0, 0);
    ASSERT_TRUE(wrongSize->processSurface(pool));
    other.addRecorderFrame(std::move(wrongSize));
    error = other.finalizeRecord().error();
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find("size"), std::string::npos) << error;
    // The very first frame failed and no stop frame was handed in before finalizing, so the
    // package is valid but has no entries. The files of the recording before it in the same folder
    // are gone.
    checkPackage(load(), 0);
    other.addRecorderFrame(std::make_unique<VTLRecorderStopFrame>(1.0, 1)); // after the end: dropped
}

// Files that share a byte budget, like a disk that fills up; appends past it write what fits
// and then fail.
struct DiskBudget {
    // May fall below zero, and nothing in the sinks raises it again, so a budget that ran out once
    // refuses every later append with at least one byte.
    std::atomic<std::int64_t> remaining;
};

class FullingSink final : public ByteSink {
public:
    FullingSink(std::unique_ptr<ByteSink> inner, std::shared_ptr<DiskBudget> budget)
        : inner_(std::move(inner))
        , budget_(std::move(budget)) {}
    Status append(const std::uint8_t* data, std::size_t size) override {
        // Takes the full size off in one atomic step, even when the append then fails, so sinks
        // sharing the budget cannot spend the same bytes twice. With 100 left, an append of 150
        // writes 100 bytes, fails and leaves -50; the next one then writes nothing.
        const std::int64_t before = budget_->remaining.fetch_sub(std::int64_t(size));
        if (before >= std::int64_t(size)) return inner_->append(data, size);
        if (before > 0) (void)inner_->append(data, std::size_t(before)); // a torn write
        return fail("Writing failed: No space left on device.");
    }
    // Overwriting bytes that are already in the file needs no new space, so this is not charged.
    // The entry count in the header can still be rewritten when the budget is used up.
    Status writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
        return inner_->writeAt(offset, data, size);
    }
    // Cutting a file back works on a full disk too, which the queue needs for removing torn
    // writes. The bytes freed are not returned to the budget.
    Status truncate(std::uint64_t size) override { return inner_->truncate(size); }
    Status close() override { return inner_->close(); }

private:
    std::unique_ptr<ByteSink> inner_;
    std::shared_ptr<DiskBudget> budget_;
};

// Package files that draw on the budget: all of them, or only the one named.
ByteSinkFactory budgetedSinks(std::shared_ptr<DiskBudget> budget, const char* onlyFile) {
    return [budget, onlyFile](const std::string& path) -> Result<std::unique_ptr<ByteSink>> {
        auto inner = FileByteSink::create(path);
        if (!inner) return inner;
        // Compares the last part of the path only, so the other files of the package are written
        // without a limit.
        if (onlyFile && std::filesystem::path(path).filename() != onlyFile) return inner;
        return std::unique_ptr<ByteSink>(std::make_unique<FullingSink>(std::move(inner).value(), budget));
    };
}

TEST_F(PackageTest, AFullDiskEndsTheRecordingWithAnErrorAndAReadablePackage) {
    // The budget is the disk's, or one file's alone: a frame whose bytes reached some files
    // before another one failed must leave none of them behind.
    struct Case {
        std::int64_t budgetBytes;
        const char* onlyFile; // nullptr: every file shares the budget
    };
    for (const Case& c : {Case{40000, nullptr}, Case{120000, nullptr}, Case{100, nullptr},
                          Case{1000, "vtlmeta"}, Case{200, "vtldirectory"}}) {
        const std::int64_t budgetBytes = c.budgetBytes;
        SCOPED_TRACE(std::to_string(budgetBytes) + (c.onlyFile ? std::string(" ") + c.onlyFile : ""));
        std::filesystem::remove_all(package);
        std::filesystem::create_directory(package);
        auto budget = std::make_shared<DiskBudget>();
        budget->remaining = budgetBytes;
        EncodeQueueSettings s = settings(160, 120, 10);
        s.sinkFactory = budgetedSinks(budget, c.onlyFile);
        SyntheticScreenSource source(movingRectScreen());
        Made made = makeFrames(source, 160, 120, 10, 30, 2);

        VTL3RecordEndcodeQueue queue(s);
        std::string error;
        // Preparing succeeds even with the budget of 100 bytes, where the 128-byte header cannot
        // fit. That failure has to reach the error handler, which is set after this call.
        ASSERT_TRUE(queue.prepareForRecording(package));
        std::vector<std::string> reported;
        queue.setErrorHandler([&](const std::string& message) { reported.push_back(message); });
        for (auto& frame : made.frames)
            queue.addRecorderFrame(std::move(frame));
        queue.addRecorderFrame(std::make_unique<VTLRecorderStopFrame>(3.0, 30));
        Status finalized = queue.finalizeRecord();
        EXPECT_FALSE(finalized) << budgetBytes;
        EXPECT_NE(finalized.error().find("No space"), std::string::npos) << finalized.error();
        // Many frames are handed in after the failure, yet the handler must hear of it exactly
        // once.
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_TRUE(queue.failed());

        // Read after finalizeRecord, when no encoder changes it any more. It counts the records
        // that were written completely.
        const std::size_t complete = queue.overallFrameCounter();
        if (budgetBytes < 128) {
            // Not even the header fitted: nothing claims to be there.
            EXPECT_EQ(complete, 0u);
            // The 100 bytes of the header that did fit were written as a torn append, so an empty
            // file shows they were cut off again.
            EXPECT_EQ(std::filesystem::file_size(package + "/vtlmeta"), 0u);
            EXPECT_EQ(std::filesystem::file_size(package + "/vtldirectory"), 0u);
            continue;
        }
        // Everything up to the last complete frame is there and decodes.
        const TestPackage p = load();
        // Thirty pictures and the stop record would make 31 entries. Fewer means the budget really
        // cut the recording short.
        EXPECT_LT(complete, 31u);
        if (budgetBytes > 1000) {
            EXPECT_GE(complete, 1u);
        }
        // The pictures can be passed as they are: the file that ran out has a negative budget and
        // is needed for a stop record too, so each entry here is a picture.
        checkPackage(p, complete, &made.pictures);
    }
}

// Readers expect the stop record at the end of the stream: after a cut it is written where the
// files it needs still have room, and otherwise the stream ends with the last complete frame.
TEST_F(PackageTest, AWriteFailureStillEndsTheStreamWithAStopRecordWhereThereIsRoom) {
    struct Case {
        const char* onlyFile; // nullptr: every file shares the budget
        bool stopFits;
    };
    // With a limit on one data file alone, the stop record still fits, as it needs only metadata
    // and a directory entry. With a shared budget, the append that failed left it negative, so
    // those files have no room either.
    for (const Case& c : {Case{"vtldata", true}, Case{"thumbdata", true}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.onlyFile ? c.onlyFile : "shared");
        std::filesystem::remove_all(package);
        std::filesystem::create_directory(package);
        auto budget = std::make_shared<DiskBudget>();
        budget->remaining = 40000;
        EncodeQueueSettings s = settings(160, 120, 10);
        s.sinkFactory = budgetedSinks(budget, c.onlyFile);
        SyntheticScreenSource source(movingRectScreen());
        Made made = makeFrames(source, 160, 120, 10, 30, 2);

        VTL3RecordEndcodeQueue queue(s);
        ASSERT_TRUE(queue.prepareForRecording(package));
        for (int i = 0; i < 30; ++i) {
            if (std::string(c.onlyFile ? c.onlyFile : "") == "thumbdata" && i == 3) {
                // The frames handed over so far are written before the failure comes (on a busy
                // machine the encoders may not have reached them yet).
                test::pollUntil([&] { return queue.overallFrameCounter() >= 3; });
                ASSERT_GE(queue.overallFrameCounter(), 3u);
                // A thumbnail larger than the budget fails the recording between frames.
                VTLRecorderThumbnailFrame thumbnail(source.nextFrame().surface, Rect(0, 0, 160, 120), 0.3, 0);
                ASSERT_TRUE(thumbnail.processSurface(pool));
                // Only "thumbdata" draws on this budget. The thumbnail's 160 x 120 x 4 = 76800
                // bytes exceed it, while the files the frames and the stop record go to stay
                // unlimited.
                budget->remaining = 100;
                EXPECT_FALSE(queue.encodeThumbnailFrame(thumbnail));
            }
            queue.addRecorderFrame(std::move(made.frames[std::size_t(i)]));
        }
        queue.addRecorderFrame(std::make_unique<VTLRecorderStopFrame>(3.0, 30));
        EXPECT_FALSE(queue.finalizeRecord()) << "a cut recording still reports its failure";

        const TestPackage p = load();
        const std::size_t entries = queue.overallFrameCounter();
        ASSERT_GE(entries, 1u);
        // Called without the pictures: after a cut the stop record takes the index of a picture
        // that was never written, and would be compared with that picture.
        checkPackage(p, entries);
        FrameMetaRecord last;
        std::string error;
        ASSERT_TRUE(p.record(entries - 1, last, error)) << error;
        EXPECT_EQ(last.isStopFrame(), c.stopFits);
        if (c.stopFits) {
            EXPECT_EQ(p.entries.back().time, 1800u) << "the stop record keeps the stop's time";
            EXPECT_EQ(p.entries.back().dataOffsetBytes, p.data.size());
        }
        // Every picture before the cut still rebuilds.
        const std::size_t pictures = c.stopFits ? entries - 1 : entries;
        Bytes picture;
        for (std::size_t i = 0; i < pictures; ++i) {
            ASSERT_TRUE(p.applyFrame(i, picture, error)) << i << ": " << error;
            EXPECT_LE(testing::comparePictures(picture.data(), made.pictures[i].data(), 160 * 120, 160)
                          .worstTileMean,
                      20.0)
                << i;
        }
    }
}

TEST_F(PackageTest, AThumbnailThatDoesNotFitLeavesNoRecordWithoutItsPixels) {
    auto budget = std::make_shared<DiskBudget>();
    const std::int64_t thumbnailBytes = 160 * 120 * 4; // thumbnail factor 1
    // Room for two and a half thumbnails: 192000 bytes. The third finds 38400 of the 76800 it
    // needs and is torn, and the fourth finds the budget already negative.
    budget->remaining = 2 * thumbnailBytes + thumbnailBytes / 2;
    EncodeQueueSettings s = settings(160, 120, 10);
    s.sinkFactory = budgetedSinks(budget, "thumbdata");
    SyntheticScreenSettings screen;
    screen.width = 160;
    screen.height = 120;
    SyntheticScreenSource source(screen);
    VTL3RecordEndcodeQueue queue(s);
    std::string error;
    ASSERT_TRUE(queue.prepareForRecording(package));
    std::vector<bool> written;
    for (int i = 0; i < 4; ++i) {
        VTLRecorderThumbnailFrame thumbnail(source.nextFrame().surface, Rect(0, 0, 160, 120), i * 0.5, i);
        ASSERT_TRUE(thumbnail.processSurface(pool));
        written.push_back(queue.encodeThumbnailFrame(thumbnail));
    }
    EXPECT_EQ(written, (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(queue.failed());
    error = queue.finalizeRecord().error();
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::filesystem::file_size(package + "/thumbmeta"), 2 * thumbnailRecordSizeBytes);
    // Exactly two thumbnails, 153600 bytes, so the torn half of the third was removed. The record
    // file has to match it, or a reader would find a record that points at missing pixels.
    EXPECT_EQ(std::filesystem::file_size(package + "/thumbdata"), std::uintmax_t(2 * thumbnailBytes));
}

TEST_F(PackageTest, SteadyRecordingObtainsNoNewPoolBlocks) {
    const std::uint32_t width = 320, height = 240, fps = 10;
    SyntheticScreenSettings screen;
    screen.width = width;
    screen.height = height;
    screen.movedBlocks = true;
    screen.movingRectSize = 40;
    SyntheticScreenSource source(screen);
    VTL3RecordEndcodeQueue queue(settings(width, height, fps));
    std::string error;
    ASSERT_TRUE(queue.prepareForRecording(package));
    const Rect area(0, 0, width, height);
    std::uint64_t allocationsAfterWarmUp = 0;
    double lastThumb = -10;
    for (int i = 0; i < 60; ++i) {
        if (i == 20) {
            // Twenty frames at 10 fps are two seconds, which lets the pool gather the block sizes
            // a recording needs. The count is taken once they are all written, so that no late
            // allocation of theirs is charged to the steady phase.
            ASSERT_TRUE(test::pollUntil([&] { return queue.overallFrameCounter() >= 20; }));
            allocationsAfterWarmUp = pool.systemAllocationCount();
        }
        SyntheticUpdate update = source.nextFrame();
        const double t = double(i) / fps;
        // At 10 fps this holds for every fifth frame: 0, 5 and so on up to 55, which makes 12
        // thumbnails. The gap since the last one stays at half a second, so the second condition
        // never decides.
        if (i % (fps / 2) == 0 || t - lastThumb > 1.0) {
            VTLRecorderThumbnailFrame thumbnail(update.surface, area, t, i);
            ASSERT_TRUE(thumbnail.processSurface(pool));
            ASSERT_TRUE(queue.encodeThumbnailFrame(thumbnail));
            lastThumb = t;
        }
        std::unique_ptr<VTL3RecorderFrame> frame;
        if (VTLRecorderKeyFrame::surfaceRequiresKeyframe(width, height, update.changedRects, i, fps) !=
            KeyFrameDecision::NotNeeded)
            frame = std::make_unique<VTLRecorderKeyFrame>(update.surface, area, t, i);
        else
            frame = std::make_unique<VTLRecorderMoveChangeBlockFrame>(
                update.surface, area, t, i, update.movedRects, update.movedDeltaX, update.movedDeltaY,
                update.changedRects);
        ASSERT_TRUE(frame->processSurface(pool));
        queue.addRecorderFrame(std::move(frame));
        // Like a capture at frame rate with an encoder that keeps up. Each frame (and its
        // thumbnail) is finished before the next, so the number of blocks in flight does not
        // depend on how loaded the machine is.
        ASSERT_TRUE(test::pollUntil(
            [&] { return queue.overallFrameCounter() >= std::uint32_t(i + 1) && pool.lentBlockCount() == 0; },
            30, std::chrono::microseconds(100)));
    }
    queue.addRecorderFrame(std::make_unique<VTLRecorderStopFrame>(6.0, 60));
    error = queue.finalizeRecord().error();
    ASSERT_TRUE(error.empty()) << error;
    // Frames 20 to 59 and the finalizing must have run entirely on blocks the pool already had.
    // The check below shows that they were all given back.
    EXPECT_EQ(pool.systemAllocationCount(), allocationsAfterWarmUp);
    EXPECT_EQ(pool.lentBlockCount(), 0u);

    const TestPackage p = load();
    checkPackage(p, 61);
    // Thumbnails: every half second, 16 bytes of record and 106 x 80 x 4 bytes of pixels each.
    EXPECT_EQ(p.thumbMeta.size(), 12u * 16u);
    EXPECT_EQ(p.thumbData.size(), 12u * 106u * 80u * 4u);
    // Skips two records of 16 bytes to reach the third, which has index 2 and was taken at frame
    // 10, at 1.0 s.
    const auto third = parseThumbnailRecord(std::span(p.thumbMeta).subspan(32));
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(third->thumbnailIndex, 2u);
    EXPECT_DOUBLE_EQ(third->timeSeconds, 1.0);
    // Stays 0 although 12 thumbnails were written, so readers have to take their number from the
    // size of the thumbnail records.
    EXPECT_EQ(p.header.numberThumbs, 0u);
}

TEST_F(PackageTest, SyntheticRecordingDriverWritesACompletePackage) {
    SyntheticRecordingSettings s;
    s.screen.width = 200;
    s.screen.height = 150;
    s.screen.movedBlocks = true;
    s.framesPerSecond = 12;
    s.seconds = 1.5;
    s.encodeThreads = 2;
    const auto result = writeSyntheticRecording(package, s);
    ASSERT_TRUE(result) << result.error();
    // 12 frames per second for 1.5 s are 18 pictures, and the stop record makes 19.
    EXPECT_EQ(result->framesWritten, 19u);
    EXPECT_EQ(result->keyFrames, 2u);
    EXPECT_DOUBLE_EQ(result->durationSeconds, 1.5);
    checkPackage(load(), 19);

    // A folder whose parent is missing is refused, not created with its parents.
    const auto refused = writeSyntheticRecording((folder / "missing" / "x.vistrelRecord").string(), s);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

} // namespace
} // namespace vtl
