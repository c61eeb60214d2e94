/*
 * Runs the image grabber and the encode queue together: injected updates are encoded into a
 * package in a temporary folder, which is then read back and decoded. The fixture owns the painted
 * screen, the clock and the free disk figure, and the grabber sees the last two through callbacks,
 * so a test sets them before it delivers an update. A test calls make, then paints and delivers in
 * turn, and finish stops the recording and loads the package. Frames are compared with the painted
 * pixels within a JPEG error bound, not byte for byte.
 */
#include "ScreenGrabberTestSupport.h"
#include "TestPackage.h"
#include "platform/jpeg/JpegCompressor.h"
#include "platform/jpeg/JpegDecompression.h"
#include "recorder/FileByteSink.h"
#include "recorder/VTL3RecordEndcodeQueue.h"
#include "recorder/VTL3RecordImageGrabber.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

using testing::Bytes;
using testing::FakeCoordinator;
using testing::TestPackage;

// The fake coordinator reports scale 1, so these serve both as the area's size in points and as
// the stream's size in pixels.
constexpr std::uint32_t surfaceWidthPixels = 64;
constexpr std::uint32_t surfaceHeightPixels = 48;

// Updates handed to the grabber by the test, as a display stream would.
class InjectedSource final : public ScreenGrabberUpdateSource {
public:
    explicit InjectedSource(DisplayStreamHandler handler)
        : handler_(std::move(handler)) {}
    Status start() override {
        // Counts calls and does nothing else. A pause shows up as a stop and a resume as another
        // start.
        ++starts;
        return {};
    }
    void stop() override { ++stops; }
    void deliver(std::uint64_t displayTimeNanoseconds, const std::shared_ptr<CaptureSurface>& surface,
                 std::vector<Rect> refreshed) {
        // Calls the handler directly on the test's thread, whether or not the source is started.
        // That lets a test send a late update during a pause or after a stop.
        handler_(DisplayStreamFrameStatus::frameComplete, displayTimeNanoseconds, surface,
                 std::make_shared<const DisplayStreamUpdate>(std::move(refreshed)));
    }
    int starts = 0;
    int stops = 0;

private:
    DisplayStreamHandler handler_;
};

// A picture of solid rectangles painted on the way, kept as the truth the package must show.
class Screen {
public:
    Screen() { fill({0, 0, surfaceWidthPixels, surfaceHeightPixels}, 0x204060); }
    // The maximum edges are excluded: {8, 8, 10, 6} paints columns 8 to 17 and rows 8 to 13.
    // Nothing is clipped, so the rectangle must lie inside the 64 by 48 picture.
    void fill(const Rect& r, std::uint32_t rgb) {
        for (int y = int(r.minY()); y < int(r.maxY()); ++y)
            for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
                std::uint8_t* p = pixels_.data() + (std::size_t(y) * surfaceWidthPixels + x) * 4;
                // The bytes lie as blue, green, red and an unused fourth: 0x204060 is stored as
                // 60, 40, 20, 00.
                p[0] = rgb & 0xff;
                p[1] = (rgb >> 8) & 0xff;
                p[2] = (rgb >> 16) & 0xff;
                p[3] = 0;
            }
    }
    // A fresh surface holding the picture now, as the stream's ring would hand out.
    std::shared_ptr<CaptureSurface> surface() const {
        auto s = std::make_shared<CaptureSurface>(surfaceWidthPixels, surfaceHeightPixels);
        // One copy for the whole picture relies on the surface's rows lying back to back, 64 * 4 =
        // 256 bytes each, as they do in pixels_.
        std::copy(pixels_.begin(), pixels_.end(), s->baseAddress());
        return s;
    }
    const Bytes& pixels() const { return pixels_; }

private:
    Bytes pixels_ = Bytes(std::size_t{surfaceWidthPixels} * surfaceHeightPixels * 4);
};

std::uint64_t atSeconds(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * 1e9));
}

class ScreenGrabberTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run at the same time in separate
        // folders.
        folder = std::filesystem::temp_directory_path() /
                 (std::string("vistrel-grabber-") + info->name() + "-" + std::to_string(::getpid()));
        // A folder left behind by an earlier process with the same id would otherwise mix its
        // files into this package.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "take.vistrelRecord");
        coordinator.path = (folder / "take.vistrelRecord").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A grabber on an injected source, a hand-set clock and disk, writing a real package.
    void make(std::uint32_t frameRate, ByteSinkFactory sinks = {}) {
        EncodeQueueSettings settings;
        settings.sinkFactory = std::move(sinks);
        settings.frameRate = frameRate;
        settings.areaWidthPixels = surfaceWidthPixels;
        settings.areaHeightPixels = surfaceHeightPixels;
        settings.encodeThreads = 2;
        settings.pool = &pool;
        // The queue is made and prepared first, because the grabber is created with a reference to
        // it.
        queue = std::make_unique<VTL3RecordEndcodeQueue>(settings);
        Status prepared = queue->prepareForRecording(coordinator.path);
        ASSERT_TRUE(prepared) << prepared.error();
        ImageGrabberServices services;
        services.openUpdateSource =
            [this](const DisplayStreamConfiguration& config,
                   DisplayStreamHandler handler) -> Result<std::unique_ptr<ScreenGrabberUpdateSource>> {
            streamConfig = config;
            auto s = std::make_unique<InjectedSource>(std::move(handler));
            // Taken before ownership moves into the returned pointer. The test keeps only this
            // plain pointer, which is valid as long as the grabber's side holds the source.
            source = s.get();
            return std::unique_ptr<ScreenGrabberUpdateSource>(std::move(s));
        };
        // Captures the fixture, not a value, so a change to clock or freeDisk counts from the next
        // call on.
        services.clockSeconds = [this] { return clock; };
        services.freeDiskSpace = [this](const std::string&) { return freeDisk; };
        // Tests read statistics and error counts straight after a delivery, which needs the work
        // done by the time deliver returns.
        services.synchronousWork = true;
        auto created = VTL3RecordImageGrabber::create(frameRate, RecordMode::Area, *queue, coordinator,
                                                      RecordQuality::High, services);
        ASSERT_TRUE(created) << created.error();
        grabber = std::move(created).value();
        // Set before recording starts: the fake coordinator passes a stop request on to this
        // pointer and, while it is null, only counts the request.
        coordinator.grabber = grabber.get();
        grabber->startProcessQueue();
        grabber->startRecord();
        grabber->setWriteToMovie();
    }

    // Sets the encoder pressure by hand: the queue no longer reports its own.
    void pressure(double value) {
        // The handler is taken out before the value is set, so that a report from the queue cannot
        // replace it afterwards.
        queue->setPressureHandler({});
        grabber->setEncodeQueuePressure(value);
    }

    // Delivers the screen as it is now at clock time `seconds`.
    void deliver(double seconds, std::vector<Rect> changed) {
        // The clock and the display time get the same instant. Disk checks and the stop go by the
        // clock and frame times by the display time, so the two must agree for the expected
        // numbers to hold.
        clock = seconds;
        source->deliver(atSeconds(seconds), screen.surface(), std::move(changed));
    }

    // The recording stops at whatever clock holds now, which sets the time of the stop frame. The
    // package is loaded only after finalizeRecord, so its entries include that frame. A failed
    // load fails the test but still returns the package.
    TestPackage finish() {
        grabber->stopRecord();
        grabber->finalizeRecord();
        TestPackage package;
        std::string error;
        EXPECT_TRUE(package.load(coordinator.path, error)) << error;
        return package;
    }

    // Rebuilds the picture after frame `last` and compares it with `expected`.
    testing::PictureError pictureAfter(const TestPackage& package, std::size_t last, const Bytes& expected) {
        // Replay starts at frame 0 with an empty picture, because a changed-block frame holds only
        // what differs from the frames before it. `last` is included.
        Bytes picture;
        std::string error;
        for (std::size_t i = 0; i <= last; ++i)
            EXPECT_TRUE(package.applyFrame(i, picture, error)) << error;
        return testing::comparePictures(picture.data(), expected.data(),
                                        std::size_t{surfaceWidthPixels} * surfaceHeightPixels,
                                        surfaceWidthPixels);
    }

    // The error of `expected` encoded whole as a key frame at the quality frame `last` was sent
    // with: changes are sent as whole cells, so their edges may be as wrong as a key frame's.
    double keyFrameTileError(const TestPackage& package, std::size_t last, const Bytes& expected) {
        FrameMetaRecord record;
        std::string error;
        EXPECT_TRUE(package.record(last, record, error)) << error;
        // A record without changed rectangles carries the quality itself; otherwise the first
        // rectangle's quality stands for the whole frame.
        const std::uint64_t quality =
            record.changedRects.empty() ? record.jpegQuality : record.changedRects.front().jpegQuality;
        JpegCompressor compressor;
        JpegOutputBuffer stream;
        Bytes picture(expected.size());
        // Encoding and decoding with the same quality leaves just the loss that JPEG itself
        // causes, measured on the worst tile.
        EXPECT_TRUE(compressor.encode(expected.data(), surfaceWidthPixels, surfaceHeightPixels,
                                      surfaceWidthPixels * 4, int(quality), stream));
        EXPECT_TRUE(decompressJPEGData(stream.data(), stream.sizeBytes(), quality,
                                       {picture.data(), 0, surfaceWidthPixels, surfaceHeightPixels}));
        return testing::comparePictures(picture.data(), expected.data(),
                                        std::size_t{surfaceWidthPixels} * surfaceHeightPixels,
                                        surfaceWidthPixels)
            .worstTileMean;
    }
    // Whether the picture after frame `last` is as close to `expected` as a key frame would be.
    void expectRebuilt(const TestPackage& package, std::size_t last, const Bytes& expected) {
        // The bound is at least 6: a key frame error of 3 gives max(6, 5) = 6, and one of 7.5
        // gives 9.5. The extra 2 allows for blocks that were encoded on their own.
        const double bound = std::max(6.0, keyFrameTileError(package, last, expected) + 2.0);
        EXPECT_LT(pictureAfter(package, last, expected).worstTileMean, bound);
    }

    std::filesystem::path folder;
    // Members are destroyed in reverse order, so the pool, the coordinator and the queue outlive
    // the grabber, and the pool outlives the queue that was given its address.
    VTLMallocPool pool;
    // The area lies away from the screen's origin, so a lost or swapped offset shows in the
    // stream's source rectangle.
    FakeCoordinator coordinator{Rect(100, 50, surfaceWidthPixels, surfaceHeightPixels)};
    std::unique_ptr<VTL3RecordEndcodeQueue> queue;
    std::unique_ptr<VTL3RecordImageGrabber> grabber;
    InjectedSource* source = nullptr;
    DisplayStreamConfiguration streamConfig;
    Screen screen;
    double clock = 100.0;
    // 50 GB, far above the 1 GB limit, so only tests that lower it meet the disk check. An empty
    // value means that the free space could not be read.
    std::optional<std::uint64_t> freeDisk = std::uint64_t{50} * 1000 * 1000 * 1000;
};

TEST_F(ScreenGrabberTest, OpensTheStreamOnTheRecordedAreaAndRefusesFrameRatesBelowTwo) {
    make(30);
    EXPECT_EQ(streamConfig.displayID, 1u);
    // The area goes through as the coordinator gives it. Flipped against the 1080 high screen, y
    // would be 1080 - 50 - 48 = 982 instead of 50.
    EXPECT_EQ(streamConfig.sourceRect, (Rect{100, 50, surfaceWidthPixels, surfaceHeightPixels}));
    EXPECT_EQ(streamConfig.outputWidth, surfaceWidthPixels);
    EXPECT_EQ(streamConfig.outputHeight, surfaceHeightPixels);
    EXPECT_EQ(streamConfig.queueDepth, 8);
    EXPECT_DOUBLE_EQ(streamConfig.minimumFrameTimeSeconds, 1.0 / 30);
    EXPECT_EQ(coordinator.started, 1);
    EXPECT_EQ(source->starts, 1);

    for (std::uint64_t rate : {0u, 1u}) {
        auto refused = VTL3RecordImageGrabber::create(rate, RecordMode::FullScreen, *queue, coordinator,
                                                      RecordQuality::High);
        EXPECT_FALSE(refused);
        EXPECT_NE(refused.error().find("at least 2 frames per second"), std::string::npos) << refused.error();
    }
    ImageGrabberServices noDisplay;
    noDisplay.openUpdateSource = [](const DisplayStreamConfiguration&, DisplayStreamHandler)
        -> Result<std::unique_ptr<ScreenGrabberUpdateSource>> { return fail("No X display"); };
    // The source's own error text must come back unchanged, with nothing put before it.
    auto refused = VTL3RecordImageGrabber::create(30, RecordMode::FullScreen, *queue, coordinator,
                                                  RecordQuality::High, noDisplay);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No X display");
    finish();
}

TEST_F(ScreenGrabberTest, WritesKeyAndChangedBlockFramesThatRebuildThePicture) {
    make(10);
    deliver(100.0, {{0, 0, surfaceWidthPixels, surfaceHeightPixels}});
    screen.fill({8, 8, 10, 6}, 0xff0000);
    deliver(100.1, {{8, 8, 10, 6}});
    screen.fill({0, 0, surfaceWidthPixels, 40}, 0x00ff00); // 83 % of the picture: a key frame
    deliver(100.2, {{0, 0, surfaceWidthPixels, 40}});
    screen.fill({30, 41, 20, 5}, 0x0000ff);
    deliver(100.3, {{30, 41, 20, 5}});
    TestPackage package = finish();

    ASSERT_EQ(package.entries.size(), 5u); // four frames and the stop frame
    // The first frame is whole. The second changes 60 of 3072 pixels, about 2 %, and goes out as
    // blocks, as does the fourth; the stop frame is no key frame either.
    const bool keys[] = {true, false, true, false, false};
    // Times are stored in 1/600 s, so 0.1 s is 60 ticks. The stop frame is left out of this check.
    const std::uint64_t ticks[] = {0, 60, 120, 180};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(package.entries[i].frameIndex, i);
        EXPECT_EQ(package.entries[i].isKeyFrame, keys[i]) << "frame " << i;
        if (i < 4) {
            EXPECT_NEAR(double(package.entries[i].time), double(ticks[i]), 1.0) << "frame " << i;
        }
    }
    EXPECT_EQ(package.header.displaySizeHorizontal, surfaceWidthPixels);
    EXPECT_EQ(package.header.numberFrameEntries, 5u);
    expectRebuilt(package, 3, screen.pixels());
    // The statistics count the four pictures, while the package has a fifth entry for the stop
    // frame.
    EXPECT_EQ(grabber->statistics().kept, 4u);
    EXPECT_EQ(coordinator.done, 1);
    // The first frame made a thumbnail.
    EXPECT_GE(package.thumbMeta.size() / 16, 1u);
    EXPECT_EQ(package.thumbMeta.size() / 16, grabber->statistics().thumbnails);
}

TEST_F(ScreenGrabberTest, ChangesOfSkippedAndDroppedUpdatesReachTheNextFrame) {
    make(30);
    deliver(100.0, {{0, 0, surfaceWidthPixels, surfaceHeightPixels}});
    // Above pressure 5 no frame is made at all.
    pressure(6.0);
    screen.fill({0, 0, 16, 16}, 0xffffff);
    // Skipped because 6 is above the limit of 5, so the white square is so far known only as a
    // held-back change.
    deliver(100.002, {{0, 0, 16, 16}});
    // Moderate pressure: a costly frame soon after the last one is dropped.
    pressure(2.0);
    screen.fill({40, 30, 20, 16}, 0xff00ff);
    // Time is counted from the kept frame at 100.0, not from the skipped update. 4 ms at 30 frames
    // per second is only 30 * 0.004 = 0.12 of a frame, which leaves little room for the cost.
    deliver(100.004, {{40, 30, 20, 16}});
    auto s = grabber->statistics();
    EXPECT_EQ(s.skipped, 1u);
    EXPECT_EQ(s.dropped, 1u);
    EXPECT_EQ(s.kept, 1u);
    // Pressure gone: a small change carries everything held back.
    pressure(0.0);
    screen.fill({20, 20, 2, 2}, 0x00ffff);
    deliver(100.03, {{20, 20, 2, 2}});
    TestPackage package = finish();

    // The first picture, the last delivery and the stop frame. The skipped and the dropped update
    // have no entries of their own.
    ASSERT_EQ(package.entries.size(), 3u);
    EXPECT_EQ(package.entries[1].frameIndex, 1u);
    // The three changes together are 256 + 320 + 4 = 580 of 3072 pixels, about 19 %, so blocks are
    // enough.
    EXPECT_FALSE(package.entries[1].isKeyFrame);
    // The last update named only the 2 by 2 square, so this comparison fails if the white or the
    // magenta area was lost.
    expectRebuilt(package, 1, screen.pixels());
}

TEST_F(ScreenGrabberTest, PausedTimeIsLeftOutAndUpdatesWhilePausedAreIgnored) {
    make(10);
    deliver(100.0, {{0, 0, surfaceWidthPixels, surfaceHeightPixels}});
    screen.fill({0, 0, 4, 4}, 0xffffff);
    deliver(100.5, {{0, 0, 4, 4}});
    clock = 100.6;
    grabber->setPaused(true);
    // A second pause must do nothing, so the source has been stopped only once.
    grabber->setPaused(true);
    EXPECT_EQ(source->stops, 1);
    deliver(105.0, {{0, 0, 4, 4}}); // a late update while paused
    clock = 110.6;
    grabber->setPaused(false);
    // One start from make and one from the resume.
    EXPECT_EQ(source->starts, 2);
    screen.fill({4, 4, 4, 4}, 0x000000);
    deliver(110.7, {{4, 4, 4, 4}});
    clock = 111.0;
    TestPackage package = finish();

    // Frames at 100.0, 100.5 and 110.7 and the stop frame; the update at 105.0 leaves no entry.
    ASSERT_EQ(package.entries.size(), 4u);
    // At 600 ticks per second, 0.5 s is 300. With the 10 s pause taken out, 110.7 becomes 0.7 s or
    // 420 ticks, and the stop at 111.0 becomes 1.0 s or 600.
    EXPECT_EQ(package.entries[1].time, 300u);
    EXPECT_NEAR(double(package.entries[2].time), 420.0, 1.0); // 0.7 s: follows on from 0.5 s
    EXPECT_NEAR(double(package.entries[3].time), 600.0, 1.0); // the stop frame at 1.0 s
}

// Fails every append once the first `budget` appends to the file went through.
class FailingSink final : public ByteSink {
public:
    FailingSink(std::unique_ptr<ByteSink> inner, int budget)
        : inner_(std::move(inner))
        , budget_(budget) {}
    Status append(const std::uint8_t* data, std::size_t size) override {
        // The budget falls with every call and goes below zero, so once an append has failed the
        // later ones fail too.
        if (budget_-- > 0) return inner_->append(data, size);
        return fail("Writing failed: Input/output error.");
    }
    // Writing at an offset, truncating and closing still reach the real file, so the package can
    // be finished after the failure.
    Status writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
        return inner_->writeAt(offset, data, size);
    }
    Status truncate(std::uint64_t size) override { return inner_->truncate(size); }
    Status close() override { return inner_->close(); }

private:
    std::unique_ptr<ByteSink> inner_;
    int budget_;
};

TEST_F(ScreenGrabberTest, AWriteFailureIsReportedAsErrorOneWithThePackageKept) {
    make(10, [](const std::string& path) -> Result<std::unique_ptr<ByteSink>> {
        auto inner = FileByteSink::create(path);
        // Only the file named vtldata gets the failing sink. The others, and a sink that could not
        // be created, are returned as they are.
        if (!inner || std::filesystem::path(path).filename() != "vtldata") return inner;
        // A budget of 1 lets the first frame's data through and fails the append for the second.
        return std::unique_ptr<ByteSink>(std::make_unique<FailingSink>(std::move(inner).value(), 1));
    });
    deliver(100.0, {{0, 0, surfaceWidthPixels, surfaceHeightPixels}});
    screen.fill({1, 1, 2, 2}, 0xff0000);
    deliver(100.1, {{1, 1, 2, 2}});
    TestPackage package = finish();
    EXPECT_EQ(coordinator.errors, std::vector<int>{1});
    EXPECT_EQ(coordinator.done, 1);
    ASSERT_EQ(package.entries.size(), 2u) << "the frame before the failure and the stop record";
    EXPECT_FALSE(package.entries[1].isKeyFrame);
}

TEST_F(ScreenGrabberTest, LowDiskSpaceStopsWithErrorOneAndStillFinishesThePackage) {
    make(10);
    deliver(100.0,
            {{0, 0, surfaceWidthPixels, surfaceHeightPixels}}); // checked before the first frame: room enough
    // 999 MB is just under the limit of 1 GB, counted as 1000 * 1000 * 1000 bytes.
    freeDisk = std::uint64_t{999} * 1000 * 1000;
    screen.fill({1, 1, 2, 2}, 0xff0000);
    // 9.9 s after the check at 100.0, so the free space is not read again and the frame is kept
    // although the disk is already low.
    deliver(109.9, {{1, 1, 2, 2}}); // less than 10 seconds since that check
    EXPECT_EQ(coordinator.stopRequests, 0);
    screen.fill({3, 3, 2, 2}, 0x00ff00);
    // Exactly 10 s after the last check, so the space is read again. The update that sets off the
    // stop is still written as a frame.
    deliver(110.0, {{3, 3, 2, 2}});
    EXPECT_EQ(coordinator.stopRequests, 1);
    EXPECT_EQ(coordinator.errors, std::vector<int>{1});
    EXPECT_EQ(coordinator.failures,
              std::vector<std::string>{"Recording stopped, less than 1 GB left on disk."})
        << "a stop at once, with its reason";
    // The fake coordinator stopped the grabber when it was asked to, so this update finds the
    // recording over.
    deliver(125.0, {{3, 3, 2, 2}}); // after the stop: ignored, no second request
    EXPECT_EQ(coordinator.stopRequests, 1);
    TestPackage package = finish();
    // Frames at 100.0, 109.9 and 110.0 and the stop frame. Frame 2 already shows the green square
    // painted just before the stop.
    ASSERT_EQ(package.entries.size(), 4u);
    EXPECT_EQ(package.header.numberFrameEntries, 4u);
    expectRebuilt(package, 2, screen.pixels());

    // A disk whose free space cannot be read does not stop anything.
    FakeCoordinator other{Rect(100, 50, surfaceWidthPixels, surfaceHeightPixels)};
    other.path = coordinator.path;
    ImageGrabberServices unreadable;
    unreadable.openUpdateSource =
        [](const DisplayStreamConfiguration&,
           DisplayStreamHandler h) -> Result<std::unique_ptr<ScreenGrabberUpdateSource>> {
        return std::unique_ptr<ScreenGrabberUpdateSource>(std::make_unique<InjectedSource>(std::move(h)));
    };
    unreadable.clockSeconds = [this] { return clock; };
    unreadable.freeDiskSpace = [](const std::string&) { return std::optional<std::uint64_t>(); };
    auto created = VTL3RecordImageGrabber::create(10, RecordMode::FullScreen, *queue, other,
                                                  RecordQuality::High, unreadable);
    ASSERT_TRUE(created);
    auto g = std::move(created).value();
    // Well past the 10 s between checks, so that the answer comes from the unreadable disk and not
    // from a check that was not yet due.
    clock += 60;
    EXPECT_FALSE(g->checkFreeDiskSpace());
    EXPECT_EQ(other.stopRequests, 0);
}

// A disk that is nearly full when the recording starts takes its first frame and no more.
TEST_F(ScreenGrabberTest, ANearlyFullDiskIsFoundBeforeTheFirstFrame) {
    // 64 << 20 is 67,108,864 bytes, far under 1 GB. It is set before make, so the low figure is
    // there from the first check on.
    freeDisk = std::uint64_t{64} << 20;
    make(10);
    deliver(100.0, {{0, 0, surfaceWidthPixels, surfaceHeightPixels}});
    EXPECT_EQ(coordinator.stopRequests, 1);
    EXPECT_EQ(coordinator.errors, std::vector<int>{1});
    ASSERT_EQ(coordinator.failures.size(), 1u);
    screen.fill({1, 1, 2, 2}, 0xff0000);
    deliver(100.1, {{1, 1, 2, 2}});
    TestPackage package = finish();
    // The check at the first update asks for the stop, yet that picture is still written. The
    // update at 100.1 comes after the stop and adds nothing.
    ASSERT_EQ(package.entries.size(), 2u) << "one frame and the stop record";
    EXPECT_TRUE(package.entries[0].isKeyFrame);
}

} // namespace
} // namespace vtl
