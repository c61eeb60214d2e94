/*
 * Collects tasks posted from any thread and runs them in batches on the main thread. A post stores
 * its task under the lock, wakes a hand-driven loop and, if no wake-up is outstanding yet, calls
 * the installed hook. A pass then takes the whole batch with performPendingTasks and finishes with
 * endPass, which calls the observers. Starting a batch clears the outstanding mark, so the next
 * post calls the hook again.
 */
#include "platform/foundation/DispatchMainLoop.h"

#include "platform/foundation/DispatchInternal.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace vtl {
namespace {

struct EndOfPassObserver {
    MainLoop::Token token;
    std::function<void()> call;
    // Set on removal, so a pass already going through its own copy of the list skips this
    // observer.
    std::atomic<bool> removed{false};
};

// Tasks, hook and observers have separate mutexes, and the functions here never take one while
// holding another. Keep it so: the hook is foreign code run under hookMutex, and it may post
// tasks.
struct MainLoopState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<DispatchTask> tasks;
    bool wakePosted = false;    // the hook was called and no pass has started since
    bool passRequested = false; // wakeUp() without a task, for the hand-driven loop

    std::mutex hookMutex;
    std::function<void()> hook;

    std::mutex observerMutex;
    std::vector<std::shared_ptr<EndOfPassObserver>> observers;
    MainLoop::Token nextToken = 1;

    std::atomic<MainLoop::TaskObserver> taskObserver{nullptr};
};

MainLoopState& state() {
    // Never destroyed: other threads may post during exit.
    static auto* s = new MainLoopState();
    return *s;
}

void requestWake(bool withTask, DispatchTask task) {
    auto& s = state();
    bool callHook;
    {
        std::lock_guard lock(s.mutex);
        if (withTask)
            s.tasks.push_back(std::move(task));
        else
            s.passRequested = true;
        // The first post since the last batch calls the hook and later ones rely on that call:
        // three posts in a row give one hook call and one pass that runs all three.
        callHook = !s.wakePosted;
        s.wakePosted = true;
    }
    s.wake.notify_all();
    if (callHook) {
        // The hook runs under hookMutex, so once setWakeUpHook has replaced it, the former hook is
        // neither running nor called again. For the same reason a hook must not call
        // setWakeUpHook.
        std::lock_guard lock(s.hookMutex);
        if (s.hook) s.hook();
    }
}

} // namespace

void enqueueMainQueueTask(DispatchTask task) {
    requestWake(true, std::move(task));
}

void MainLoop::setWakeUpHook(std::function<void()> hook) {
    auto& s = state();
    bool pending;
    {
        std::lock_guard lock(s.hookMutex);
        s.hook = std::move(hook);
        pending = static_cast<bool>(s.hook);
    }
    // Work queued before the hook existed must not wait for the next post.
    if (pending) {
        {
            std::lock_guard lock(s.mutex);
            pending = !s.tasks.empty() || s.passRequested;
            // Posts made without a hook have already set this mark, so later posts would not call
            // the new hook either; that is why it is called directly below.
            if (pending) s.wakePosted = true;
        }
        // The hook is looked up again because another thread may have replaced or cleared it while
        // hookMutex was free.
        std::lock_guard lock(s.hookMutex);
        if (pending && s.hook) s.hook();
    }
}

void MainLoop::wakeUp() {
    requestWake(false, nullptr);
}

bool MainLoop::performPendingTasks() {
    VTL_ASSERT(isMainThread(), "main-queue tasks must run on the main thread");
    auto& s = state();
    std::deque<DispatchTask> tasks;
    {
        std::lock_guard lock(s.mutex);
        // Taking the whole queue lets tasks run unlocked, so they can post more; those land in the
        // emptied queue and wait for the next pass.
        tasks.swap(s.tasks);
        s.wakePosted = false;
        s.passRequested = false;
    }
    DispatchQueue* mainQueue = DispatchQueue::mainQueue().get();
    // Read once for the batch, so an observer set by one of these tasks takes effect from the next
    // pass.
    const TaskObserver observer = s.taskObserver.load(std::memory_order_relaxed);
    for (auto& task : tasks) {
        DispatchQueue* previous = setCurrentDispatchQueue(mainQueue);
        if (observer) {
            const double start = monotonicSeconds();
            const double startCpu = threadCpuSeconds();
            runDispatchTask(task, "the main queue");
            observer(task, start, monotonicSeconds(), threadCpuSeconds() - startCpu);
        } else {
            runDispatchTask(task, "the main queue");
        }
        setCurrentDispatchQueue(previous);
        // Frees what the task captured before the next one runs, rather than holding it until the
        // batch ends.
        task = nullptr;
    }
    // Clearing the tasks left the deque's length unchanged, so this still tells whether the batch
    // had any.
    return !tasks.empty();
}

void MainLoop::setTaskObserver(TaskObserver observer) {
    state().taskObserver.store(observer, std::memory_order_relaxed);
}

void MainLoop::endPass() {
    auto& s = state();
    std::vector<std::shared_ptr<EndOfPassObserver>> observers;
    {
        std::lock_guard lock(s.observerMutex);
        // Working on a copy lets observers add or remove observers without deadlock. One added
        // during this pass is first called at the end of the next.
        observers = s.observers;
    }
    for (auto& observer : observers)
        if (!observer->removed.load()) observer->call();
}

MainLoop::Token MainLoop::addEndOfPassObserver(std::function<void()> observer) {
    auto& s = state();
    std::lock_guard lock(s.observerMutex);
    auto entry = std::make_shared<EndOfPassObserver>();
    entry->token = s.nextToken++;
    entry->call = std::move(observer);
    s.observers.push_back(entry);
    return entry->token;
}

void MainLoop::removeEndOfPassObserver(Token token) {
    auto& s = state();
    std::shared_ptr<EndOfPassObserver> removed;
    {
        std::lock_guard lock(s.observerMutex);
        auto it = std::find_if(s.observers.begin(), s.observers.end(),
                               [token](const auto& entry) { return entry->token == token; });
        // An unknown or already removed token is ignored.
        if (it == s.observers.end()) return;
        (*it)->removed = true;
        removed = std::move(*it);
        s.observers.erase(it);
    }
    // Released unlocked: what the observer captures may remove other observers when destroyed.
}

bool MainLoop::hasPendingTasks() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return !s.tasks.empty();
}

bool runMainLoopOnce(double waitSeconds) {
    auto& s = state();
    if (waitSeconds > 0) {
        std::unique_lock lock(s.mutex);
        // The condition is tested before sleeping, so work posted earlier returns at once. A
        // wakeUp() without a task ends the wait too, and the pass then returns false.
        s.wake.wait_for(lock, std::chrono::duration<double>(waitSeconds),
                        [&] { return !s.tasks.empty() || s.passRequested; });
    }
    bool ran = MainLoop::performPendingTasks();
    MainLoop::endPass();
    return ran;
}

bool runMainLoopUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    using Clock = std::chrono::steady_clock;
    // A negative timeout counts as zero: the predicate is still tested, but no pass is run.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    for (;;) {
        if (predicate()) return true;
        auto now = Clock::now();
        if (now >= deadline) return predicate();
        double remaining = std::chrono::duration<double>(deadline - now).count();
        // The wait is capped because a predicate may come true without any task being posted. With
        // 0.12 seconds left and no posts, the waits are about 0.05, 0.05 and 0.02.
        runMainLoopOnce(std::min(remaining, 0.05));
    }
}

} // namespace vtl
