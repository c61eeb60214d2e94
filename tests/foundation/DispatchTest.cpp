/*
 * Exercises queues, the main loop, timers, parallel apply and worker groups with real threads and
 * real time. The test thread is the main thread, so work sent to the main queue runs only while a
 * test turns the loop; most tests therefore post work, turn the loop until a flag or counter shows
 * the outcome, and then check it. Values touched by several threads are atomic or locked, while
 * plain ones rely on a serial queue, a join or a drain to order the accesses. The main loop is
 * shared by the tests, so each one takes out the observers and hooks it installed.
 */
#include "platform/foundation/DispatchApply.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/DispatchWorkerGroup.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vtl {
namespace {

// Bounds the waits whose condition is expected to come true, so a broken queue fails a test
// instead of hanging it. The short waits with a condition that is false throughout do the
// opposite: they let time pass while the loop turns.
constexpr double generousTimeoutSeconds = 10.0;

TEST(Dispatch, SerialQueueRunsTasksInOrderOnOneThread) {
    auto queue = DispatchQueue::createSerial("order");
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 200; ++i)
        queue->async([&, i] {
            // Neither container is locked: a serial queue runs one task at a time, and the sync
            // below puts these writes before the reads.
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            EXPECT_EQ(DispatchQueue::current(), queue.get());
        });
    // The empty task is queued behind the 200 others, so its return means they have all run.
    queue->sync([] {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(Dispatch, SyncFromInsideItsOwnQueueRunsInsteadOfWaitingForItself) {
    auto queue = DispatchQueue::createSerial("reentrant");
    bool inner = false;
    // The inner sync is called by the task that occupies the queue. If it queued its task and
    // waited, the outer one could never end and neither would ever run.
    queue->sync([&] { queue->sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(Dispatch, SyncRethrowsTheTaskException) {
    auto queue = DispatchQueue::createSerial("throws");
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("x"); }), std::runtime_error);
    int after = 0;
    queue->sync([&] { after = 1; }); // the queue still works
    EXPECT_EQ(after, 1);
}

TEST(Dispatch, PendingTasksRunWhenTheLastHolderLetsGoEvenFromItsOwnTask) {
    std::atomic<int> ran{0};
    {
        // The local pointer is the last holder, so the end of this block must run whatever is
        // still queued. The count is read right after it with no wait, and the tasks refer to a
        // local of this test.
        auto queue = DispatchQueue::createSerial("drain");
        for (int i = 0; i < 10; ++i)
            queue->async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 10);

    std::atomic<bool> finished{false};
    auto queue = DispatchQueue::createSerial("self-release");
    // A pointer on the heap lets the task itself drop the reference. After the reset below it is
    // the only one the test still holds.
    auto* raw = new std::shared_ptr<DispatchQueue>(queue);
    queue.reset();
    (*raw)->async([raw, &finished] {
        delete raw; // the queue goes away from its own thread
        // Written through the task's own captures after the queue was let go, so the running task
        // has to outlive that release.
        finished = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return finished.load(); }, generousTimeoutSeconds));
}

TEST(Dispatch, ConcurrentQueueRunsEveryTask) {
    auto queue = DispatchQueue::createConcurrent("many");
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i)
        queue->async([&] { ++ran; });
    EXPECT_TRUE(runMainLoopUntil([&] { return ran.load() == 100; }, generousTimeoutSeconds));
}

TEST(Dispatch, ConcurrentQueueIsNotStarvedByBlockedTasks) {
    // More blocked tasks than cores: the pool must grow so the releasing task still runs.
    auto queue = DispatchQueue::createConcurrent("blocking");
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> finished{0};
    // With 8 cores this makes 10 blockers. The standard lets the core count be reported as 0,
    // which still leaves 2.
    int blockers = static_cast<int>(std::thread::hardware_concurrency()) + 2;
    for (int i = 0; i < blockers; ++i)
        queue->async([&] {
            std::unique_lock lock(mutex);
            // The condition also covers a blocker that starts after the notification: it finds the
            // flag set and does not wait.
            released.wait(lock, [&] { return open; });
            ++finished;
        });
    queue->async([&] {
        std::lock_guard lock(mutex);
        open = true;
        released.notify_all();
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return finished.load() == blockers; }, generousTimeoutSeconds));
}

TEST(Dispatch, ApplyCoversEveryIndexExactlyOnce) {
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
        std::vector<std::atomic<int>> hits(count);
        dispatchApply(count, [&](std::size_t i) { ++hits[i]; });
        // Read as soon as the apply returns, without a further wait, so this also checks that it
        // returns only after its last call. A count of 0 must return without calling the body.
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(hits[i].load(), 1) << "count " << count << " index " << i;
    }
}

TEST(Dispatch, NestedApplyDoesNotDeadlock) {
    constexpr std::size_t outer = 16, inner = 64;
    std::vector<std::atomic<int>> hits(outer * inner);
    // Each outer body waits for an apply of its own, so the inner calls must get done even when
    // the pool's threads are all busy with outer bodies. Slot i * 64 + j is distinct for each
    // pair: i 2 and j 5 give 133.
    dispatchApply(
        outer, [&](std::size_t i) { dispatchApply(inner, [&](std::size_t j) { ++hits[i * inner + j]; }); });
    for (auto& hit : hits)
        EXPECT_EQ(hit.load(), 1);
}

TEST(Dispatch, ApplyRethrowsAfterEveryCallFinished) {
    std::atomic<int> calls{0};
    EXPECT_THROW(dispatchApply(50,
                               [&](std::size_t i) {
                                   // Counted before the throw, so the failing call is included and
                                   // the total is the full 50. The other 49 must still run after
                                   // the failure.
                                   ++calls;
                                   if (i == 3) throw std::runtime_error("bad");
                               }),
                 std::runtime_error);
    EXPECT_EQ(calls.load(), 50);
}

TEST(Dispatch, MainQueueTasksRunInOrderOnTheMainThreadDuringPasses) {
    ASSERT_TRUE(isMainThread());
    std::vector<int> order;
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        EXPECT_FALSE(isMainThread());
        for (int i = 0; i < 5; ++i)
            DispatchQueue::mainQueue()->async([&, i] {
                EXPECT_TRUE(isMainThread());
                EXPECT_EQ(DispatchQueue::current(), DispatchQueue::mainQueue().get());
                order.push_back(i);
            });
        posted = true;
    });
    // Joining before the first pass means all five tasks are already queued, so one pass can be
    // expected to run them all. The main thread has not turned the loop yet, so the order is still
    // empty.
    worker.join();
    EXPECT_TRUE(order.empty()); // nothing runs until the loop turns
    EXPECT_TRUE(runMainLoopOnce());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    // The result tells whether a pass had work: true for the five tasks above, false now that the
    // queue is empty.
    EXPECT_FALSE(runMainLoopOnce());
}

TEST(Dispatch, TaskQueuedDuringAPassRunsInTheNextPassAfterTheEndOfPassObservers) {
    std::vector<std::string> events;
    auto token = MainLoop::addEndOfPassObserver([&] { events.push_back("end"); });
    DispatchQueue::mainQueue()->async([&] {
        events.push_back("first");
        // Queued while the first pass is running. It must wait for the next one, or a task that
        // keeps queueing itself would keep a pass from ending.
        DispatchQueue::mainQueue()->async([&] { events.push_back("second"); });
    });
    runMainLoopOnce();
    runMainLoopOnce();
    // Removed before the third pass, so that pass must not add a third end. The observer also
    // refers to the local list and may not outlive it.
    MainLoop::removeEndOfPassObserver(token);
    runMainLoopOnce();
    EXPECT_EQ(events, (std::vector<std::string>{"first", "end", "second", "end"}));
}

TEST(Dispatch, EndOfPassObserverMayRemoveAnotherDuringThePass) {
    int secondCalls = 0;
    // Declared before the first observer, which captures it by reference. The real token is stored
    // below, before the pass in which the first observer reads it.
    MainLoop::Token second = 0;
    auto first = MainLoop::addEndOfPassObserver([&] { MainLoop::removeEndOfPassObserver(second); });
    second = MainLoop::addEndOfPassObserver([&] { ++secondCalls; });
    runMainLoopOnce();
    MainLoop::removeEndOfPassObserver(first);
    // The second observer was registered when the pass began, yet it must not be called once the
    // first has removed it.
    EXPECT_EQ(secondCalls, 0);
}

// Removes an end-of-pass observer when destroyed, as an object owning an undo manager does.
struct RemovesPassObserverWhenDestroyed {
    MainLoop::Token token;
    // Runs wherever the last reference is dropped. In the test below that is inside the removal of
    // another observer, so removal is entered a second time from within itself.
    ~RemovesPassObserverWhenDestroyed() { MainLoop::removeEndOfPassObserver(token); }
};

TEST(Dispatch, RemovingAnEndOfPassObserverWhoseCapturesRemoveAnotherWhenReleased) {
    int calls = 0;
    const auto other = MainLoop::addEndOfPassObserver([&] { ++calls; });
    auto holder =
        std::shared_ptr<RemovesPassObserverWhenDestroyed>(new RemovesPassObserverWhenDestroyed{other});
    // The empty observer exists for its capture: after the reset below, it alone keeps the holder
    // alive.
    const auto first = MainLoop::addEndOfPassObserver([holder] {});
    holder.reset();
    auto done = std::make_shared<std::promise<void>>();
    // A removal that released the captures while holding a lock it needs again would block for
    // good. On a detached thread that shows up as a failed wait below, where a join would hang.
    // The promise is shared so that it lives as long as either side needs it.
    std::thread([first, done] {
        MainLoop::removeEndOfPassObserver(first);
        done->set_value();
    }).detach();
    ASSERT_EQ(done->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    runMainLoopOnce();
    EXPECT_EQ(calls, 0);
}

TEST(Dispatch, WakeUpHookIsCalledOncePerPendingBatch) {
    std::atomic<int> wakes{0};
    runMainLoopOnce(); // start from an empty queue
    MainLoop::setWakeUpHook([&] { ++wakes; });
    // The first post finds the queue empty and wakes the loop; the second joins the batch already
    // pending and must not wake it again.
    DispatchQueue::mainQueue()->async([] {});
    DispatchQueue::mainQueue()->async([] {});
    EXPECT_EQ(wakes.load(), 1);
    runMainLoopOnce();
    // The pass has taken the earlier batch, so this post starts a new one and brings the count to
    // 2.
    DispatchQueue::mainQueue()->async([] {});
    EXPECT_EQ(wakes.load(), 2);
    // The hook refers to the local counter, so it is taken out before the test ends. The pass
    // after it runs the task still queued.
    MainLoop::setWakeUpHook(nullptr);
    runMainLoopOnce();
}

TEST(Dispatch, RunOnMainThreadAndWaitFromWorkerAndFromMain) {
    bool fromMain = false;
    // Called on the main thread, this has to run the task directly: nobody else would turn the
    // loop while it waited.
    runOnMainThreadAndWait([&] { fromMain = isMainThread(); });
    EXPECT_TRUE(fromMain);

    std::atomic<bool> workerDone{false};
    int value = 0;
    std::thread worker([&] {
        runOnMainThreadAndWait([&] { value = isMainThread() ? 42 : -1; });
        workerDone = true; // value is visible here: the wait has returned
    });
    // The loop must turn before the join. Joining first would block the main thread, which has to
    // run the task the worker is waiting for.
    EXPECT_TRUE(runMainLoopUntil([&] { return workerDone.load(); }, generousTimeoutSeconds));
    worker.join();
    EXPECT_EQ(value, 42);
}

TEST(Dispatch, OneShotTimerFiresOnceOnTheMainQueue) {
    int fired = 0;
    auto timer = DispatchTimer::scheduleOnce(0.01, [&] {
        EXPECT_TRUE(isMainThread());
        ++fired;
    });
    EXPECT_TRUE(timer->isValid());
    EXPECT_TRUE(runMainLoopUntil([&] { return fired > 0; }, generousTimeoutSeconds));
    EXPECT_FALSE(timer->isValid());
    // Turns the loop for five times the timer's delay, which gives a wrong second fire the time to
    // show.
    runMainLoopUntil([] { return false; }, 0.05);
    EXPECT_EQ(fired, 1);
}

TEST(Dispatch, CancelledTimersDoNotFire) {
    int fired = 0;
    auto once = DispatchTimer::scheduleOnce(0.01, [&] { ++fired; });
    once->cancel();
    EXPECT_FALSE(once->isValid());
    // Cancelled on the main thread after its fire was already queued: still must not run.
    auto queued = DispatchTimer::scheduleOnce(0.0, [&] { ++fired; });
    // Sleeping does not turn the main loop, so a fire queued in these 30 ms cannot run before the
    // cancel below.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    queued->cancel();
    runMainLoopUntil([] { return false; }, 0.1);
    EXPECT_EQ(fired, 0);
}

TEST(Dispatch, RepeatingTimerFiresUntilCancelled) {
    int fired = 0;
    // Declared first so that the task can capture it by reference and cancel its own timer. Fires
    // run on the main thread, and only once the loop turns below, so the pointer is set by then.
    std::shared_ptr<DispatchTimer> timer;
    timer = DispatchTimer::scheduleRepeating(0.005, [&] {
        if (++fired == 3) timer->cancel();
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return fired >= 3; }, generousTimeoutSeconds));
    runMainLoopUntil([] { return false; }, 0.05);
    EXPECT_EQ(fired, 3);
}

TEST(Dispatch, VeryLongDelaysDoNotFireAtOnce) {
    int fired = 0;
    std::vector<std::shared_ptr<DispatchTimer>> timers;
    // 1e10 seconds is 1e19 nanoseconds, already more than the 9.22e18 a signed 64-bit count can
    // hold. A delay that wrapped round to a time in the past would fire at once.
    for (double delaySeconds : {1e10, 1e300, std::numeric_limits<double>::infinity()}) {
        timers.push_back(DispatchTimer::scheduleOnce(delaySeconds, [&] { ++fired; }));
        timers.push_back(DispatchTimer::scheduleRepeating(delaySeconds, [&] { ++fired; }));
    }
    runMainLoopUntil([] { return false; }, 0.1);
    EXPECT_EQ(fired, 0);
    for (const auto& timer : timers) {
        EXPECT_TRUE(timer->isValid());
        timer->cancel();
    }
}

// Schedules a timer when destroyed, as the captures of a task may do.
struct SchedulesWhenDestroyed {
    std::atomic<bool>* fired;
    ~SchedulesWhenDestroyed() {
        // The task copies the flag's pointer instead of reaching through this object, which is
        // gone by the time the timer fires. The returned timer is not kept, so it has to fire with
        // no outside holder.
        DispatchTimer::scheduleOnce(
            0.0, [fired = fired] { *fired = true; }, DispatchQueue::globalQueue());
    }
};

TEST(Dispatch, TimerWhoseTaskSchedulesWhenDroppedDoesNotStopTheTimers) {
    // Static, because the captures are dropped and the new timers fire on other threads, possibly
    // after a failed test has returned.
    static std::atomic<bool> cancelledDropped{false};
    static std::atomic<bool> firedDropped{false};
    auto cancelled = DispatchTimer::scheduleOnce(
        0.01,
        [guard = std::shared_ptr<SchedulesWhenDestroyed>(new SchedulesWhenDestroyed{&cancelledDropped})] {},
        DispatchQueue::globalQueue());
    cancelled->cancel();
    cancelled.reset(); // the timer service now holds the last reference
    auto repeating = DispatchTimer::scheduleRepeating(
        0.01, [guard = std::shared_ptr<SchedulesWhenDestroyed>(new SchedulesWhenDestroyed{&firedDropped})] {},
        DispatchQueue::globalQueue());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    repeating->cancel();
    repeating.reset();
    // Both flags come only if the timers scheduled from the destructors still fire. A service that
    // dropped a task while holding a lock that scheduling needs would stall, and the wait would
    // run out.
    EXPECT_TRUE(runMainLoopUntil([] { return cancelledDropped.load() && firedDropped.load(); },
                                 generousTimeoutSeconds));
}

TEST(Dispatch, TimerAndAfterOnAWorkerQueue) {
    auto queue = DispatchQueue::createSerial("timers");
    std::atomic<int> onQueue{0};
    // A run on the right queue adds 1 and one elsewhere adds 100. Two right runs give exactly 2,
    // while 1 and 100 give 101, which ends the wait but fails the comparison.
    DispatchTimer::scheduleOnce(
        0.01, [&] { onQueue += DispatchQueue::current() == queue.get() ? 1 : 100; }, queue);
    queue->after(0.01, [&] { onQueue += DispatchQueue::current() == queue.get() ? 1 : 100; });
    EXPECT_TRUE(runMainLoopUntil([&] { return onQueue.load() >= 2; }, generousTimeoutSeconds));
    EXPECT_EQ(onQueue.load(), 2);
}

TEST(Dispatch, AfterOnTheMainQueue) {
    bool ran = false;
    DispatchQueue::mainQueue()->after(0.01, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(runMainLoopUntil([&] { return ran; }, generousTimeoutSeconds));
}

TEST(DispatchWorkerGroup, ApplyCoversEveryIndexOnceAndNoWorkerRunsTwoBodiesAtOnce) {
    for (unsigned threads : {0u, 1u, 3u}) {
        DispatchWorkerGroup group(threads, "test");
        // The thread that calls apply counts as a worker too, so a group with 0 threads still has
        // 1 and can do the work.
        ASSERT_EQ(group.workerCount(), threads + 1);
        for (int round = 0; round < 20; ++round) {
            constexpr std::size_t count = 200;
            std::vector<std::atomic<int>> calls(count);
            std::vector<std::atomic<bool>> busy(group.workerCount());
            std::atomic<bool> overlapped{false};
            std::atomic<bool> badWorker{false};
            group.apply(count, [&](std::size_t index, unsigned worker) {
                // Checked before the number is used as an index, since a bad one would reach past
                // the end of the busy flags.
                if (worker >= group.workerCount()) {
                    badWorker = true;
                    return;
                }
                // The exchange returns the old value: true means another body with the same worker
                // number has not left yet. The yield below gives such an overlap more chance to
                // happen.
                if (busy[worker].exchange(true)) overlapped = true;
                ++calls[index];
                std::this_thread::yield();
                busy[worker] = false;
            });
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(calls[i].load(), 1) << threads << " threads, index " << i;
            EXPECT_FALSE(overlapped) << "per-worker state would be shared";
            EXPECT_FALSE(badWorker);
        }
    }
}

TEST(DispatchWorkerGroup, ApplyRethrowsAfterEveryCallFinished) {
    DispatchWorkerGroup group(2, "test");
    std::atomic<int> finished{0};
    EXPECT_THROW(group.apply(50,
                             [&](std::size_t index, unsigned) {
                                 // Thrown before the count, unlike in the queue test above, so 49
                                 // of the 50 calls are counted.
                                 if (index == 7) throw std::runtime_error("piece 7");
                                 ++finished;
                             }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 49);
    // The group is still usable.
    std::atomic<int> again{0};
    group.apply(10, [&](std::size_t, unsigned) { ++again; });
    EXPECT_EQ(again.load(), 10);
}

TEST(DispatchWorkerGroup, JobsRunInOrderOnOneThreadAndDrainWaitsForThem) {
    DispatchWorkerGroup group(1, "test");
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 100; ++i)
        group.async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    // Orders the jobs' writes before the reads below. With a single thread in the group, the jobs
    // need no lock among themselves.
    group.drain();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(DispatchWorkerGroup, GoingAwayRunsTheQueuedJobsAndNoThreadsMeansAtOnce) {
    std::atomic<int> ran{0};
    {
        DispatchWorkerGroup group(2, "test");
        // Two waiting jobs occupy both threads, so the 20 counting jobs stay queued until the
        // release, just before the group goes away. The waiting jobs hold their own copy of the
        // future because these two locals are destroyed before the group is.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        for (int i = 0; i < 2; ++i)
            group.async([released] { released.wait(); });
        for (int i = 0; i < 20; ++i)
            group.async([&] { ++ran; });
        release.set_value();
    }
    EXPECT_EQ(ran.load(), 20);

    DispatchWorkerGroup inline_(0, "test");
    std::thread::id where;
    // Without threads the job runs inside this call, so its result can be read on the next line
    // without a drain.
    inline_.async([&] { where = std::this_thread::get_id(); });
    EXPECT_EQ(where, std::this_thread::get_id());
    inline_.drain();
}

// A program pinned to fewer cores than the machine has sizes its workers by the cores it may use.
TEST(DispatchWorkerGroup, ProcessorCountFollowsTheCoresTheThreadMayUse) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const unsigned cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    // The argument is an upper limit: 1024 leaves the number of allowed cores as it is, while 1
    // caps it to a single worker.
    EXPECT_EQ(DispatchWorkerGroup::processorCount(1024), cores);
    EXPECT_EQ(DispatchWorkerGroup::processorCount(1), 1u);
    unsigned pinned = 0;
    // An affinity call with pid 0 changes only the calling thread, so a thread of its own keeps
    // the test thread's cores as they were.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        // Picks the first core in the allowed set, since core 0 need not be in it. If pinning
        // fails, the count stays 0 and the check below fails.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &one);
                break;
            }
        if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = DispatchWorkerGroup::processorCount(1024);
    }).join();
    EXPECT_EQ(pinned, 1u);
}

} // namespace
} // namespace vtl
