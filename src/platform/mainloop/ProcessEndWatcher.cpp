/*
 * Reports the end of a process once, through a callback from the event loop. The constructor
 * watches a process descriptor where it can get one and otherwise sets up a timer that polls; both
 * lead to Impl::finish, which runs the callback.
 */
#include "platform/mainloop/ProcessEndWatcher.h"

#include "platform/foundation/Log.h"
#include "platform/mainloop/Processes.h"

#include <QSocketNotifier>
#include <QTimer>
#include <sys/syscall.h>
#include <unistd.h>

namespace vtl {

struct ProcessEndWatcher::Impl {
    int descriptor = -1;
    bool ended = false;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poll; // where process descriptors are missing
    std::function<void()> endedAction;
    std::int64_t pid = 0;

    // The flag makes later events do nothing. The notifier must be switched off because the
    // descriptor stays readable after the process has ended.
    void finish() {
        if (ended) return;
        ended = true;
        processes::reapIfEnded(pid);
        if (notifier) notifier->setEnabled(false);
        if (poll) poll->stop();
        if (endedAction) endedAction();
    }
};

ProcessEndWatcher::ProcessEndWatcher(std::int64_t pid, std::function<void()> ended)
    : pid_(pid)
    , impl_(std::make_unique<Impl>()) {
    impl_->endedAction = std::move(ended);
    impl_->pid = pid;
    Impl* impl = impl_.get();
#ifdef SYS_pidfd_open
    // This also fails when the process no longer exists, so the fallback below first checks
    // whether it is running.
    if (pid > 0) impl->descriptor = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#endif
    if (impl->descriptor >= 0) {
        // A process descriptor becomes readable when the process ends.
        impl->notifier = std::make_unique<QSocketNotifier>(impl->descriptor, QSocketNotifier::Read);
        QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [impl] { impl->finish(); });
        return;
    }
    const bool gone = !processes::isRunning(pid);
    if (!gone) logMessage("Process descriptors are unavailable; a process's end is polled.");
    impl->poll = std::make_unique<QTimer>();
    // An interval of 0 fires on the next turn of the loop, so the callback does not run inside the
    // constructor.
    impl->poll->setInterval(gone ? 0 : 200);
    QObject::connect(impl->poll.get(), &QTimer::timeout, [impl, pid] {
        if (!processes::isRunning(pid)) impl->finish();
    });
    impl->poll->start();
}

ProcessEndWatcher::~ProcessEndWatcher() {
    processes::reapIfEnded(pid_);
    // The notifier goes before the descriptor is closed, so the loop never watches a closed or
    // reused number.
    impl_->notifier.reset();
    if (impl_->descriptor >= 0) ::close(impl_->descriptor);
}

bool ProcessEndWatcher::hasEnded() const {
    return impl_->ended;
}

} // namespace vtl
