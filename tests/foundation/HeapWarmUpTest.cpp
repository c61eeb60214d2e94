#include "platform/foundation/HeapWarmUp.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vtl {
namespace {

constexpr std::size_t stretchMiB = std::size_t(1) << 20;

long faultsSoFar() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

std::size_t residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
}

// The page faults taken while making (and writing) as many small objects as a document of
// thousands of shapes makes, each let go at the end and its memory given back to the system.
long faultsMakingSmallObjects() {
    constexpr std::size_t count = 80000, bytes = 96;
    std::vector<std::unique_ptr<char[]>> made;
    made.reserve(count);
    const long before = faultsSoFar();
    for (std::size_t i = 0; i < count; ++i) {
        made.emplace_back(new char[bytes]);
        std::memset(made.back().get(), int(i), bytes);
    }
    const long faults = faultsSoFar() - before;
    made.clear();
    malloc_trim(0);
    return faults;
}

// On the thread that reads: the main thread's heap grows at its end, another thread's in a
// region of its own.
TEST(HeapWarmUp, ObjectsMadeInAStretchFindTheirPagesFaultedInAndWhatIsLeftGoesBack) {
    if (!HeapWarmUp::readies()) GTEST_SKIP() << "stretches are not readied here";
    for (const bool onItsOwnThread : {false, true}) {
        SCOPED_TRACE(onItsOwnThread ? "a thread of its own" : "the main thread");
        long cold = 0, warm = 0;
        std::size_t before = 0, after = 0;
        auto measure = [&] {
            // About 2,000 pages: each faulted in on its first use without a warm-up.
            cold = faultsMakingSmallObjects();
            {
                const HeapWarmUp warmUp(16 * stretchMiB);
                warm = faultsMakingSmallObjects();
            }
            // A stretch that used nothing of what was readied keeps none of it.
            malloc_trim(0);
            before = residentBytes();
            { const HeapWarmUp unused(32 * stretchMiB); }
            after = residentBytes();
        };
        if (onItsOwnThread)
            std::thread(measure).join();
        else
            measure();
        if (cold < 1000) GTEST_SKIP() << "the heap's pages were not faulted in one at a time: " << cold;
        EXPECT_LT(warm, cold / 10) << "without a warm-up: " << cold;
        EXPECT_LT(after, before + 4 * stretchMiB);
    }
}

TEST(HeapWarmUp, SmallStretchesAreLeftAlone) {
    const long before = faultsSoFar();
    { const HeapWarmUp small(stretchMiB); }
    EXPECT_LT(faultsSoFar() - before, 16);
}

} // namespace
} // namespace vtl
