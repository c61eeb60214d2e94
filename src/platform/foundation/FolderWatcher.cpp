#include "platform/foundation/FolderWatcher.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ThreadAnnotations.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vtl {

struct FolderWatcher::Shared {
    Mutex mutex;
    bool alive VTL_GUARDED_BY(mutex) = true;
    bool scheduled VTL_GUARDED_BY(mutex) = false;
    // Read and called on the main thread only.
    std::function<void()> onChange;
};

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::watch(const std::filesystem::path& folder,
                                                            std::string namePrefix,
                                                            std::function<void()> onChange,
                                                            double coalescingSeconds) {
    std::unique_ptr<FolderWatcher> watcher(new FolderWatcher());
    watcher->inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watcher->inotifyFd_ < 0)
        return fail("The folder cannot be watched: " + std::string(std::strerror(errno)));
    const int wd = ::inotify_add_watch(watcher->inotifyFd_, folder.c_str(),
                                       IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                           IN_ATTRIB | IN_ONLYDIR);
    if (wd < 0) {
        const std::string reason = std::strerror(errno);
        ::close(watcher->inotifyFd_);
        watcher->inotifyFd_ = -1;
        return fail("The folder " + folder.string() + " cannot be watched: " + reason);
    }
    watcher->stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watcher->stopFd_ < 0) {
        ::close(watcher->inotifyFd_);
        watcher->inotifyFd_ = -1;
        return fail("The folder cannot be watched: " + std::string(std::strerror(errno)));
    }
    watcher->prefix_ = std::move(namePrefix);
    watcher->coalescingSeconds_ = coalescingSeconds > 0 ? coalescingSeconds : 0;
    watcher->shared_ = std::make_shared<Shared>();
    watcher->shared_->onChange = std::move(onChange);
    watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
    return watcher;
}

FolderWatcher::~FolderWatcher() {
    if (shared_) {
        MutexLock lock(shared_->mutex);
        shared_->alive = false;
    }
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void FolderWatcher::run() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        bool relevant = false;
        for (;;) {
            const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
            if (length <= 0) break;
            for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // An overflowed queue lost names: count it as a change.
                if (event->mask & IN_Q_OVERFLOW) relevant = true;
                if (event->len > 0) {
                    const std::string name(event->name, ::strnlen(event->name, event->len));
                    if (name.compare(0, prefix_.size(), prefix_) == 0) relevant = true;
                }
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!relevant) continue;
        std::shared_ptr<Shared> shared = shared_;
        {
            MutexLock lock(shared->mutex);
            if (shared->scheduled || !shared->alive) continue;
            shared->scheduled = true;
        }
        DispatchQueue::mainQueue()->after(coalescingSeconds_, [shared] {
            {
                MutexLock lock(shared->mutex);
                shared->scheduled = false;
                if (!shared->alive) return;
            }
            // The watcher goes on the main thread too: it cannot go while this runs.
            if (shared->onChange) shared->onChange();
        });
    }
}

} // namespace vtl
