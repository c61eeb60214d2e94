// The playback frame pipeline with steps held at will: a frame whose time has passed before its
// drawing began is dropped and never shown after a newer one; a stop while a frame is being drawn
// or waits for its time shows nothing of it, and the next playback shows its own frames; a frame
// is not shown before its time; a frame not drawn is not shown; going away waits for the frame in
// flight.
// A preparation runs on the drawing thread before the frames handed over after it, and going
// away waits for it.

#include "render/preview/PlaybackFramePipeline.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vtl::test {
namespace {

// Opened once; waiting on it returns from then on.
class StepGate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // False when not opened within a minute.
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class PlaybackFrames : public ::testing::Test {
protected:
    // A step that draws at once.
    PlaybackFramePipeline::DrawStep drawn() {
        return [](const PlaybackFramePipeline::Frame&) { return true; };
    }
    // A step that says it began, then draws once the gate opens.
    PlaybackFramePipeline::DrawStep heldAt(std::shared_ptr<StepGate> began, std::shared_ptr<StepGate> gate) {
        return [began, gate](const PlaybackFramePipeline::Frame&) {
            began->open();
            return gate->wait();
        };
    }
    PlaybackFramePipeline::ShowStep recorded() {
        return [this](const PlaybackFramePipeline::Frame& frame) {
            std::lock_guard lock(shownMutex);
            shown.push_back(frame.seconds);
        };
    }
    std::vector<double> shownSeconds() {
        std::lock_guard lock(shownMutex);
        return shown;
    }

    std::mutex shownMutex;
    std::vector<double> shown;
    PlaybackFramePipeline pipeline;
};

TEST_F(PlaybackFrames, AFrameWhoseTimeHasPassedIsDroppedAndNothingShowsOutOfOrder) {
    pipeline.start();
    auto began = std::make_shared<StepGate>(), gate = std::make_shared<StepGate>();
    pipeline.submit(0.1, heldAt(began, gate), recorded());
    ASSERT_TRUE(began->wait());
    // Two ticks while the first frame is drawn: the second is late once the third arrives.
    pipeline.submit(0.2, drawn(), recorded());
    pipeline.submit(0.3, drawn(), recorded());
    gate->open();
    pipeline.waitUntilIdle();
    EXPECT_EQ(shownSeconds(), (std::vector<double>{0.1, 0.3}));
    EXPECT_EQ(pipeline.counts().shown, 2u);
    EXPECT_EQ(pipeline.counts().dropped, 1u);
}

TEST_F(PlaybackFrames, AStopWhileAFrameIsDrawnShowsNothingOfItAndTheNextPlaybackShowsItsOwn) {
    pipeline.start();
    auto began = std::make_shared<StepGate>(), gate = std::make_shared<StepGate>();
    pipeline.submit(0.5, heldAt(began, gate), recorded());
    ASSERT_TRUE(began->wait());
    pipeline.submit(0.6, drawn(), recorded());
    pipeline.stop();
    EXPECT_FALSE(pipeline.isRunning());
    pipeline.submit(0.7, drawn(), recorded());
    gate->open();
    pipeline.waitUntilIdle();
    EXPECT_TRUE(shownSeconds().empty()) << "nothing over the editing frame after the stop";

    pipeline.start();
    pipeline.submit(2.0, drawn(), recorded());
    pipeline.waitUntilIdle();
    EXPECT_EQ(shownSeconds(), (std::vector<double>{2.0}));
}

TEST_F(PlaybackFrames, AFrameIsShownNoEarlierThanItsTimeAndAStopWhileItWaitsShowsNothing) {
    pipeline.start();
    const auto handedOver = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shownAt;
    pipeline.submit(
        1.0, drawn(),
        [&](const PlaybackFramePipeline::Frame&) { shownAt = std::chrono::steady_clock::now(); }, 0.05);
    pipeline.waitUntilIdle();
    EXPECT_GE(shownAt - handedOver, std::chrono::milliseconds(50));

    // On a clock the test holds, a frame due half a second on waits until the test moves it: the
    // stop comes while it waits, whatever the machine's pace. The drawing thread reads the clock
    // only once the frame is drawn, to wait for its time.
    std::atomic<std::uint64_t> nowNanoseconds{1'000'000'000};
    auto waiting = std::make_shared<StepGate>();
    const std::thread::id testThread = std::this_thread::get_id();
    PlaybackFramePipeline paced([&nowNanoseconds, waiting, testThread] {
        if (std::this_thread::get_id() != testThread) waiting->open();
        return nowNanoseconds.load();
    });
    paced.start();
    paced.submit(1.1, drawn(), recorded(), 0.5);
    ASSERT_TRUE(waiting->wait());
    paced.stop();
    // Past its time now: a frame the stop did not drop would be shown.
    nowNanoseconds += 2'000'000'000;
    paced.waitUntilIdle();
    EXPECT_TRUE(shownSeconds().empty());
}

TEST_F(PlaybackFrames, AFrameNotDrawnIsNotShownAndTheNextOneIs) {
    pipeline.start();
    pipeline.submit(
        1.0, [](const PlaybackFramePipeline::Frame&) { return false; }, recorded());
    pipeline.waitUntilIdle();
    pipeline.submit(1.1, drawn(), recorded());
    pipeline.waitUntilIdle();
    EXPECT_EQ(shownSeconds(), (std::vector<double>{1.1}));
    EXPECT_EQ(pipeline.counts().dropped, 1u);
}

TEST_F(PlaybackFrames, AFrameShownElsewhereLaterKnowsWhetherItsPlaybackStillRuns) {
    pipeline.start();
    std::vector<PlaybackFramePipeline::Frame> handedOn;
    pipeline.submit(1.0, drawn(),
                    [&](const PlaybackFramePipeline::Frame& frame) { handedOn.push_back(frame); });
    pipeline.waitUntilIdle();
    ASSERT_EQ(handedOn.size(), 1u);
    EXPECT_TRUE(pipeline.isCurrent(handedOn[0]));
    pipeline.stop();
    EXPECT_FALSE(pipeline.isCurrent(handedOn[0]));
    pipeline.start();
    EXPECT_FALSE(pipeline.isCurrent(handedOn[0])) << "a frame of the previous playback";
}

TEST_F(PlaybackFrames, APreparationRunsOnTheDrawingThreadBeforeTheFramesAfterIt) {
    auto began = std::make_shared<StepGate>(), gate = std::make_shared<StepGate>();
    std::mutex orderMutex;
    std::vector<std::string> order;
    std::thread::id preparedOn, drawnOn;
    pipeline.prepare([&] {
        began->open();
        gate->wait();
        std::lock_guard lock(orderMutex);
        order.push_back("prepared");
        preparedOn = std::this_thread::get_id();
    });
    ASSERT_TRUE(began->wait());
    pipeline.start();
    pipeline.submit(
        0.1,
        [&](const PlaybackFramePipeline::Frame&) {
            std::lock_guard lock(orderMutex);
            order.push_back("drawn");
            drawnOn = std::this_thread::get_id();
            return true;
        },
        recorded());
    gate->open();
    pipeline.waitUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"prepared", "drawn"}));
    EXPECT_EQ(preparedOn, drawnOn);
    EXPECT_NE(preparedOn, std::this_thread::get_id());
    EXPECT_EQ(shownSeconds(), std::vector<double>{0.1});
}

TEST(PlaybackFramePipelineLifetime, GoingAwayWaitsForAPreparationThatRuns) {
    auto pipeline = std::make_unique<PlaybackFramePipeline>();
    auto began = std::make_shared<StepGate>(), gate = std::make_shared<StepGate>();
    std::atomic<bool> prepared{false};
    pipeline->prepare([&] {
        began->open();
        gate->wait();
        prepared = true;
    });
    ASSERT_TRUE(began->wait());
    std::thread opener([&] { gate->open(); });
    pipeline.reset();
    opener.join();
    EXPECT_TRUE(prepared);
}

TEST(PlaybackFramePipelineLifetime, GoingAwayWaitsForTheFrameInFlightAndShowsNothing) {
    auto pipeline = std::make_unique<PlaybackFramePipeline>();
    pipeline->start();
    auto began = std::make_shared<StepGate>(), gate = std::make_shared<StepGate>();
    std::atomic<bool> drawFinished{false}, shownAny{false};
    pipeline->submit(
        0.1,
        [&](const PlaybackFramePipeline::Frame&) {
            began->open();
            gate->wait();
            drawFinished = true;
            return true;
        },
        [&](const PlaybackFramePipeline::Frame&) { shownAny = true; });
    ASSERT_TRUE(began->wait());
    // The drawing ends once going away has stopped the playback: a frame drawn before the stop is
    // rightly shown at once. The pipeline lives until that drawing ends, so it can be asked.
    PlaybackFramePipeline* goingAway = pipeline.get();
    std::thread opener([&] {
        while (goingAway->isRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gate->open();
    });
    pipeline.reset();
    opener.join();
    EXPECT_TRUE(drawFinished) << "no step outlives the pipeline";
    EXPECT_FALSE(shownAny);
}

} // namespace
} // namespace vtl::test
