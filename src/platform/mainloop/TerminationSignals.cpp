/*
 * Carries a termination signal out of its handler and into ordinary code through socket pairs. The
 * handler raises a process-wide count and writes one byte to each open descriptor; a Qt notifier
 * reads the first pair on the main loop and calls the owner's function, while an optional watchdog
 * thread sleeps on the second. The watchdog compares the requests received with those the main
 * loop has taken, and ends the process if the main loop is still behind at the deadline.
 * Descriptors are published before the handlers are set, and teardown runs the other way round.
 */
#include "platform/mainloop/TerminationSignals.h"

#include "platform/foundation/InterruptSignals.h"
#include "platform/foundation/Log.h"

#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vtl {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write to descriptors: the main loop reads the other end of the first, the
// watchdog (with a grace period) that of the second.
std::atomic<int> gSignalWriteDescriptor{-1};
std::atomic<int> gWatchdogWriteDescriptor{-1};
// Requests received, counted by the handler.
std::atomic<unsigned> gReceived{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "used by a signal handler");

void forwardSignal(int signalNumber) {
    // The handler can interrupt code that has yet to read errno from its own failed call, and
    // write may change it.
    const int saved = errno;
    // A long read on the main thread (opening a large composition) stops at once; the loop then
    // takes the request.
    interrupts::noteCaught(signalNumber);
    // Counted before the bytes go out, so a watchdog woken by its byte already finds more received
    // than taken; otherwise it could go back to sleep without a deadline.
    gReceived.fetch_add(1);
    char byte = 1;
    for (const std::atomic<int>* target : {&gSignalWriteDescriptor, &gWatchdogWriteDescriptor}) {
        const int descriptor = target->load();
        if (descriptor >= 0) {
            // The sockets are non-blocking, so a full buffer makes the write fail instead of
            // hanging the interrupted thread.
            [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
        }
    }
    errno = saved;
}

// Ends when a read finds nothing left, which needs a non-blocking descriptor. The number of bytes
// does not matter, since the watchdog goes by the counts.
void drain(int descriptor) {
    char bytes[16];
    while (::read(descriptor, bytes, sizeof bytes) > 0) {
    }
}

} // namespace

struct TerminationSignals::Impl {
    int sockets[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> requested;
    // Requests the main loop has taken.
    std::atomic<unsigned> taken{0};
    // The watchdog's wake-ups: a signal, or the end of this object.
    int watchdogSockets[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread watchdog;

    ~Impl() {
        // The flag is set before the byte, so the woken thread sees it, and the join comes before
        // the closing because the thread still polls these descriptors.
        if (watchdog.joinable()) {
            stopping = true;
            char byte = 0;
            [[maybe_unused]] const ssize_t written = ::write(watchdogSockets[0], &byte, 1);
            watchdog.join();
        }
        // The notifier must stop watching its socket before that descriptor is closed.
        notifier.reset();
        for (int descriptor : sockets)
            if (descriptor >= 0) ::close(descriptor);
        for (int descriptor : watchdogSockets)
            if (descriptor >= 0) ::close(descriptor);
    }

    // Waits for requests; one the main loop has not taken within the grace period ends the process.
    void watch(double graceSeconds) {
        using Clock = std::chrono::steady_clock;
        const int wake = watchdogSockets[1];
        while (!stopping) {
            pollfd waiting{wake, POLLIN, 0};
            if (::poll(&waiting, 1, -1) < 0 && errno != EINTR) return;
            drain(wake);
            // Requests that arrive during the wait share this deadline: with 5 s of grace, one
            // that comes 4 s in has 1 s left.
            const auto deadline = Clock::now() + std::chrono::duration<double>(graceSeconds);
            while (!stopping && taken.load() < gReceived.load()) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0) {
                    logMessage("The main loop did not take the request to end within " +
                               std::to_string(graceSeconds) + " s; ending at once.");
                    interrupts::endAsInterrupted();
                    return;
                }
                // Woken early by another signal or by the end; the deadline stays.
                pollfd again{wake, POLLIN, 0};
                // The main loop does not wake this thread when it takes a request, so the counts
                // are looked at again at least every 50 ms; with 20 ms left the wait is 20 ms.
                if (::poll(&again, 1, int(std::min<long long>(left.count(), 50))) > 0) drain(wake);
            }
        }
    }
};

TerminationSignals::TerminationSignals(std::function<void()> requested, std::optional<double> graceSeconds) {
    // The published descriptor doubles as the mark of a living instance. A second object keeps a
    // null impl_, so its destructor leaves the first one's handlers alone.
    if (gSignalWriteDescriptor.load() >= 0) {
        assertionFailure(__FILE__, __LINE__, "Only one TerminationSignals may exist at a time.");
        return;
    }
    auto impl = std::make_unique<Impl>();
    impl->requested = std::move(requested);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, impl->sockets) != 0) {
        logMessage("The termination signals cannot be handled: no socket pair.");
        return;
    }
    Impl* raw = impl.get();
    impl->notifier = std::make_unique<QSocketNotifier>(impl->sockets[1], QSocketNotifier::Read);
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [raw] {
        char bytes[16];
        ssize_t count = 0;
        while ((count = ::read(raw->sockets[1], bytes, sizeof bytes)) > 0)
            for (ssize_t i = 0; i < count; ++i) {
                // Counted before the call, so a slow `requested` is not cut off by the watchdog.
                // Three signals leave three bytes, hence three calls.
                raw->taken.fetch_add(1);
                if (raw->requested) raw->requested();
            }
    });
    if (graceSeconds) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, impl->watchdogSockets) !=
            0) {
            logMessage("The termination signals have no grace period: no socket pair.");
        } else {
            // The received count outlives each instance. After 3 earlier requests a count starting
            // at 0 would stay behind for good, and the watchdog would end the process even though
            // the main loop had answered.
            impl->taken = gReceived.load();
            impl->watchdog = std::thread([raw, grace = *graceSeconds] { raw->watch(grace); });
            gWatchdogWriteDescriptor = impl->watchdogSockets[0];
        }
    }
    gSignalWriteDescriptor = impl->sockets[0];
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals)
        sigaction(signalNumber, &action, nullptr);
    impl_ = std::move(impl);
}

TerminationSignals::~TerminationSignals() {
    if (!impl_) return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : handledSignals)
        sigaction(signalNumber, &action, nullptr);
    // Cleared after the default handling is back and before the sockets close, since a closed
    // descriptor's number may be reused for another file.
    gSignalWriteDescriptor = -1;
    gWatchdogWriteDescriptor = -1;
    impl_.reset();
}

// Applies to the whole process and is not undone by the destructor; the failing write reports
// EPIPE.
void TerminationSignals::ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace vtl
