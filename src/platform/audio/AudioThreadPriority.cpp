/*
 * Gives the calling thread round-robin real-time scheduling if asked for and granted, else a lower
 * nice value.
 */
#include "platform/audio/AudioThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vtl {

namespace {

// Low among real-time priorities: below the sound server's own threads.
constexpr int realTimePriority = 3;
constexpr int realTimeNice = -11;
constexpr int feederNice = -5;

void raiseNice(int nice) {
    // Linux keeps nice values per thread, so the kernel's thread ID limits the change to the
    // caller.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    // Skipped at or below the target: a thread at -11 is not weakened to -5.
    if (::getpriority(PRIO_PROCESS, thread) > nice) ::setpriority(PRIO_PROCESS, thread, nice);
}

} // namespace

void raiseCurrentThreadForAudio(AudioThreadRole role) {
    if (role == AudioThreadRole::RealTime) {
        sched_param parameters{};
        parameters.sched_priority = realTimePriority;
        if (::pthread_setschedparam(::pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &parameters) == 0)
            return;
        raiseNice(realTimeNice);
        return;
    }
    raiseNice(feederNice);
}

} // namespace vtl
