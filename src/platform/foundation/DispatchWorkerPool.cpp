/*
 * Feeds tasks from one queue to a pool of detached threads, and remembers for each thread which
 * dispatch queue it is serving. submit queues a task and may start a thread; workerLoop takes
 * tasks in order and lets surplus threads end after five idle seconds. Tasks run outside the
 * pool's mutex through runDispatchTask, which logs what they throw, since an exception leaving a
 * thread's function would end the process.
 */
#include "platform/foundation/DispatchInternal.h"
#include "platform/foundation/DispatchWorkerGroup.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <thread>

namespace vtl {
namespace {
thread_local DispatchQueue* tCurrentQueue = nullptr;
constexpr auto extraThreadIdleTime = std::chrono::seconds(5);
} // namespace

// Hands back the previous queue so that a caller can restore it after a nested run.
DispatchQueue* setCurrentDispatchQueue(DispatchQueue* queue) {
    DispatchQueue* previous = tCurrentQueue;
    tCurrentQueue = queue;
    return previous;
}

DispatchQueue* DispatchQueue::current() {
    return tCurrentQueue;
}

void runDispatchTask(const DispatchTask& task, const char* where) {
    try {
        task();
    } catch (const std::exception& error) {
        logMessage(std::string("A task on ") + where + " threw: " + error.what());
    } catch (...) {
        logMessage(std::string("A task on ") + where + " threw an unknown exception.");
    }
}

DispatchWorkerPool& DispatchWorkerPool::shared() {
    // Never destroyed: its detached threads may outlive static destruction at exit.
    static auto* pool = new DispatchWorkerPool();
    return *pool;
}

DispatchWorkerPool::DispatchWorkerPool() {
    // Eight processors give 8 base threads and a ceiling of 64; 32 give 32 and 128.
    baseThreads_ = std::max<std::size_t>(2, DispatchWorkerGroup::processorCount(1024));
    maxThreads_ = std::max<std::size_t>(64, baseThreads_ * 4);
}

void DispatchWorkerPool::startThreadLocked() {
    ++threads_;
    std::thread([this] { workerLoop(); }).detach();
}

void DispatchWorkerPool::submit(DispatchTask task, bool allowGrowth) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // Below the base count a thread is started even if others are idle. Above it, growth needs
    // more queued tasks than idle threads: three tasks with two idle start one more.
    if (threads_ < baseThreads_ || (allowGrowth && tasks_.size() > idle_ && threads_ < maxThreads_))
        startThreadLocked();
    wake_.notify_one();
}

void DispatchWorkerPool::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!tasks_.empty()) {
            DispatchTask task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            runDispatchTask(task, "the worker pool");
            task = nullptr; // release captures outside the lock
            lock.lock();
            continue;
        }
        ++idle_;
        bool woken = wake_.wait_for(lock, extraThreadIdleTime, [this] { return !tasks_.empty(); });
        --idle_;
        // A false result means the time ran out with the queue still empty, so no task is stranded
        // when this thread leaves.
        if (!woken && threads_ > baseThreads_) {
            --threads_;
            return;
        }
    }
}

} // namespace vtl
