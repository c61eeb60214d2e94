/*
 * Tests the recording reader against packages built in memory, whole, cut short, patched or
 * wrapped in storages that misstate sizes or count reads, and against package folders on disk.
 * Most cases build the same 13-entry recording, damage its files by name and byte offset, and only
 * then ask for its storage. A small decoder helper opens that storage, and the decoded frames are
 * compared with the pictures the package builder kept. The offsets used for patching follow the
 * serialized layout of the header, the directory entries and the frame records, so a change of
 * that layout has to be carried into these numbers.
 */
#include "tracks/reader/VistrelRecording.h"

#include "TestPackage.h"
#include "recorder/format/LittleEndian.h"
#include "tracks/reader/DirectoryPackageStorage.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sys/stat.h>

namespace vtl {
namespace {

using test::Picture;
using test::TestPackage;

constexpr std::size_t areaWidth = 40;
constexpr std::size_t areaHeight = 300; // two stripes: 256 rows and 44
// With 600 ticks to the second, 20 ticks make a frame last 1/30 s.
constexpr std::uint64_t ticksPerFrame = 20;

// Frame i's picture: the previous one with a block moved and some rectangles repainted.
Picture nextPicture(const Picture& previous, int seed, bool move, std::vector<test::ChangedBlock>& changed,
                    std::vector<MovedRectRecord>& moved) {
    Picture next = previous;
    if (move) {
        // The block at (4, 40) now shows what was 3 rows lower and 2 columns to the right.
        moved = {{4, 40, 20, 30, 2, 3}};
        // The source corner is the target corner plus the record's deltas: 4 + 2 = 6 and 40 + 3 =
        // 43. Reading from the previous picture matters because source and target overlap, and a
        // copy within one picture would pick up rows already overwritten.
        test::copyBlock(previous, 6, 43, next, 4, 40, 20, 30);
    }
    const Picture fresh = test::smoothPicture(areaWidth, areaHeight, seed);
    // The first rectangle wanders with the seed: seed 7 gives 7 % 5 = 2, so it covers rows 116 to
    // 139. The second covers rows 264 to 299, which lie wholly in the second stripe, so both
    // stripes change in each block frame.
    changed = {{8, 100 + std::size_t(seed % 5) * 8, 16, 24}, {0, 264, 40, 36}};
    for (const auto& c : changed)
        test::copyBlock(fresh, c.x, c.y, next, c.x, c.y, c.w, c.h);
    return next;
}

// Key frames at 0, 5 and 10 (key-frame rate 5), block frames between them (some with moves),
// a stop frame last, and thumbnails along the way.
TestPackage makeKeyedRecording() {
    TestPackage package(areaWidth, areaHeight, 5);
    Picture picture = test::smoothPicture(areaWidth, areaHeight, 0);
    // Twelve pictures and the stop frame make 13 directory entries, numbered 0 to 12; the tests
    // below count on that number.
    for (int i = 0; i < 12; ++i) {
        if (i % 5 == 0) {
            if (i > 0) picture = test::smoothPicture(areaWidth, areaHeight, i);
            package.addKeyFrame(picture, std::uint64_t(i) * ticksPerFrame);
        } else {
            std::vector<test::ChangedBlock> changed;
            std::vector<MovedRectRecord> moved;
            // Moves go into the even block frames 2, 4, 6 and 8 only. The corruption tests rely on
            // this: frame 6 has a moved block and frame 7 has changed rectangles alone, which puts
            // their fields at different offsets.
            picture = nextPicture(picture, i, i % 2 == 0, changed, moved);
            package.addBlockFrame(picture, moved, changed, std::uint64_t(i) * ticksPerFrame);
        }
        // Frames 0, 4 and 8 get a thumbnail, at 0, 80/600 and 160/600 s.
        if (i % 4 == 0) package.addThumbnail(i * ticksPerFrame / 600.0, picture);
    }
    package.addStopFrame(12 * ticksPerFrame);
    package.finish();
    return package;
}

// Opens the recording at once and makes a decoder only if that worked. After a failure info stays
// null and decode() answers false, so a test can ask for frames without checking first. The
// recording is declared before info and therefore outlives it on destruction.
struct Decoder {
    std::shared_ptr<VistrelRecording> recording;
    std::unique_ptr<DecompressionInfo> info;
    explicit Decoder(std::shared_ptr<PackageStorage> storage)
        : recording(std::make_shared<VistrelRecording>(std::move(storage))) {
        if (recording->open()) {
            auto made = recording->makeDecompressionInfo();
            if (made) info = std::move(made).value();
        }
    }
    ~Decoder() {
        if (info) info->release();
    }
    bool decode(std::uint64_t frame) { return info && info->decompressFrame(frame); }
    std::string lastError() const { return info ? info->lastError() : "no decoder"; }
};

// The frame number is checked first, since a comparison with the wrong frame would say nothing.
// JPEG is lossy, so a channel may be off by up to 24 and the mean by up to 3. A failed ASSERT
// leaves only this helper, and the calling test goes on. The decoder must have a non-null info.
void expectPicture(const Decoder& decoder, const Picture& expected, std::uint64_t frame) {
    ASSERT_EQ(decoder.info->frameNumber(), frame);
    const auto difference =
        test::compareBGR(decoder.info->frameBytes().data(), expected.bgra.data(), areaWidth, areaHeight);
    EXPECT_LE(difference.maximum, 24) << "frame " << frame;
    EXPECT_LE(difference.mean, 3.0) << "frame " << frame;
}

TEST(VistrelRecording, OpensAndAnswersTheHeaderAndDirectory) {
    TestPackage package = makeKeyedRecording();
    VistrelRecording recording(package.storage());
    EXPECT_EQ(recording.recordingState(), VistrelRecording::NotOpened);
    ASSERT_TRUE(recording.open());
    // Opening an open recording again succeeds and changes nothing about its state.
    EXPECT_TRUE(recording.open());
    EXPECT_EQ(recording.recordingState(), VistrelRecording::Open);
    EXPECT_EQ(recording.numberOfFrames(), 13u);
    EXPECT_EQ(recording.width(), areaWidth);
    EXPECT_EQ(recording.height(), areaHeight);
    EXPECT_EQ(recording.bytesPerRow(), areaWidth * 4);
    EXPECT_EQ(recording.frameRate(), 5u);
    EXPECT_EQ(recording.timeScale(), 600u);
    // The stop frame's time ends the recording: 12 frames of 20 ticks are 240 ticks, or 0.4 s.
    EXPECT_DOUBLE_EQ(recording.duration(), 240.0 / 600.0);
    // The average counts the stop entry too, so it is 13 / 0.4 = 32.5 and not 30.
    EXPECT_DOUBLE_EQ(recording.averageFrameRate(), 13 / 0.4);
    EXPECT_EQ(recording.timeOfFrame(3), 60u);
    EXPECT_EQ(VistrelRecording::readableTypes(), std::vector<std::string>{"vistrelRecord"});
    EXPECT_TRUE(recording.openWarnings().empty());
}

TEST(VistrelRecording, TimeMapsToTheFrameShownThen) {
    TestPackage package = makeKeyedRecording();
    VistrelRecording recording(package.storage());
    ASSERT_TRUE(recording.open());
    const double tick = 1.0 / 600.0;
    struct Case {
        double seconds;
        std::int64_t index;
    };
    // A frame is shown from its own tick until the next one's: tick 19 is still frame 0 and tick
    // 20 is frame 1, while 0.39 s is tick 234 and falls in frame 11, which starts at 220. The stop
    // frame answers only for its exact time, tick 240. One tick later, before the start, or for
    // NaN the answer is 13, the number of frames, which is no valid index.
    for (const Case c : {Case{0, 0}, Case{19 * tick, 0}, Case{20 * tick, 1}, Case{0.1, 3}, Case{0.39, 11},
                         Case{0.4, 12}, Case{0.4 + tick, 13}, Case{-0.001, 13}, Case{-1e300, 13},
                         Case{1e300, 13}, Case{std::nan(""), 13}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(recording.indexOfTime(c.seconds), c.index);
    }
    // Key frames lie at 0, 5 and 10. An index past the end, such as 500, gives the last key frame
    // and not an error.
    for (auto [index, key] : {std::pair{0, 0}, {4, 0}, {5, 5}, {9, 5}, {12, 10}, {500, 10}})
        EXPECT_EQ(recording.indexOfKeyframeAtOrBeforeIndex(index), std::uint64_t(key)) << index;
}

TEST(VistrelRecording, EveryFrameDecodesInAnyOrder) {
    TestPackage package = makeKeyedRecording();
    Decoder decoder(package.storage());
    ASSERT_TRUE(decoder.info && decoder.info->isValid());
    std::vector<std::uint64_t> order;
    for (std::uint64_t i = 0; i < 13; ++i)
        order.push_back(i);
    // The decrement sits in the condition because the index is unsigned: the body sees 12 down to
    // 0, and a test for i >= 0 would never end. Going backwards makes the decoder return to a key
    // frame again and again.
    for (std::uint64_t i = 13; i-- > 0;)
        order.push_back(i);
    // The fixed seed gives the same jumps on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 30; ++i)
        order.push_back(random() % 13);
    // Adds what the random jumps may miss: the same frame asked for twice in a row, with and
    // without a key frame nearby, and the jump from the stop frame back to the start.
    order.insert(order.end(), {4, 4, 6, 6, 12, 0});
    for (std::uint64_t frame : order) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(decoder.decode(frame)) << decoder.lastError();
        expectPicture(decoder, package.expected()[frame], frame);
    }
    // Past the end keeps the last picture.
    EXPECT_TRUE(decoder.decode(40));
    // A request for frame 40 succeeds and leaves the frame number at 12, the last entry, not at
    // the number asked for.
    expectPicture(decoder, package.expected()[12], 12);
}

TEST(VistrelRecording, DecodesOnlyWhatAFrameRequestNeeds) {
    // Only frame 0 is a key frame; key-frame rate 30.
    TestPackage package(16, 16, 30);
    Picture picture = test::smoothPicture(16, 16, 0);
    package.addKeyFrame(picture, 0);
    // Each block frame repaints the same 8 by 8 square in the middle, and the rest of the picture
    // stays as the key frame left it. With the stop frame the entries run from 0 to 45, so both 40
    // and 41 below exist.
    for (int i = 1; i < 45; ++i) {
        test::copyBlock(test::smoothPicture(16, 16, i), 0, 0, picture, 4, 4, 8, 8);
        package.addBlockFrame(picture, {}, {{4, 4, 8, 8}}, std::uint64_t(i) * 20);
    }
    package.addStopFrame(45 * 20);
    package.finish();
    Decoder decoder(package.storage());
    // The second number is how many frames must be decoded to get there from the step before. The
    // first request for 10 decodes frames 0 to 10, which is 11, and repeating it costs nothing.
    // Going back from 11 to 10 starts over at the key frame and costs 11 again. Frame 41 is 31
    // ahead of 10, one more than the key-frame rate, so it is reached from frame 0 with 42
    // decodes.
    struct Step {
        std::uint64_t frame;
        std::uint64_t decoded;
    };
    // From 10 to 40 steps 30 frames forward; from 10 to 41 rewinds to frame 0.
    const std::vector<Step> steps = {{10, 11}, {10, 0},  {11, 1},  {10, 11},
                                     {40, 30}, {10, 11}, {41, 42}, {0, 1}};
    for (const Step& s : steps) {
        // The decoder's count is a running total, so each step is measured as a difference.
        const std::uint64_t before = decoder.info->decodedFrameCount();
        decoder.decode(s.frame);
        EXPECT_EQ(decoder.info->decodedFrameCount() - before, s.decoded) << "to frame " << s.frame;
        EXPECT_EQ(test::compareBGR(decoder.info->frameBytes().data(), package.expected()[s.frame].bgra.data(),
                                   16, 16)
                          .mean < 3,
                  true);
    }
}

TEST(VistrelRecording, MissingFilesAndImpossibleHeaders) {
    // Each case edits the package's files before the storage is made and says how the reader must
    // take it. Two kinds of failure are told apart: a missing required file leaves the state at
    // Failed, while files that are there but hold no usable header or entry leave it at NotOpened.
    struct Case {
        const char* name;
        std::function<void(TestPackage&)> damage;
        bool opens;
        VistrelRecording::State state;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"complete", [](TestPackage&) {}, true, VistrelRecording::Open, true},
        {"no directory", [](TestPackage& p) { p.files().erase("vtldirectory"); }, false,
         VistrelRecording::Failed, false},
        {"no meta", [](TestPackage& p) { p.files().erase("vtlmeta"); }, false, VistrelRecording::Failed,
         false},
        {"no data", [](TestPackage& p) { p.files().erase("vtldata"); }, false, VistrelRecording::Failed,
         false},
        {"no header yet", [](TestPackage& p) { p.files()["vtlmeta"].resize(100); }, false,
         VistrelRecording::NotOpened, false},
        {"zero width", [](TestPackage& p) { storeU64LE(p.files()["vtlmeta"].data() + 16, 0); }, false,
         VistrelRecording::NotOpened, false},
        {"absurd size",
         [](TestPackage& p) { storeU64LE(p.files()["vtlmeta"].data() + 24, std::uint64_t(1) << 40); }, false,
         VistrelRecording::NotOpened, false},
        // One picture: a one-frame recording (a later frame shows its last picture).
        {"one entry", [](TestPackage& p) { p.files()["vtldirectory"].resize(40); }, true,
         VistrelRecording::Open, true},
        {"no entry", [](TestPackage& p) { p.files()["vtldirectory"].clear(); }, false,
         VistrelRecording::NotOpened, false},
        {"no thumbnails",
         [](TestPackage& p) {
             // Both thumbnail files are optional: without them the recording opens and decodes as
             // usual.
             p.files().erase("thumbmeta");
             p.files().erase("thumbdata");
         },
         true, VistrelRecording::Open, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPackage package = makeKeyedRecording();
        c.damage(package);
        Decoder decoder(package.storage());
        // The decoder's constructor has already called open(), so this is a second attempt, and it
        // must answer as expected for a failed recording as well as for an open one.
        EXPECT_EQ(decoder.recording->open(), c.opens);
        EXPECT_EQ(decoder.recording->recordingState(), c.state);
        EXPECT_EQ(decoder.decode(3), c.decodes);
        // After a failed open there is a message to show, and the duration reads as 0.
        if (!c.opens) {
            EXPECT_FALSE(decoder.recording->openError().empty());
            EXPECT_EQ(decoder.recording->duration(), 0.0);
        }
    }
}

TEST(VistrelRecording, AnUnfinishedPackageOpensUpToItsLastCompleteFrame) {
    // Opening must trust neither the header's count nor the directory alone. The count of 1000 is
    // far more than there is, and the directory still lists the stop frame although its meta
    // record has lost its last 10 bytes.
    TestPackage package = makeKeyedRecording();
    // The recorder was killed: the header still holds the provisional count and the last
    // frame's meta record is half written.
    storeU64LE(package.files()["vtlmeta"].data() + 8, 1000);
    package.files()["vtlmeta"].resize(package.files()["vtlmeta"].size() - 10);
    Decoder decoder(package.storage());
    ASSERT_TRUE(decoder.recording->open());
    EXPECT_EQ(decoder.recording->numberOfFrames(), 12u);
    EXPECT_FALSE(decoder.recording->openWarnings().empty());
    // Frame 11, at tick 220, is now the last entry, so its time ends the recording in place of the
    // stop frame's 240.
    EXPECT_DOUBLE_EQ(decoder.recording->duration(), 11 * 20 / 600.0);
    for (std::uint64_t frame = 0; frame < 12; ++frame) {
        EXPECT_TRUE(decoder.decode(frame));
        expectPicture(decoder, package.expected()[frame], frame);
    }

    // A header count larger than the directory holds is held to the directory.
    TestPackage longer = makeKeyedRecording();
    // Nothing is cut here, so the 13 entries of the directory all count and only the header's
    // number is wrong.
    storeU64LE(longer.files()["vtlmeta"].data() + 8, 5000);
    VistrelRecording recording(longer.storage());
    ASSERT_TRUE(recording.open());
    EXPECT_EQ(recording.numberOfFrames(), 13u);
}

// The stop record ends the stream, but a recording that lost it (a full disk, a killed recorder)
// still shows its pictures: the last picture ends it, and a single picture lasts one frame.
TEST(VistrelRecording, APackageWithoutItsStopRecordOpensWithThePicturesItHolds) {
    struct Case {
        const char* name;
        int pictures;
        bool stop;
        std::uint64_t frames; // 0: does not open
        double durationSeconds;
    };
    // Without a stop record the last picture's own time is the end: three pictures at ticks 0, 20
    // and 40 last 40/600 s. A single picture at tick 0 would last no time at all, so it gets a
    // second entry one frame later, and two frames are reported. With a real stop frame at tick 20
    // the count is 2 as well, but the duration comes from that frame.
    const Case cases[] = {
        {"several pictures", 3, false, 3, 2 * 20 / 600.0},
        {"one picture", 1, false, 2, 1 / 5.0}, // key-frame rate 5: one frame lasts 0.2 s
        {"one picture and its stop", 1, true, 2, 20 / 600.0},
        {"only a stop record", 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPackage package(areaWidth, areaHeight, 5);
        std::vector<Picture> pictures;
        for (int i = 0; i < c.pictures; ++i) {
            pictures.push_back(test::smoothPicture(areaWidth, areaHeight, i));
            package.addKeyFrame(pictures.back(), std::uint64_t(i) * ticksPerFrame);
        }
        if (c.stop) package.addStopFrame(std::uint64_t(c.pictures) * ticksPerFrame);
        package.finish();
        Decoder decoder(package.storage());
        // Here open() has to fail and say why. There is no decoder to go on with, so the rest of
        // the loop body is left out.
        if (c.frames == 0) {
            EXPECT_FALSE(decoder.recording->open());
            EXPECT_NE(decoder.recording->openError().find("no picture"), std::string::npos)
                << decoder.recording->openError();
            continue;
        }
        ASSERT_TRUE(decoder.recording->open()) << decoder.recording->openError();
        EXPECT_EQ(decoder.recording->numberOfFrames(), c.frames);
        EXPECT_DOUBLE_EQ(decoder.recording->duration(), c.durationSeconds);
        ASSERT_TRUE(decoder.info);
        for (std::uint64_t frame = 0; frame < c.frames; ++frame) {
            ASSERT_TRUE(decoder.decode(frame)) << frame << ": " << decoder.lastError();
            // The end shows the last picture.
            expectPicture(decoder, pictures[std::min<std::size_t>(frame, pictures.size() - 1)], frame);
        }
        // The start of the recording belongs to the first picture, even when there is only one.
        EXPECT_EQ(decoder.recording->indexOfTime(0), 0);
    }
}

// Offsets of every record in the package, to cut and damage it at meaningful places.
std::vector<DirectoryEntry> entriesOf(TestPackage& package) {
    std::vector<DirectoryEntry> entries;
    const auto& bytes = package.files()["vtldirectory"];
    // Directory entries are 40 bytes each. The bound is tested for a whole entry, so an incomplete
    // one at the end is left out instead of being read past the buffer.
    for (std::size_t i = 0; i + 40 <= bytes.size(); i += 40)
        entries.push_back(parseDirectoryEntry(std::span(bytes.data() + i, 40)).value());
    return entries;
}

// Cuts each file at many places. A cut may keep the recording from opening, which is accepted; if
// it opens, the frames untouched by the cut must still be right. The reference package supplies
// the offsets, and since the builder gives the same bytes each time, they hold for the fresh
// package made for every cut.
TEST(VistrelRecording, TruncatedPackagesDecodeWhatIsIntact) {
    TestPackage reference = makeKeyedRecording();
    const auto entries = entriesOf(reference);
    for (const std::string file : {"vtldirectory", "vtlmeta", "vtldata", "thumbmeta", "thumbdata"}) {
        const std::size_t full = reference.files()[file].size();
        // Every record boundary, a few bytes either side, and steps through the file.
        std::vector<std::size_t> cuts = {0, 1, 127, 128, 129};
        // Offsets from the meta, data and directory files are all tried on whichever file is being
        // cut. Deltas of -1, 0 and 1 lie around a record's start, and 33 and 50 land further in.
        // Values beyond the file's size are dropped in the loop below.
        for (const DirectoryEntry& e : entries)
            for (std::uint64_t base : {e.metaOffsetBytes, e.dataOffsetBytes, e.frameIndex * 40})
                for (std::int64_t delta : {-1, 0, 1, 33, 50})
                    if (std::int64_t(base) + delta >= 0)
                        cuts.push_back(std::size_t(std::int64_t(base) + delta));
        // About twenty evenly spaced cuts are added. For a file under 20 bytes full / 20 is 0, and
        // the minimum step of 1 keeps the loop moving.
        for (std::size_t c = 0; c < full; c += std::max<std::size_t>(1, full / 20))
            cuts.push_back(c);
        for (std::size_t cut : cuts) {
            if (cut >= full) continue;
            SCOPED_TRACE(file + " cut at " + std::to_string(cut));
            TestPackage package = makeKeyedRecording();
            package.files()[file].resize(cut);
            Decoder decoder(package.storage());
            if (!decoder.recording->open()) continue;
            const std::uint64_t n = decoder.recording->numberOfFrames();
            ASSERT_LE(n, 13u);
            // Frames whose records and data lie wholly before the cut come out right.
            for (std::uint64_t frame = 0; frame < n; ++frame) {
                const bool whole = decoder.decode(frame);
                const DirectoryEntry& next = entries[frame + 1];
                // A frame's bytes end where the next entry's begin, so it is intact if the cut
                // lies at or behind that offset. Offsets grow from entry to entry, so the earlier
                // frames it builds on are then intact too. Cuts in the directory or the thumbnail
                // files do not harm the frames that remain listed.
                const bool intact = (file != "vtlmeta" || cut >= next.metaOffsetBytes) &&
                                    (file != "vtldata" || cut >= next.dataOffsetBytes);
                if (intact && frame < 10) {
                    EXPECT_TRUE(whole) << "frame " << frame << ": " << decoder.lastError();
                    // A lone picture's end entry shows that picture again.
                    const bool loneEnd = n == 2 && frame == 1 &&
                                         decoder.recording->directoryEntryAtIndex(1)->metaOffsetBytes ==
                                             entries[0].metaOffsetBytes;
                    expectPicture(decoder, package.expected()[loneEnd ? 0 : frame], frame);
                }
            }
            // The result is not looked at: thumbnails cut anywhere, even inside a record, only
            // have to be survived.
            decoder.recording->posterImages();
        }
    }
}

// Overwrites eight existing bytes with a little-endian value and never grows the file, so offset +
// 8 must lie within it. A negative argument arrives as its two's complement, which is how -30000
// is stored as a signed delta.
void patch(TestPackage& package, const std::string& file, std::uint64_t offset, std::uint64_t value) {
    storeU64LE(package.files()[file].data() + offset, value);
}

TEST(VistrelRecording, CorruptedFieldsAreReportedAndDecodeWhatIsIntact) {
    TestPackage reference = makeKeyedRecording();
    const auto entries = entriesOf(reference);
    // The patches below count from a record's start. In a key frame's record the stripe count is
    // at 32 and the stripes begin at 48, each with its rows at +8 and its byte count at +16. In a
    // block frame's record the moved count is at 32, the changed count at 40, and the rectangles
    // begin at 56. Frame 7 moves nothing, so its first changed rectangle is the one at 56.
    const std::uint64_t key5 = entries[5].metaOffsetBytes;   // key frame: 16 bytes, then stripes
    const std::uint64_t block6 = entries[6].metaOffsetBytes; // moves and changes
    const std::uint64_t block7 = entries[7].metaOffsetBytes; // changes only
    struct Case {
        const char* name;
        std::function<void(TestPackage&)> damage;
        std::uint64_t damagedFrame; // frames before it decode exactly; it reports a problem
    };
    // Each value breaks one rule of the format. A changed x of 39 with the width of 16 would reach
    // column 55 of a picture 40 wide, and a width of 8 disagrees with the JPEG stream, which was
    // encoded 16 wide. UINT64_MAX - 5 as a byte count would wrap around when added to an offset,
    // so a check by plain addition could miss it.
    const std::vector<Case> cases = {
        {"unknown frame kind", [&](TestPackage& p) { patch(p, "vtlmeta", block6, 7); }, 6},
        {"stripe count huge", [&](TestPackage& p) { patch(p, "vtlmeta", key5 + 32, UINT64_MAX / 8); }, 5},
        {"stripe rows zero", [&](TestPackage& p) { patch(p, "vtlmeta", key5 + 48 + 8, 0); }, 5},
        {"stripe taller than the frame", [&](TestPackage& p) { patch(p, "vtlmeta", key5 + 48 + 8, 5000); },
         5},
        {"stripe bytes huge", [&](TestPackage& p) { patch(p, "vtlmeta", key5 + 48 + 16, UINT64_MAX - 5); },
         5},
        {"stripe bytes off by some", [&](TestPackage& p) { patch(p, "vtlmeta", key5 + 48 + 16, 40); }, 5},
        {"moved count huge", [&](TestPackage& p) { patch(p, "vtlmeta", block6 + 32, UINT64_MAX); }, 6},
        {"changed count huge", [&](TestPackage& p) { patch(p, "vtlmeta", block7 + 40, 1u << 30); }, 7},
        {"moved block outside", [&](TestPackage& p) { patch(p, "vtlmeta", block6 + 56, 1u << 20); }, 6},
        {"moved delta out of the frame",
         [&](TestPackage& p) { patch(p, "vtlmeta", block6 + 56 + 40, -30000); }, 6},
        {"changed rectangle outside", [&](TestPackage& p) { patch(p, "vtlmeta", block7 + 56, 39); }, 7},
        {"changed size unlike its stream", [&](TestPackage& p) { patch(p, "vtlmeta", block7 + 56 + 16, 8); },
         7},
        {"changed bytes past the data",
         [&](TestPackage& p) { patch(p, "vtlmeta", block7 + 56 + 32, 1u << 30); }, 7},
        {"JPEG bytes garbled",
         [&](TestPackage& p) {
             // XOR with a value other than zero changes every one of the 40 bytes. They start 10
             // bytes into frame 7's first stream, so its opening marker stays readable and the
             // damage comes to light only while decoding.
             for (std::uint64_t i = 0; i < 40; ++i)
                 p.files()["vtldata"][entries[7].dataOffsetBytes + 10 + i] ^= 0x5A;
         },
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPackage package = makeKeyedRecording();
        c.damage(package);
        Decoder decoder(package.storage());
        // Opening succeeds in all these cases: damage inside a frame's record or data shows up
        // only when that frame is decoded.
        ASSERT_TRUE(decoder.recording->open());
        for (std::uint64_t frame = 0; frame < decoder.recording->numberOfFrames(); ++frame) {
            const bool whole = decoder.decode(frame);
            if (frame < c.damagedFrame) {
                EXPECT_TRUE(whole) << frame;
                expectPicture(decoder, package.expected()[frame], frame);
            } else if (frame == c.damagedFrame) {
                // The damaged frame must fail and leave a message. The frames between it and the
                // next key frame build on it, so nothing is demanded of them.
                EXPECT_FALSE(whole);
                EXPECT_FALSE(decoder.lastError().empty());
            }
        }
        // The key frame after the damage starts clean again.
        if (c.damagedFrame < 10) {
            EXPECT_TRUE(decoder.decode(10));
            expectPicture(decoder, package.expected()[10], 10);
        }
    }
}

TEST(VistrelRecording, AFrameMovingMoreBlocksThanAScreenCanIsRefused) {
    TestPackage package(16, 16, 5);
    // Each of the 5000 moves covers the whole picture with deltas of zero, so carrying them out
    // would change nothing. What gets the frame refused is their number alone.
    const Picture picture = test::smoothPicture(16, 16, 0);
    package.addKeyFrame(picture, 0);
    package.addBlockFrame(picture, std::vector<MovedRectRecord>(5000, {0, 0, 16, 16, 0, 0}), {}, 20);
    package.addStopFrame(40);
    package.finish();
    Decoder decoder(package.storage());
    EXPECT_FALSE(decoder.decode(1));
    EXPECT_NE(decoder.lastError().find("moves more blocks"), std::string::npos) << decoder.lastError();
    // The refused frame leaves the picture of key frame 0 in the buffer.
    EXPECT_LT(test::compareBGR(decoder.info->frameBytes().data(), picture.bgra.data(), 16, 16).mean, 3.0);
}

TEST(VistrelRecording, OverlappingChangedRectanglesApplyInTheirOrder) {
    // A damaged record: the second, small rectangle lies over the first, large one.
    constexpr std::size_t side = 512;
    TestPackage package(side, side, 5);
    const Picture first = test::smoothPicture(side, side, 0);
    const Picture second = test::smoothPicture(side, side, 1);
    package.addKeyFrame(first, 0);
    package.addBlockFrame(second, {}, {{0, 0, side, 480}, {0, 480, 16, 16}}, 20);
    package.addStopFrame(40);
    package.finish();
    // Frame 1 moves nothing, so 56 leads to its first changed rectangle, 48 more to the second,
    // and 8 more to that one's y. Setting it from 480 to 400 puts the 16 by 16 tile over the first
    // rectangle, which covers rows 0 to 479.
    patch(package, "vtlmeta", entriesOf(package)[1].metaOffsetBytes + 56 + 48 + 8, 400);
    // Built in the order of the record: first the large rectangle, then the tile, whose pixels
    // come from row 480 but land at row 400. Rows from 480 on keep the key frame's picture, since
    // no rectangle covers them any more.
    Picture expected = first;
    test::copyBlock(second, 0, 0, expected, 0, 0, side, 480);
    test::copyBlock(second, 0, 480, expected, 0, 400, 16, 16);
    // A new decoder each time gives an order that varies from run to run five chances to show
    // itself.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Decoder decoder(package.storage());
        ASSERT_TRUE(decoder.decode(1)) << decoder.lastError();
        const auto difference =
            test::compareBGR(decoder.info->frameBytes().data(), expected.bgra.data(), side, side);
        ASSERT_LE(difference.maximum, 24) << "attempt " << attempt;
    }
}

// Entry 8 is damaged in every case, so exactly frames 0 to 7 remain, with a warning, and frame 7
// still decodes. Within a 40-byte entry the time is at 8, the meta offset at 16 and the data
// offset at 24. Time and offsets must not go back: entry 7 lies at tick 140, so a time of 1 in
// entry 8 ends the list.
TEST(VistrelRecording, DamagedDirectoriesEndAtTheFirstBadEntry) {
    struct Case {
        const char* name;
        std::uint64_t entry;
        std::uint64_t fieldOffset;
        std::uint64_t value;
    };
    TestPackage reference = makeKeyedRecording();
    const auto entries = entriesOf(reference);
    const std::vector<Case> cases = {
        {"meta offset outside the file", 8, 16, std::uint64_t(1) << 40},
        {"meta offset going back", 8, 16, entries[3].metaOffsetBytes},
        {"meta offset inside the header", 8, 16, 5},
        {"data offset going back", 8, 24, 0},
        {"time going back", 8, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPackage package = makeKeyedRecording();
        patch(package, "vtldirectory", c.entry * 40 + c.fieldOffset, c.value);
        Decoder decoder(package.storage());
        ASSERT_TRUE(decoder.recording->open());
        EXPECT_EQ(decoder.recording->numberOfFrames(), c.entry);
        EXPECT_FALSE(decoder.recording->openWarnings().empty());
        EXPECT_TRUE(decoder.decode(c.entry - 1));
        expectPicture(decoder, package.expected()[c.entry - 1], c.entry - 1);
    }
}

// A package whose chosen files end in a hole, as sparse files do: they claim `extraBytes` more
// than they hold, and read as zeros there.
class SparseTailStorage final : public PackageStorage {
public:
    SparseTailStorage(std::shared_ptr<PackageStorage> inner, std::set<std::string> names,
                      std::uint64_t extraBytes)
        : inner_(std::move(inner))
        , names_(std::move(names))
        , extraBytes_(extraBytes) {}
    const std::string& path() const override { return inner_->path(); }
    std::unique_ptr<PackageFile> openFile(const std::string& name) const override {
        auto file = inner_->openFile(name);
        // A missing file stays null and a file not named passes through unchanged; only the chosen
        // ones get the hole.
        if (!file || !names_.contains(name)) return file;
        return std::make_unique<File>(std::move(file), extraBytes_);
    }

private:
    class File final : public PackageFile {
    public:
        File(std::unique_ptr<PackageFile> inner, std::uint64_t extraBytes)
            : inner_(std::move(inner))
            , extraBytes_(extraBytes) {}
        std::uint64_t sizeBytes() const override { return inner_->sizeBytes() + extraBytes_; }
        // Clips the request to the claimed size, reads what the inner file has and fills the rest
        // with zeros. With 100 real bytes and 50 extra, a read of 100 bytes at offset 90 is
        // clipped to 60: 10 real ones, then 50 zeros. It relies on the inner file returning how
        // many bytes it delivered.
        std::size_t readAt(std::uint64_t offset, void* destination, std::size_t length) const override {
            const std::uint64_t size = sizeBytes();
            // Comes before the subtraction below, which would wrap around for an offset past the
            // end.
            if (offset >= size) return 0;
            length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset));
            const std::size_t real = inner_->readAt(offset, destination, length);
            std::memset(static_cast<std::uint8_t*>(destination) + real, 0, length - real);
            return length;
        }

    private:
        std::unique_ptr<PackageFile> inner_;
        std::uint64_t extraBytes_;
    };
    std::shared_ptr<PackageStorage> inner_;
    std::set<std::string> names_;
    std::uint64_t extraBytes_;
};

TEST(VistrelRecording, SizesClaimedBySparseFilesAreNotTakenAsMemoryToSpend) {
    TestPackage reference = makeKeyedRecording();
    const auto entries = entriesOf(reference);
    const std::uint64_t key5 = entries[5].metaOffsetBytes;
    const std::uint64_t block7 = entries[7].metaOffsetBytes;
    // The hole is 4 TiB, so checking a count or length against the file size is not enough here. A
    // changed count of hole / 64 = 2^36 needs 3 TiB at 48 bytes a rectangle and would fit into the
    // claimed size, and so would a stream of hole / 2.
    constexpr std::uint64_t hole = std::uint64_t(1) << 42;
    struct Case {
        const char* name;
        std::set<std::string> sparse;
        std::function<void(TestPackage&)> damage;
        std::uint64_t damagedFrame; // 13: none
    };
    // In the first case the header claims 1000 frames and the directory seems long enough for
    // them, but the entries after the 13 real ones are all zeros and must not be counted. In the
    // others one count or byte length points into the hole, and the frame that uses it must fail
    // with a message.
    const std::vector<Case> cases = {
        {"unfinished directory", {"vtldirectory"}, [](TestPackage& p) { patch(p, "vtlmeta", 8, 1000); }, 13},
        {"stripe count", {"vtlmeta"}, [&](TestPackage& p) { patch(p, "vtlmeta", key5 + 32, hole / 64); }, 5},
        {"changed count",
         {"vtlmeta"},
         [&](TestPackage& p) { patch(p, "vtlmeta", block7 + 40, hole / 64); },
         7},
        {"stripe bytes",
         {"vtldata"},
         [&](TestPackage& p) { patch(p, "vtlmeta", key5 + 48 + 16, hole / 2); },
         5},
        {"changed bytes",
         {"vtldata"},
         [&](TestPackage& p) { patch(p, "vtlmeta", block7 + 56 + 32, hole / 2); },
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPackage package = makeKeyedRecording();
        c.damage(package);
        Decoder decoder(std::make_shared<SparseTailStorage>(package.storage(), c.sparse, hole));
        ASSERT_TRUE(decoder.recording->open());
        EXPECT_EQ(decoder.recording->numberOfFrames(), 13u);
        for (std::uint64_t frame = 0; frame < 13; ++frame) {
            const bool whole = decoder.decode(frame);
            // Frames before the damaged one decode as usual although the file sizes are wrong; 13
            // as the damaged frame means that all of them must.
            if (frame < c.damagedFrame) {
                EXPECT_TRUE(whole) << frame << ": " << decoder.lastError();
                expectPicture(decoder, package.expected()[frame], frame);
            } else if (frame == c.damagedFrame) {
                EXPECT_FALSE(whole);
                EXPECT_FALSE(decoder.lastError().empty());
            }
        }
    }
}

// A package whose "thumbdata" reads are counted.
class ThumbReadCountingStorage final : public PackageStorage {
public:
    explicit ThumbReadCountingStorage(std::shared_ptr<PackageStorage> inner)
        : inner_(std::move(inner)) {}
    const std::string& path() const override { return inner_->path(); }
    std::unique_ptr<PackageFile> openFile(const std::string& name) const override {
        std::unique_ptr<PackageFile> file = inner_->openFile(name);
        if (!file || name != "thumbdata") return file;
        return std::make_unique<CountedFile>(std::move(file), thumbBytesRead);
    }
    // Shared with each file handed out, so the count stays valid and adds up over several
    // openings, whichever object goes first.
    std::shared_ptr<std::size_t> thumbBytesRead = std::make_shared<std::size_t>(0);

private:
    struct CountedFile final : PackageFile {
        CountedFile(std::unique_ptr<PackageFile> file, std::shared_ptr<std::size_t> count)
            : file_(std::move(file))
            , count_(std::move(count)) {}
        std::uint64_t sizeBytes() const override { return file_->sizeBytes(); }
        std::size_t readAt(std::uint64_t offsetBytes, void* destination, std::size_t length) const override {
            // Counts the bytes delivered and not those asked for, so a read cut short by the end
            // of the file is not overstated.
            const std::size_t got = file_->readAt(offsetBytes, destination, length);
            *count_ += got;
            return got;
        }
        std::unique_ptr<PackageFile> file_;
        std::shared_ptr<std::size_t> count_;
    };
    std::shared_ptr<PackageStorage> inner_;
};

// A long recording holds hundreds of megabytes of thumbnails: opening reads none of them, and each
// lookup reads its own.
TEST(VistrelRecording, ThumbnailsAreReadWhenAskedFor) {
    TestPackage package = makeKeyedRecording();
    auto storage = std::make_shared<ThumbReadCountingStorage>(package.storage());
    VistrelRecording recording(storage);
    ASSERT_TRUE(recording.open());
    EXPECT_EQ(*storage->thumbBytesRead, 0u);
    // 0.2 s lies between the thumbnails at 4/30 and 8/30 s, so the second one is meant.
    const auto bytes = recording.thumbnailDataAtTime(0.2);
    ASSERT_FALSE(bytes.empty());
    // Exactly one thumbnail has been read, with nothing before or after it.
    EXPECT_EQ(*storage->thumbBytesRead, bytes.size());
    // The bytes are those of the file at that thumbnail's place.
    const std::vector<std::uint8_t>& file = package.files()["thumbdata"];
    // Thumbnails all have the same size, so the second one begins one thumbnail's length into the
    // file.
    ASSERT_GE(file.size(), 2 * bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t(bytes.size())));
}

TEST(VistrelRecording, ThumbnailsAndPosterImages) {
    TestPackage package = makeKeyedRecording();
    VistrelRecording recording(package.storage());
    ASSERT_TRUE(recording.open());
    // Thumbnails at 0, 4/30 and 8/30 s.
    EXPECT_EQ(recording.numberOfThumbnails(), 3u);
    struct Case {
        double seconds;
        std::int32_t index;
    };
    // The latest thumbnail at or before the time is chosen. Times before the first still give 0
    // and times after the last give 2. At exactly 4 / 30 s the answer is 1: the builder stored 80
    // / 600.0, and both divisions round to the same double.
    for (const Case c :
         {Case{-1, 0}, Case{0, 0}, Case{0.1, 0}, Case{4 / 30.0, 1}, Case{0.2, 1}, Case{0.3, 2}, Case{100, 2}})
        EXPECT_EQ(recording.indexOfTimeInThumbnails(c.seconds), c.index) << c.seconds;
    const Size size = recording.thumbSize();
    EXPECT_EQ(size.width, double(package.header().thumbWidth));
    const auto bytes = recording.thumbnailDataAtTime(0.2);
    ASSERT_EQ(bytes.size(), size.width * size.height * 4);
    const BitmapImage poster = recording.posterImage();
    ASSERT_FALSE(poster.isEmpty());
    EXPECT_EQ(poster.width(), std::size_t(size.width));
    // Alpha sits in the top byte of a pixel value and must be opaque.
    EXPECT_EQ(poster.pixelAt(0, 0) >> 24, 255u);
    EXPECT_EQ(recording.posterImages().size(), 3u);

    // Thumbnail data shorter than its records: the missing ones are refused.
    package.files()["thumbdata"].resize(bytes.size() * 2 + 10);
    // Two whole thumbnails and 10 bytes of the third are left. The one at 0 s can still be read,
    // while 0.3 s leads to the incomplete third and gives nothing.
    VistrelRecording shortData(package.storage());
    ASSERT_TRUE(shortData.open());
    EXPECT_FALSE(shortData.thumbnailDataAtTime(0).empty());
    EXPECT_TRUE(shortData.thumbnailDataAtTime(0.3).empty());
    EXPECT_TRUE(shortData.posterImageAtTime(0.3).isEmpty());
    EXPECT_EQ(shortData.posterImages().size(), 3u); // replaced by the middle one

    package.files().erase("thumbmeta");
    VistrelRecording none(package.storage());
    ASSERT_TRUE(none.open());
    // Without thumbnail records there is no index to give, not even 0, and the poster calls return
    // empty results. The recording itself still opens.
    EXPECT_EQ(none.indexOfTimeInThumbnails(0), -1);
    EXPECT_TRUE(none.posterImage().isEmpty());
    EXPECT_TRUE(none.posterImages().empty());
}

TEST(VistrelRecording, ReadsAPackageFolderAndItsSideFiles) {
    TestPackage package = makeKeyedRecording();
    PlistDictionary mouse;
    mouse.set("mouseVisible", PropertyList(true));
    package.files()["mouse"] = PropertyList(mouse).toBytes(PropertyListFormat::Binary).value();
    package.files()["pauseTimes"] = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    const std::string dir = ::testing::TempDir() + "/reader-test.vistrelRecord";
    // Clears what an earlier run may have left, since writing the package replaces files of the
    // same name but removes no others.
    std::filesystem::remove_all(dir);
    package.writeTo(dir);
    Decoder decoder(std::make_shared<DirectoryPackageStorage>(dir));
    ASSERT_TRUE(decoder.recording->open());
    EXPECT_TRUE(decoder.decode(7));
    expectPicture(decoder, package.expected()[7], 7);
    // Side files are read by their name in the package and come back as parsed property lists. The
    // pauseTimes file has only the eight opening bytes of a binary list and nothing behind them,
    // so it gives no value, just like a file that does not exist.
    const auto read = decoder.recording->metaDataWithPath("mouse");
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->isDictionary());
    EXPECT_FALSE(decoder.recording->metaDataWithPath("pauseTimes").has_value());          // damaged
    EXPECT_FALSE(decoder.recording->metaDataWithPath("iOSDeviceMeta.plist").has_value()); // missing
    // This path leads back to the mouse file that was just read, so it is turned down for leaving
    // the package and not because nothing is there.
    EXPECT_FALSE(decoder.recording->metaDataWithPath("../reader-test.vistrelRecord/mouse").has_value());
    VistrelRecording missing(dir + "-not-there");
    EXPECT_FALSE(missing.open());
    EXPECT_EQ(missing.recordingState(), VistrelRecording::Failed);
    std::filesystem::remove_all(dir);
}

// Puts something that is not a regular file in the place of a required one. The reader must end in
// the state Failed, and in the case of the fifo must do so without hanging.
TEST(VistrelRecording, PackageFilesThatAreNotRegularFilesAreRefusedWithoutWaiting) {
    // A fifo with no writer would block a plain open forever.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const std::vector<Case> cases = {
        {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
    };
    for (const std::string file : {"vtlmeta", "vtldata"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(file + " as a " + c.name);
            const std::string dir = ::testing::TempDir() + "/reader-special-files.vistrelRecord";
            std::filesystem::remove_all(dir);
            // The regular file is taken out before the package is written, because neither the
            // fifo nor the folder could be created over an existing file.
            TestPackage package = makeKeyedRecording();
            package.files().erase(file);
            package.writeTo(dir);
            c.make(dir + "/" + file);
            Decoder decoder(std::make_shared<DirectoryPackageStorage>(dir));
            EXPECT_FALSE(decoder.decode(3));
            EXPECT_EQ(decoder.recording->recordingState(), VistrelRecording::Failed);
            std::filesystem::remove_all(dir);
        }
    }
}

TEST(VistrelRecording, MembersThatAreLinksLeavingThePackageCountAsMissing) {
    // The outside copies are whole and valid, so a reader that followed the link would succeed.
    struct Case {
        const char* file;
        bool opens;
        bool hasThumbnails;
    };
    const std::vector<Case> cases = {
        {"vtldirectory", false, true}, {"vtlmeta", false, true},   {"vtldata", false, true},
        {"thumbmeta", true, false},    {"thumbdata", true, false},
    };
    const std::filesystem::path root = ::testing::TempDir() + "/reader-links";
    for (const Case& c : cases) {
        for (const bool inside : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (inside ? " linked inside" : " linked outside"));
            std::filesystem::remove_all(root);
            const std::filesystem::path dir = root / "linked.vistrelRecord";
            TestPackage package = makeKeyedRecording();
            package.writeTo(dir.string());
            // The file is moved and not copied, so its bytes can be reached only through the link.
            // The inside link is the bare name kept, which resolves against the folder that holds
            // the link; the outside one leads to a file beside the package.
            const std::filesystem::path target = inside ? dir / "kept" : root / "outside";
            std::filesystem::rename(dir / c.file, target);
            std::filesystem::create_symlink(inside ? std::filesystem::path("kept") : target, dir / c.file);
            Decoder decoder(std::make_shared<DirectoryPackageStorage>(dir.string()));
            // A link that stays inside the package works like the file itself, whichever member it
            // is. One that leaves it opens the recording only if that member is optional.
            EXPECT_EQ(decoder.recording->open(), inside || c.opens);
            EXPECT_EQ(decoder.decode(7), inside || c.opens);
            if (inside || c.opens) {
                // With an outside link to either thumbnail file there is no poster, as records and
                // pixels are both needed for one.
                EXPECT_EQ(decoder.recording->posterImage().isEmpty(), !(inside || c.hasThumbnails));
            }
        }
    }
    // A package that is itself a link is read through by the storage (the document refuses it),
    // but its members must still lie inside the package it leads to.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "real.vistrelRecord");
    makeKeyedRecording().writeTo((root / "real.vistrelRecord").string());
    std::filesystem::create_directory_symlink(root / "real.vistrelRecord", root / "alias.vistrelRecord");
    VistrelRecording alias((root / "alias.vistrelRecord").string());
    EXPECT_TRUE(alias.open());
    std::filesystem::remove_all(root);
}

TEST(VistrelRecording, ReleasedRecordsDecodeNothingAndObserversHearOfRemoval) {
    TestPackage package = makeKeyedRecording();
    int removed = 0;
    {
        Decoder decoder(package.storage());
        decoder.recording->addRemovalObserver([&](const VistrelRecording&) { ++removed; });
        // Adds 100 where the other observer adds 1, so a call to it after its removal would show
        // in the final count.
        const int dropped =
            decoder.recording->addRemovalObserver([&](const VistrelRecording&) { removed += 100; });
        decoder.recording->removeRemovalObserver(dropped);
        // Releasing the decoder stops it from decoding, but does not count as the recording's
        // removal. The helper's destructor releases it a second time, so release() has to bear
        // being called twice.
        decoder.info->release();
        EXPECT_FALSE(decoder.decode(3));
        EXPECT_EQ(removed, 0);
    }
    // The remaining observer has been called once by the time the helper and its recording are
    // gone.
    EXPECT_EQ(removed, 1);
}

} // namespace
} // namespace vtl
