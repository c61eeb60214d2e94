// Work on a turn-taking thread runs only while the main thread waits for it in runTurn(), except
// in its own-data stretches, which run beside the main thread; its checks for interruption end
// its turns, turns given for a while carry a short work to its end, and destroying the thread stops
// the work at its next check.

#include "platform/foundation/TurnTakingThread.h"

#include "platform/foundation/InterruptSignals.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace vtl {
namespace {

// What the owner's event loop does: hears the work ask for turns.
class TurnRequests {
public:
    void requested() {
        std::lock_guard lock(mutex_);
        ++requests_;
        changed_.notify_all();
    }
    // Waits until the work has asked for a turn not yet answered (true) or `instead` holds
    // (false); false also after a minute of neither.
    bool waitForRequest(const std::function<bool()>& instead = [] { return false; }) {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (requests_ == answered_ && !instead() && std::chrono::steady_clock::now() < deadline)
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        if (requests_ == answered_) return false;
        answered_ = requests_;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int requests_ = 0;
    int answered_ = 0;
};

struct InterruptibleScope {
    InterruptibleScope() { interrupts::beginInterruptibleReading(); }
    ~InterruptibleScope() { interrupts::endInterruptibleReading(); }
};

TEST(TurnTakingThreadTest, TheWorkRunsInItsTurnsAndItsOwnDataBesideTheMainThread) {
    TurnRequests requests;
    std::atomic<bool> mainWaitsInTurn{false};
    std::atomic<int> outOfTurnSteps{0};
    std::atomic<int> steps{0};
    std::atomic<bool> inOwnData{false};
    std::atomic<bool> mainRanBeside{false};
    bool sawMainBeside = false;
    std::atomic<int> turns{0};
    TurnTakingThread thread(
        [&] {
            InterruptibleScope interruptible;
            // Steps until the main thread has given several turns, each step checking as a long
            // read does. Checks that end no turn leave the work in its first; a minute ends that.
            const auto givesUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while ((turns < 3 && std::chrono::steady_clock::now() < givesUp) || steps < 1000) {
                if (!mainWaitsInTurn) ++outOfTurnSteps;
                ++steps;
                if (interrupts::readingInterrupted()) return;
            }
            TurnTakingThread::OwnDataStretch ownData;
            inOwnData = true;
            // Beside the main thread: it goes on meanwhile.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!mainRanBeside && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            sawMainBeside = mainRanBeside;
            inOwnData = false;
        },
        [&] { requests.requested(); });
    for (;;) {
        if (!requests.waitForRequest([&] { return inOwnData.load(); })) {
            ASSERT_TRUE(inOwnData) << "the work neither asked for a turn nor ran beside";
            mainRanBeside = true;
            ASSERT_TRUE(requests.waitForRequest());
        }
        mainWaitsInTurn = true;
        const bool ended = thread.runTurn();
        mainWaitsInTurn = false;
        ++turns;
        if (ended) break;
    }
    EXPECT_EQ(outOfTurnSteps, 0) << "the work ran while the main thread was not waiting for it";
    EXPECT_GT(turns, 2) << "the work's checks ended no turn";
    EXPECT_TRUE(sawMainBeside);
    EXPECT_TRUE(thread.finished());
}

TEST(TurnTakingThreadTest, TurnsForAWhileEndAShortWorkThroughItsOwnDataAndPauseALongOne) {
    struct Case {
        const char* what;
        // Checks the work makes after its own-data stretch.
        int checks;
        bool ends;
    };
    const Case cases[] = {{"short", 1, true}, {"long", -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> mainWaits{false};
        std::atomic<int> outOfTurnSteps{0};
        TurnTakingThread thread(
            [&] {
                InterruptibleScope interruptible;
                { TurnTakingThread::OwnDataStretch ownData; }
                for (int check = 0; c.checks < 0 || check < c.checks; ++check) {
                    if (!mainWaits) ++outOfTurnSteps;
                    if (interrupts::readingInterrupted()) return;
                }
            },
            [] {});
        mainWaits = true;
        EXPECT_EQ(thread.runTurnsFor(c.ends ? 60 : 0.2), c.ends);
        mainWaits = false;
        EXPECT_EQ(outOfTurnSteps, 0) << "the work ran while the main thread was not waiting for it";
    }
}

TEST(TurnTakingThreadTest, GoingAwayStopsTheWorkAtItsNextCheck) {
    TurnRequests requests;
    bool stopped = false;
    {
        TurnTakingThread thread(
            [&] {
                InterruptibleScope interruptible;
                while (!interrupts::readingInterrupted()) {
                }
                stopped = true;
            },
            [&] { requests.requested(); });
        ASSERT_TRUE(requests.waitForRequest());
        EXPECT_FALSE(thread.runTurn());
    }
    EXPECT_TRUE(stopped);
    // The stop was this thread's alone: later reads are not taken for interrupted.
    InterruptibleScope interruptible;
    EXPECT_FALSE(interrupts::readingInterrupted());
}

} // namespace
} // namespace vtl
