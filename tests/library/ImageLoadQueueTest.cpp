/*
 * Tests a queue that decodes images away from the main loop, hands the results over in batches
 * when that loop runs, and keeps them in a cache with a byte limit. FakeDecoder takes the place of
 * real decoding and can hold a decode at a gate, so a test can fix what is queued, in hand or
 * finished at a given moment. The usual order is to close the gate, load, wait for a start, check
 * the queue, open the gate and run the main loop until Deliveries has the results.
 */
#include "library/ImageLoadQueue.h"

#include "platform/foundation/DispatchMainLoop.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vtl;

namespace {

// Decodes "WxH" paths into images of that size, "bad" into a failure; holds each decode until
// the test lets it go when gated.
class FakeDecoder {
public:
    // The returned function keeps a pointer to this object, so the decoder must outlive the
    // decodes made through it.
    ImageLoadQueue::Decoder decoder() {
        return [this](const std::string& path, const std::atomic<bool>&) -> Result<BitmapImage> {
            std::unique_lock lock(mutex_);
            started_.push_back(path);
            // Announce the start before blocking, so that waitForStarts can return while this
            // decode is still held at the gate.
            changed_.notify_all();
            changed_.wait(lock, [&] { return !gated_ || released_ > 0; });
            // One permit lets one decode through: release(4) with five requests leaves the fifth
            // waiting.
            if (gated_) --released_;
            ++returned_;
            changed_.notify_all();
            if (path == "bad") return fail("Not a picture.");
            const auto x = path.find('x');
            return BitmapImage(std::stoul(path.substr(0, x)), std::stoul(path.substr(x + 1)));
        };
    }
    void gate() {
        std::lock_guard lock(mutex_);
        gated_ = true;
    }
    void release(int count = 1) {
        std::lock_guard lock(mutex_);
        released_ += count;
        changed_.notify_all();
    }
    // Unlike release, this lets through the waiting decode and those that come later, without
    // counting.
    void open() {
        std::lock_guard lock(mutex_);
        gated_ = false;
        changed_.notify_all();
    }
    // The time limit turns a decode that never starts into a failed test instead of a hang.
    bool waitForStarts(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return started_.size() >= count; });
    }
    bool waitForReturns(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return returned_ >= count; });
    }
    std::vector<std::string> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    // Guards the list of starts, the gate and the counts, which the decode function and the test
    // touch from different threads.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    bool gated_ = false;
    int released_ = 0;
    std::size_t returned_ = 0;
};

// Collects what the queue delivers. It has no lock, as batches arrive while the test itself runs
// the main loop.
struct Deliveries {
    std::vector<ImageLoadQueue::Loaded> loaded;
    int batches = 0;
    ImageLoadQueue::Delivery delivery() {
        return [this](const std::vector<ImageLoadQueue::Loaded>& batch) {
            ++batches;
            loaded.insert(loaded.end(), batch.begin(), batch.end());
        };
    }
};

// The id serves as the path too, so the name a test uses to look up an image is also what its
// decoder reads.
ImageLoadQueue::Request request(const std::string& id, std::size_t index = 0) {
    return {id, id, index};
}

} // namespace

// The gate keeps the first decode in hand so that the other requests really pile up; they then
// come out newest first, as 4x4, 3x3, 2x2. Without the gate the order would depend on thread
// timing.
TEST(ImageLoadQueueTest, NewestRequestFirstAndEachItemOnce) {
    FakeDecoder decoder;
    decoder.gate();
    Deliveries deliveries;
    ImageLoadQueue queue(decoder.decoder(), deliveries.delivery());
    queue.load(request("1x1", 0));
    ASSERT_TRUE(decoder.waitForStarts(1));
    // While the first is decoded, three more come; one of them twice.
    queue.load(request("2x2", 1));
    queue.load(request("3x3", 2));
    queue.load(request("2x2", 1));
    queue.load(request("4x4", 3));
    EXPECT_TRUE(queue.isLoading("2x2"));
    // The repeated 2x2 adds no entry, and 1x1 is no longer counted because its decode has begun.
    EXPECT_EQ(queue.queuedCount(), 3u);
    decoder.open();
    ASSERT_TRUE(runMainLoopUntil([&] { return deliveries.loaded.size() == 4; }, 20));
    EXPECT_EQ(decoder.started(), (std::vector<std::string>{"1x1", "4x4", "3x3", "2x2"}));
    ASSERT_NE(queue.image("3x3"), nullptr);
    EXPECT_EQ(queue.image("3x3")->width(), 3u);
    EXPECT_FALSE(queue.isLoading("3x3"));
    // A cached item is not queued again.
    queue.load(request("3x3", 2));
    EXPECT_EQ(queue.queuedCount(), 0u);
    EXPECT_FALSE(queue.isLoading("3x3"));
}

// A failed item is remembered until forgetFailures, so the three repeated loads add no decode and
// only the load after it makes the second one.
TEST(ImageLoadQueueTest, FailuresWaitForTheNextReload) {
    FakeDecoder decoder;
    Deliveries deliveries;
    ImageLoadQueue queue(decoder.decoder(), deliveries.delivery());
    queue.load(request("bad", 7));
    ASSERT_TRUE(runMainLoopUntil([&] { return !deliveries.loaded.empty(); }, 20));
    EXPECT_FALSE(deliveries.loaded[0].succeeded);
    EXPECT_EQ(deliveries.loaded[0].index, 7u);
    EXPECT_TRUE(queue.hasFailed("bad"));
    // Redraws ask again and again: nothing is decoded.
    for (int i = 0; i < 3; ++i)
        queue.load(request("bad", 7));
    EXPECT_EQ(queue.queuedCount(), 0u);
    EXPECT_EQ(decoder.started().size(), 1u);
    queue.forgetFailures();
    queue.load(request("bad", 7));
    ASSERT_TRUE(runMainLoopUntil([&] { return deliveries.loaded.size() == 2; }, 20));
    EXPECT_EQ(decoder.started().size(), 2u);
}

TEST(ImageLoadQueueTest, ResultsBatchPerMainLoopPass) {
    FakeDecoder decoder;
    decoder.gate();
    Deliveries deliveries;
    ImageLoadQueue queue(decoder.decoder(), deliveries.delivery());
    for (int i = 1; i <= 5; ++i)
        queue.load(request(std::to_string(i) + "x1", std::size_t(i)));
    // Four finish while the main loop does not run; the fifth is held. Its start means the four
    // results are handed over.
    decoder.release(4);
    ASSERT_TRUE(decoder.waitForStarts(5));
    ASSERT_TRUE(runMainLoopUntil([&] { return deliveries.loaded.size() == 4; }, 20));
    // One batch for four results shows that finished decodes wait together for the next pass of
    // the main loop.
    EXPECT_EQ(deliveries.batches, 1);
    decoder.open();
    ASSERT_TRUE(runMainLoopUntil([&] { return deliveries.loaded.size() == 5; }, 20));
    EXPECT_EQ(deliveries.batches, 2);
}

TEST(ImageLoadQueueTest, OffScreenRequestsAreDroppedAndStopKeepsWhatIsInHand) {
    FakeDecoder decoder;
    decoder.gate();
    Deliveries deliveries;
    ImageLoadQueue queue(decoder.decoder(), deliveries.delivery());
    queue.load(request("1x1"));
    ASSERT_TRUE(decoder.waitForStarts(1));
    queue.load(request("2x2"));
    queue.load(request("3x3"));
    queue.setVisibleItems({"3x3"});
    EXPECT_EQ(queue.queuedCount(), 1u);
    EXPECT_FALSE(queue.isLoading("2x2"));
    queue.stopLoading();
    EXPECT_EQ(queue.queuedCount(), 0u);
    decoder.open();
    // The decode that was in hand still arrives and is cached.
    ASSERT_TRUE(runMainLoopUntil([&] { return deliveries.loaded.size() == 1; }, 20));
    EXPECT_NE(queue.image("1x1"), nullptr);
    EXPECT_EQ(decoder.started(), std::vector<std::string>{"1x1"});
}

TEST(ImageLoadQueueTest, LateResultsOfAGoneOwnerAreDropped) {
    FakeDecoder decoder;
    decoder.gate();
    Deliveries deliveries;
    auto queue = std::make_unique<ImageLoadQueue>(decoder.decoder(), deliveries.delivery());
    queue->load(request("1x1"));
    ASSERT_TRUE(decoder.waitForStarts(1));
    queue->load(request("2x2"));
    // Letting go while a decode is in hand returns at once.
    queue.reset();
    // Opened only after the queue is gone, so the result is certain to come too late.
    decoder.open();
    ASSERT_TRUE(decoder.waitForReturns(1));
    // Run the main loop until it has nothing left, so that a result posted to it would have
    // reached Deliveries before the check.
    while (runMainLoopOnce()) {
    }
    EXPECT_TRUE(deliveries.loaded.empty());
    // The queued request is never decoded.
    EXPECT_EQ(decoder.started(), std::vector<std::string>{"1x1"});
}

TEST(ImageLoadQueueTest, EvictsLeastRecentlyUsedButNeverWhatIsOnScreen) {
    // Each 16 × 16 image is 1 KiB; room for three.
    Deliveries deliveries;
    ImageLoadQueue queue(FakeDecoder().decoder(), deliveries.delivery(), 3 * 1024);
    queue.setVisibleItems({"a"});
    queue.cacheImage("a", BitmapImage(16, 16));
    queue.cacheImage("b", BitmapImage(16, 16));
    queue.cacheImage("c", BitmapImage(16, 16));
    ASSERT_NE(queue.image("b"), nullptr); // b is now more recent than c
    // The fourth image takes the cache to 4 KiB against a limit of 3. a is the oldest but visible,
    // and b was just read, so c goes.
    queue.cacheImage("d", BitmapImage(16, 16));
    EXPECT_NE(queue.image("a"), nullptr) << "on screen";
    EXPECT_EQ(queue.image("c"), nullptr) << "least recently used";
    EXPECT_NE(queue.image("b"), nullptr);
    EXPECT_NE(queue.image("d"), nullptr);
    EXPECT_EQ(queue.cachedBytes(), 3u * 1024);
    // Over the limit with only visible items left: they stay.
    queue.setVisibleItems({"a", "b", "d", "e"});
    queue.cacheImage("e", BitmapImage(16, 16));
    EXPECT_EQ(queue.cachedCount(), 4u);
    // Caching an empty bitmap takes the old entry for e away, so the count drops from 4 to 3.
    queue.cacheImage("e", BitmapImage());
    EXPECT_EQ(queue.cachedCount(), 3u);
    // A flush clears visible images too, unlike eviction.
    queue.flushCache();
    EXPECT_EQ(queue.cachedBytes(), 0u);
}
