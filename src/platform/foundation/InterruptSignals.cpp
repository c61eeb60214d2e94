/*
 * Records the first caught signal in a process-wide atomic that the running work polls, and
 * finally ends the process by that same signal. Whether a read may stop, and the check it runs,
 * are kept per thread.
 */
#include "platform/foundation/InterruptSignals.h"

#include <atomic>
#include <csignal>
#include <mutex>

namespace vtl::interrupts {

namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");
thread_local int interruptibleReadings = 0;
thread_local ReadingCheck readingCheck = nullptr;

extern "C" void noteSignal(int signal) {
    int none = 0;
    // Stores only while nothing is noted, so a later SIGTERM does not replace an earlier SIGINT.
    caught.compare_exchange_strong(none, signal);
}

} // namespace

void catchInterrupts() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls resume: the work goes on until it looks at the signal.
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    });
}

int caughtSignal() {
    return caught.load();
}

void noteCaught(int signal) {
    noteSignal(signal);
}

void beginInterruptibleReading() {
    ++interruptibleReadings;
}

void endInterruptibleReading() {
    if (interruptibleReadings > 0) --interruptibleReadings;
}

bool readingInterrupted() {
    if (interruptibleReadings == 0) return false;
    // Called even when a signal is already noted, but not outside an interruptible reading.
    const bool stop = readingCheck && readingCheck();
    return stop || caught.load() != 0;
}

void setReadingCheck(ReadingCheck check) {
    readingCheck = check;
}

void endAsInterrupted() {
    const int signal = caught.load();
    if (signal == 0) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The default action must be back first, or raise would only run the installed handler again.
    sigaction(signal, &action, nullptr);
    std::raise(signal);
}

} // namespace vtl::interrupts
