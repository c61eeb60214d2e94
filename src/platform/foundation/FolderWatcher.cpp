/*
 * Turns inotify events on a folder into delayed, merged callbacks on the main queue. watch opens
 * the descriptors, fills a Shared block and starts a detached thread, which sleeps in poll,
 * filters events by name prefix and posts one delayed call at a time. That block is co-owned by
 * the watcher, the thread and any posted call, so it outlives whichever goes first. The destructor
 * marks it dead and wakes the thread through the eventfd; the thread then closes both descriptors.
 */
#include "platform/foundation/FolderWatcher.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ThreadAnnotations.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace vtl {

// alive, scheduled and exited cross threads and need the mutex; the descriptors, prefix and delay
// are set before the thread starts and stay unchanged after that.
struct FolderWatcher::Shared {
    Mutex mutex;
    bool alive VTL_GUARDED_BY(mutex) = true;
    bool scheduled VTL_GUARDED_BY(mutex) = false;
    // Set by the thread once it stops using the descriptors; they are closed after that.
    bool exited VTL_GUARDED_BY(mutex) = false;
    // Read and called on the main thread only.
    std::function<void()> onChange;
    // Owned by the thread, which closes them when it ends.
    int inotifyFd = -1;
    int stopFd = -1;
    std::string prefix;
    double coalescingSeconds = defaultCoalescingSeconds;
};

namespace {

void runFolderWatch(const std::shared_ptr<FolderWatcher::Shared>& shared) {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{shared->inotifyFd, POLLIN, 0}, {shared->stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the folder's events are read, so a stop wins over changes that are still
        // queued.
        if (fds[1].revents) return;
        bool relevant = false;
        for (;;) {
            const ssize_t length = ::read(shared->inotifyFd, buffer, sizeof buffer);
            // The descriptor is non-blocking: once the queue is drained, read returns -1 and the
            // loop ends with the whole batch judged.
            if (length <= 0) break;
            for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // An overflowed queue lost names: count it as a change.
                if (event->mask & IN_Q_OVERFLOW) relevant = true;
                // Events about the folder itself carry no name and are passed over. An empty
                // prefix matches every name.
                if (event->len > 0) {
                    const std::string name(event->name, ::strnlen(event->name, event->len));
                    if (name.compare(0, shared->prefix.size(), shared->prefix) == 0) relevant = true;
                }
                // len counts the padding after the name, so the step lands on the next event.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!relevant) continue;
        {
            MutexLock lock(shared->mutex);
            // A call already waiting will cover this change too, so a burst of 50 events within
            // the delay ends in one callback.
            if (shared->scheduled || !shared->alive) continue;
            shared->scheduled = true;
        }
        DispatchQueue::mainQueue()->after(shared->coalescingSeconds, [shared] {
            {
                MutexLock lock(shared->mutex);
                // Cleared before the callback runs, so a change arriving during it arms a new
                // delay rather than being lost.
                shared->scheduled = false;
                if (!shared->alive) return;
            }
            // The watcher goes on the main thread too: it cannot go while this runs.
            if (shared->onChange) shared->onChange();
        });
    }
}

} // namespace

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::watch(const std::filesystem::path& folder,
                                                            std::string namePrefix,
                                                            std::function<void()> onChange,
                                                            double coalescingSeconds) {
    const int inotifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotifyFd < 0) return fail("The folder cannot be watched: " + std::string(std::strerror(errno)));
    const int wd = ::inotify_add_watch(inotifyFd, folder.c_str(),
                                       IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                           IN_ATTRIB | IN_ONLYDIR);
    if (wd < 0) {
        // Copied before close, which may overwrite errno.
        const std::string reason = std::strerror(errno);
        ::close(inotifyFd);
        return fail("The folder " + folder.string() + " cannot be watched: " + reason);
    }
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) {
        const std::string reason = std::strerror(errno);
        ::close(inotifyFd);
        return fail("The folder cannot be watched: " + reason);
    }
    std::unique_ptr<FolderWatcher> watcher(new FolderWatcher());
    auto shared = std::make_shared<Shared>();
    shared->inotifyFd = inotifyFd;
    shared->stopFd = stopFd;
    shared->prefix = std::move(namePrefix);
    shared->coalescingSeconds = coalescingSeconds > 0 ? coalescingSeconds : 0;
    shared->onChange = std::move(onChange);
    watcher->shared_ = shared;
    std::thread([shared] {
        runFolderWatch(shared);
        {
            MutexLock lock(shared->mutex);
            shared->exited = true;
        }
        ::close(shared->inotifyFd);
        ::close(shared->stopFd);
    }).detach();
    return watcher;
}

FolderWatcher::~FolderWatcher() {
    if (!shared_) return;
    // What the callback holds goes here, on the main thread, not with the thread.
    const std::function<void()> onChange = std::move(shared_->onChange);
    // Taken after onChange is declared, so the lock is released before the callback's captures are
    // destroyed.
    MutexLock lock(shared_->mutex);
    shared_->alive = false;
    // Under the lock: the thread closes the descriptor only after saying it has ended.
    if (!shared_->exited) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(shared_->stopFd, &one, sizeof one);
    }
}

} // namespace vtl
