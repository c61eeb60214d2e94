#include "TestPackage.h"
#include "platform/imaging/pixels/FrameMemory.h"
#include "platform/imaging/pixels/PixelBufferPool.h"
#include "support/PollUntil.h"
#include "tracks/reader/DecodedFramePool.h"
#include "tracks/reader/VistrelDecoderCachedBuffer.h"
#include "tracks/reader/VistrelRecording.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace vtl {
namespace {

using test::Picture;
using test::TestPackage;

constexpr std::size_t side = 24;
constexpr std::uint64_t framesInAll = 40; // and a stop frame

// 40 frames of 1/30 s with a key frame every 10, each changing a block.
TestPackage makeRecording() {
    TestPackage package(side, side, 10);
    Picture picture = test::smoothPicture(side, side, 0);
    for (std::uint64_t i = 0; i < framesInAll; ++i) {
        if (i % 10 == 0) {
            package.addKeyFrame(picture, i * 20);
        } else {
            test::copyBlock(test::smoothPicture(side, side, int(i)), 0, 0, picture, 8, 0, 16, 16);
            package.addBlockFrame(picture, {}, {{8, 0, 16, 16}}, i * 20);
        }
    }
    package.addStopFrame(framesInAll * 20);
    package.finish();
    return package;
}

double secondsOf(std::uint64_t frame) {
    return frame * 20 / 600.0 + 0.001;
}

struct CacheFixture {
    TestPackage package = makeRecording();
    std::shared_ptr<VistrelRecording> recording = std::make_shared<VistrelRecording>(package.storage());
    VistrelDecoderCachedBuffer cache{recording, 0, 15};

    bool matches(const BitmapImage& image, std::uint64_t frame) const {
        if (image.isEmpty() || image.width() != side || image.height() != side) return false;
        return test::compareBGR(image.data(), package.expected()[frame].bgra.data(), side, side).mean < 3.0;
    }
};

TEST(DecoderCache, SequentialPlaybackGetsEveryFrameInOrder) {
    CacheFixture f;
    std::vector<std::uint64_t> uploaded;
    std::mutex uploadedMutex;
    f.cache.setColorspaceAndStartDecoding("sRGB", [&](std::uint64_t frame, const BitmapImage& image) {
        EXPECT_FALSE(image.isEmpty());
        std::lock_guard lock(uploadedMutex);
        uploaded.push_back(frame);
    });
    ASSERT_TRUE(f.cache.isRunning());
    for (std::uint64_t frame = 0; frame <= framesInAll; ++frame)
        EXPECT_TRUE(f.matches(f.cache.createImageAtTime(secondsOf(frame)), frame)) << frame;
    EXPECT_EQ(f.cache.requestCount(), framesInAll + 1);
    // Near the end the window holds only frames that exist.
    EXPECT_TRUE(
        test::pollUntil([&] { return f.cache.cacheBuffer()->firstFrameNumber() == framesInAll; }, 60));
    EXPECT_LE(f.cache.cacheBuffer()->numberOfFrames(), 1u);
    f.cache.cancelCaching();
    std::lock_guard lock(uploadedMutex);
    // Frames were handed to the upload hook ahead of need (which ones depends on the pace).
    EXPECT_FALSE(uploaded.empty());
}

TEST(DecoderCache, TheWholeWindowIsDecodedAheadWithoutWaitingForARequest) {
    CacheFixture f;
    f.cache.setColorspaceAndStartDecoding("sRGB", {});
    EXPECT_TRUE(test::pollUntil(
        [&] {
            const auto window = f.cache.cacheBuffer()->copyFramesFromBeginning(15);
            return window.size() == 15 && std::all_of(window.begin(), window.end(),
                                                      [](const auto& e) { return e->hasBeenDecoded(); });
        },
        60));
    EXPECT_EQ(f.cache.waitedRequestCount(), 0u);
    EXPECT_TRUE(f.matches(f.cache.createImageAtTime(secondsOf(14)), 14));
    EXPECT_EQ(f.cache.waitedRequestCount(), 0u);
}

TEST(DecoderCache, JumpsAndRepeatsAnswerTheRightFrame) {
    CacheFixture f;
    f.cache.setColorspaceAndStartDecoding("sRGB", {});
    for (std::uint64_t frame : {20u, 21u, 22u, 12u, 12u, 35u, 3u, 39u, 0u, 33u, 34u, 33u})
        EXPECT_TRUE(f.matches(f.cache.createImageAtTime(secondsOf(frame)), frame)) << frame;
    // A request inside the window drops the entries before it on the thread's next pass.
    f.cache.createImageAtTime(secondsOf(5));
    f.cache.createImageAtTime(secondsOf(8));
    EXPECT_TRUE(test::pollUntil([&] { return f.cache.cacheBuffer()->firstFrameNumber() == 8; }, 60));
}

TEST(DecoderCache, RequestsWithoutAFrameReturnAtOnce) {
    CacheFixture f;
    // Not started: there is no thread to wait for.
    EXPECT_TRUE(f.cache.createImageAtTime(0.1).isEmpty());
    f.cache.setColorspaceAndStartDecoding("sRGB", {});
    EXPECT_TRUE(f.cache.createImageAtTime(100.0).isEmpty()); // after the end
    EXPECT_TRUE(f.cache.createImageAtTime(-1.0).isEmpty());
    EXPECT_FALSE(f.cache.createImageAtTime(0.0).isEmpty());
    f.cache.cancelCaching();
    EXPECT_FALSE(f.cache.isRunning());
    EXPECT_TRUE(f.cache.createImageAtTime(0.1).isEmpty());
    // It can be started again.
    EXPECT_TRUE(f.cache.startCache());
    EXPECT_TRUE(f.matches(f.cache.createImageAtTime(secondsOf(7)), 7));

    // A recording that cannot be read gives a cache that never runs.
    auto broken = std::make_shared<VistrelRecording>(std::make_shared<MemoryPackageStorage>());
    VistrelDecoderCachedBuffer brokenCache(broken, 0, 15);
    brokenCache.setColorspaceAndStartDecoding("sRGB", {});
    EXPECT_FALSE(brokenCache.isRunning());
    EXPECT_TRUE(brokenCache.createImageAtTime(0.1).isEmpty());
}

TEST(DecoderCache, CancelWakesEveryWaiter) {
    CacheFixture f;
    // The thread's first upload blocks until released, so later frames stay undecoded.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool open = false;
    f.cache.setColorspaceAndStartDecoding("sRGB", [&](std::uint64_t, const BitmapImage&) {
        std::unique_lock lock(gateMutex);
        gate.wait(lock, [&] { return open; });
    });
    ASSERT_TRUE(test::pollUntil([&] { return f.cache.cacheBuffer()->numberOfFrames() == 15; }, 60));
    std::vector<BitmapImage> results(3);
    std::vector<std::thread> waiters;
    for (std::size_t i = 0; i < results.size(); ++i)
        waiters.emplace_back([&, i] { results[i] = f.cache.createImageAtTime(secondsOf(2 + i)); });
    ASSERT_TRUE(test::pollUntil([&] { return f.cache.waitedRequestCount() == results.size(); }, 60));
    std::thread canceller([&] { f.cache.cancelCaching(); });
    ASSERT_TRUE(test::pollUntil([&] { return !f.cache.isRunning(); }, 60));
    {
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gate.notify_all();
    canceller.join();
    for (auto& waiter : waiters)
        waiter.join();
    // Each waiter came back; a frame it got is the right one.
    for (std::size_t i = 0; i < results.size(); ++i)
        if (!results[i].isEmpty()) {
            EXPECT_TRUE(f.matches(results[i], 2 + i));
        }
}

TEST(DecoderCache, ManyRenderersAtOnceStayConsistent) {
    CacheFixture f;
    f.cache.setColorspaceAndStartDecoding("sRGB", {});
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (std::uint64_t i = 0; i < 30; ++i) {
                const std::uint64_t frame = (i * (t + 1) * 7) % framesInAll;
                const BitmapImage image = f.cache.createImageAtTime(secondsOf(frame));
                // A frame dropped by another thread's jump comes back empty; one that comes is right.
                if (!image.isEmpty() && !f.matches(image, frame)) ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace vtl

namespace vtl {
namespace {

// Decoded on request, a frame is the decoder's own picture handed on: a reader that lets go of each
// frame before asking for the next gets them all in that one picture, never copied; one that keeps
// frames sees each stay as it was, the decoder going on in another picture brought up to date.
TEST(DecoderCache, FramesDecodedOnRequestAreHandedOnUncopiedUnlessKept) {
    struct Reader {
        const char* name;
        std::size_t framesKept;
        std::uint64_t copies; // of the decoder's picture
        std::size_t pictures; // the frames were seen in
        std::uint64_t framesMade;
    };
    const Reader readers[] = {
        {"lets go of each frame first", 0, 0, 1, 0},
        {"keeps the frame before", 1, framesInAll - 1, 2, 1},
        {"keeps every frame", framesInAll, framesInAll - 1, framesInAll, framesInAll - 1},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        CacheFixture f;
        ASSERT_TRUE(f.cache.setDecodesOnRequest());
        f.cache.setColorspaceAndStartDecoding("sRGB", {});
        EXPECT_FALSE(f.cache.setDecodesOnRequest()) << "started already";
        const std::uint64_t madeBefore = frameMemoryAllocationCount();
        struct Kept {
            BitmapImage image;
            std::vector<std::uint8_t> bytes; // as it was handed on
        };
        std::deque<Kept> kept;
        std::set<const std::uint8_t*> pictures;
        for (std::uint64_t frame = 0; frame < framesInAll; ++frame) {
            const BitmapImage image = f.cache.createImageAtTime(secondsOf(frame));
            ASSERT_TRUE(f.matches(image, frame)) << "frame " << frame;
            pictures.insert(image.data());
            for (const Kept& k : kept)
                ASSERT_TRUE(std::equal(k.bytes.begin(), k.bytes.end(), k.image.data()))
                    << "a frame kept changed when frame " << frame << " was decoded";
            if (reader.framesKept == 0) continue;
            kept.push_back(
                {image, std::vector<std::uint8_t>(image.data(), image.data() + image.byteCount())});
            if (kept.size() > reader.framesKept) kept.pop_front();
        }
        EXPECT_EQ(f.cache.heldPictureCopyCount(), reader.copies);
        EXPECT_EQ(pictures.size(), reader.pictures);
        EXPECT_EQ(frameMemoryAllocationCount() - madeBefore, reader.framesMade);
        EXPECT_FALSE(f.cache.isRunning()) << "a thread decodes beside the requests";
        f.cache.cancelCaching();
        EXPECT_TRUE(f.cache.createImageAtTime(secondsOf(0)).isEmpty()) << "answered after a cancel";
    }
}

TEST(PixelBufferPool, PixelsComeBackWhenTheLastCopyIsDropped) {
    PixelBufferPool pool(8, 4, 2);
    BitmapImage a = pool.take();
    BitmapImage b = pool.take();
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.bytesPerRow(), 32u);
    const std::uint8_t* pixelsOfA = a.data();
    BitmapImage stillHeld = a;
    a = BitmapImage();
    EXPECT_EQ(pool.keptCount(), 0u); // a copy still holds them
    stillHeld = BitmapImage();
    EXPECT_EQ(pool.keptCount(), 1u);
    EXPECT_EQ(pool.take().data(), pixelsOfA);
    // At most maxKept are kept; images may outlive their pool.
    BitmapImage c = pool.take(), d = pool.take(), e = pool.take();
    c = d = e = BitmapImage();
    EXPECT_EQ(pool.keptCount(), 2u);
    auto shortLived = std::make_unique<PixelBufferPool>(8, 4, 2);
    BitmapImage orphan = shortLived->take();
    shortLived.reset();
    orphan = BitmapImage();
}

TEST(DecodedFramePool, AFramesVersionComesBackWithItsPixelsAndIsKnownOnlyWhileHandedOut) {
    DecodedFramePool pool(8, 4, 1);
    DecodedFramePool::Taken first = pool.take();
    ASSERT_FALSE(first.image.isEmpty());
    EXPECT_FALSE(first.heldVersion) << "new pixels hold nothing";
    const std::uint8_t* pixels = first.image.data();
    pool.setVersion(first.image, 7);
    EXPECT_EQ(pool.versionOf(pixels), std::optional<std::uint64_t>(7));
    first = {};
    EXPECT_FALSE(pool.versionOf(pixels)) << "pixels back on the shelf belong to no frame";
    DecodedFramePool::Taken again = pool.take();
    EXPECT_EQ(again.image.data(), pixels);
    EXPECT_EQ(again.heldVersion, std::optional<std::uint64_t>(7));
    // A frame whose filling failed holds nothing usable any more.
    pool.setVersion(again.image, std::nullopt);
    again = {};
    EXPECT_FALSE(pool.take().heldVersion);
    // Pixels beyond what the pool keeps are freed, and new ones hold nothing.
    DecodedFramePool::Taken a = pool.take(), b = pool.take();
    pool.setVersion(a.image, 1);
    pool.setVersion(b.image, 2);
    a = {};
    b = {};
    EXPECT_EQ(pool.keptCount(), 1u);
}

// Memory for frames of any size comes zeroed and usable to its last byte, and goes back whole: a
// second one of the size is zeroed again.
TEST(FrameMemory, ComesZeroedAndUsableToItsLastByte) {
    EXPECT_FALSE(allocateFrameMemory(0));
    for (const std::size_t bytes : {std::size_t(1000), std::size_t(2) << 20, std::size_t(1920) * 1080 * 4,
                                    (std::size_t(6) << 20) + 4096}) {
        SCOPED_TRACE(bytes);
        for (int round = 0; round < 2; ++round) {
            FrameMemory memory = allocateFrameMemory(bytes);
            ASSERT_TRUE(memory);
            EXPECT_TRUE(
                std::all_of(memory.get(), memory.get() + bytes, [](std::uint8_t b) { return b == 0; }));
            std::fill(memory.get(), memory.get() + bytes, std::uint8_t(0xa5));
            EXPECT_EQ(memory[bytes - 1], 0xa5);
        }
    }
}

} // namespace
} // namespace vtl
