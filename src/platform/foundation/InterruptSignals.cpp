#include "platform/foundation/InterruptSignals.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>

namespace vtl::interrupts {

namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");
thread_local int interruptibleReadings = 0;
thread_local ReadingPulse readingPulse = nullptr;
thread_local bool pulsing = false;
thread_local std::chrono::steady_clock::time_point lastPulse;
// Often enough that a window manager's ping is answered well within its patience.
constexpr auto pulseInterval = std::chrono::milliseconds(40);

extern "C" void noteSignal(int signal) {
    int none = 0;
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
    if (readingPulse && !pulsing) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPulse >= pulseInterval) {
            pulsing = true;
            readingPulse();
            pulsing = false;
            lastPulse = std::chrono::steady_clock::now();
        }
    }
    return caught.load() != 0;
}

void setReadingPulse(ReadingPulse pulse) {
    readingPulse = pulse;
    lastPulse = std::chrono::steady_clock::now();
}

void endAsInterrupted() {
    const int signal = caught.load();
    if (signal == 0) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    std::raise(signal);
}

} // namespace vtl::interrupts
