/*
 * Reads the system's monotonic clock and the calling thread's processor clock, joining seconds and
 * nanoseconds into one number; a thread clock that cannot be read gives 0.
 */
#include "platform/foundation/MonotonicClock.h"

#include <time.h>

namespace vtl {

std::uint64_t monotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

double monotonicSeconds() {
    return static_cast<double>(monotonicNanoseconds()) / 1e9;
}

double threadCpuSeconds() {
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace vtl
