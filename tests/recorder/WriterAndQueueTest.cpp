/*
 * Checks three parts of the recorder on their own: a file writer with commit and rollback, a queue
 * that hands items on by index, and a tracker that turns changed pixels into a quality factor. The
 * writer works on real paths and is judged by the bytes left in the file. The queue runs callbacks
 * that fill plain vectors, so a test stops the queue before it reads what was processed. The
 * tracker is given its times as arguments and needs no clock.
 */
#include "TestPackage.h"
#include "recorder/VTL3RecorderEncodeQueueQualityTracker.h"
#include "recorder/VTLBufferedWriter.h"
#include "recorder/VTLMessageQueue.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace vtl {
namespace {

// The process id in the name keeps test programs running side by side from sharing a file.
std::string tempFile(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid())))
        .string();
}

TEST(VTLBufferedWriter, CommitsRollsBackAndRewrites) {
    const std::string path = tempFile("writer");
    auto opened = VTLBufferedWriter::open(path, {});
    ASSERT_TRUE(opened) << opened.error();
    auto writer = std::move(opened).value();
    ASSERT_TRUE(writer->writeData("header--", 8));
    ASSERT_TRUE(writer->commit());
    // More than the buffer can hold, so the rollback below has to undo more than buffered bytes.
    std::vector<std::uint8_t> big(VTLBufferedWriter::defaultBufferBytes + 10, 'x'); // bypasses the buffer
    ASSERT_TRUE(writer->writeData("ab", 2));
    ASSERT_TRUE(writer->writeData(big.data(), big.size()));
    // The position counts uncommitted bytes too.
    EXPECT_EQ(writer->currentPosition(), 8 + 2 + big.size());
    // Goes back to the last commit, the 8 header bytes, and drops both writes after it.
    ASSERT_TRUE(writer->rollback());
    EXPECT_EQ(writer->currentPosition(), 8u);
    ASSERT_TRUE(writer->writeData("tail", 4));
    ASSERT_TRUE(writer->commit());
    // Replaces 6 of the 8 header bytes in place; the two dashes after them stay.
    ASSERT_TRUE(writer->rewriteCommitted(0, "HEADER", 6));
    // 12 bytes are committed, and 10 + 4 = 14 reaches past them. The refusal also leaves the
    // writer failed.
    EXPECT_FALSE(writer->rewriteCommitted(10, "past", 4));
    EXPECT_TRUE(writer->failed());
    writer->closeFile();
    const auto bytes = testing::readFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "HEADER--tail");
    std::filesystem::remove(path);
}

// On Linux `/dev/full` can be opened, but writes to it fail for lack of space, so the error path
// runs without filling a disk.
TEST(VTLBufferedWriter, AFullDiskIsReportedNotSwallowed) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    auto opened = VTLBufferedWriter::open("/dev/full", {});
    ASSERT_TRUE(opened) << opened.error();
    auto writer = std::move(opened).value();
    EXPECT_TRUE(writer->writeData("buffered", 8)); // only buffered so far
    // The commit is what sends the buffered bytes to the device, so the error appears here and not
    // at the write.
    EXPECT_FALSE(writer->commit());
    EXPECT_TRUE(writer->failed());
    EXPECT_NE(writer->error().find("No space"), std::string::npos) << writer->error();
    // A failure is lasting: later writes are refused, and closing reports it too.
    EXPECT_FALSE(writer->writeData("more", 4));
    EXPECT_FALSE(writer->closeFile());

    auto missing = VTLBufferedWriter::open("/nonexistent-folder/file", {});
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error().find("/nonexistent-folder/file"), std::string::npos);
}

struct Item {
    std::int64_t index;
};

TEST(VTLMessageQueue, ProcessesInIndexOrderWhateverTheArrivalOrder) {
    VTLMessageQueue<Item> queue([](const Item& item) { return item.index; });
    // Has no lock of its own, so it must not be read before `stopProcessing` has returned.
    std::vector<std::int64_t> processed;
    std::atomic<int> setUps{0}, tearDowns{0};
    // The second and third functions run once for the whole run, not once per item.
    ASSERT_TRUE(queue.startProcessing([&](Item item) { processed.push_back(item.index); }, [&] { ++setUps; },
                                      [&] { ++tearDowns; }));
    // 2 comes first but has to wait until 0 and 1 are there.
    for (std::int64_t index : {2, 0, 1, 5, 4, 3})
        queue.addObject({index});
    // Without an argument the queue works off what it holds before it stops.
    queue.stopProcessing();
    EXPECT_EQ(processed, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(setUps, 1);
    EXPECT_EQ(tearDowns, 1);
}

// Producer t adds t, t + 4, t + 8 and so on, so the four together deliver 0 to 399 once each, in
// an order that changes from run to run.
TEST(VTLMessageQueue, ConcurrentProducersAndStoppingWithAGap) {
    VTLMessageQueue<Item> queue([](const Item& item) { return item.index; });
    std::vector<std::int64_t> processed;
    ASSERT_TRUE(queue.startProcessing([&](Item item) { processed.push_back(item.index); }));
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&queue, t] {
            for (std::int64_t i = t; i < 400; i += 4)
                queue.addObject({i});
        });
    for (std::thread& producer : producers)
        producer.join();
    // 400 never arrives: stopping must not wait for it for ever.
    queue.addObject({401});
    queue.addObject({402});
    queue.stopProcessing();
    // 400 items from the producers and the two behind the gap.
    ASSERT_EQ(processed.size(), 402u);
    for (std::size_t i = 0; i < 400; ++i)
        ASSERT_EQ(processed[i], std::int64_t(i));
    EXPECT_EQ(processed[400], 401);

    // Skipping drops what is still queued; dropping every second object hands them to the drop hook.
    VTLMessageQueue<Item> blocked([](const Item& item) { return item.index; });
    std::vector<std::int64_t> dropped;
    // The two empty functions leave out set-up and tear-down; the last one is the drop hook.
    ASSERT_TRUE(
        blocked.startProcessing([](Item) {}, {}, {}, [&](Item item) { dropped.push_back(item.index); }));
    for (std::int64_t index : {1, 2, 3, 4})
        blocked.addObject({index}); // waits for 0
    blocked.dropObjectsWithInterval(2);
    // Nothing was processed while 0 was missing, so the result is certain: the first and third of
    // 1, 2, 3, 4 go, and 2 and 4 stay.
    EXPECT_EQ(dropped, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(blocked.numberOfObjectsInQueue(), 2u);
    // With `true` the two items left are discarded instead of processed.
    blocked.stopProcessing(true);
    EXPECT_EQ(blocked.numberOfObjectsInQueue(), 0u);
}

TEST(QualityTracker, FactorFromTheChangedPixelsOfTheLastSecond) {
    // 10 x 10 area at 10 frames per second: a full second holds 10 x 100 pixels.
    VTL3RecorderEncodeQueueQualityTracker tracker(10, 10, 10, 10);
    // No pixels in the window give a factor of zero.
    EXPECT_EQ(tracker.qualityFactorForTime(0, 600), 0.0f);
    tracker.addNumberOfPixels(100, 0); // a key frame at 0
    tracker.addNumberOfPixels(50, 60);
    tracker.addNumberOfPixels(50, 600);
    tracker.addNumberOfPixels(1000, 1300); // outside the window
    // 100 + 50 + 50 = 200 of 1000 pixels. The entries at 0 and at 600 both count, so the window
    // includes its two ends.
    EXPECT_FLOAT_EQ(tracker.qualityFactorForTime(0, 600), 0.2f);
    std::uint64_t frames = 0;
    // From 60 on the key frame is left out: 50 + 50 pixels in two frames.
    EXPECT_EQ(tracker.numberOfChangedPixels(60, 600, &frames), 100u);
    EXPECT_EQ(frames, 2u);
    // A window shorter than one frame still counts one frame instead of dividing by zero.
    EXPECT_FLOAT_EQ(tracker.qualityFactorForTime(0, 0), 1.0f);
    // Capacity 10 keeps at most 9 entries, dropping the oldest.
    for (int i = 0; i < 20; ++i)
        tracker.addNumberOfPixels(1, 2000 + i);
    // Of the 20 entries just added the last nine remain, those at 2011 to 2019, so nothing before
    // 2000 is found.
    EXPECT_EQ(tracker.trackCounter(), 9u);
    EXPECT_EQ(tracker.numberOfChangedPixels(0, 1999), 0u);
    // Shifting by more than the nine entries held leaves none.
    tracker.shiftTrackEntriesBy(100);
    EXPECT_EQ(tracker.trackCounter(), 0u);
}

} // namespace
} // namespace vtl
