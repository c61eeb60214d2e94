#include "platform/imaging/pixels/FrameMemory.h"
#include "platform/imaging/pixels/LargePageRegions.h"
#include "platform/imaging/pixels/PictureMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory_resource>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vtl {
namespace {

// Pictures of a frame's size made one after the other take the memory the one before let go of,
// also when each is a little larger (a shape growing), as smaller pictures do; what is kept of
// them stays within its limit however many were held at once.
TEST(PictureMemory, FrameSizedPicturesTakeTheMemoryTheOneBeforeLetGoOf) {
    const std::size_t frameBytes = std::size_t(1000) * 560 * 4;
    PictureMemory::take(frameBytes).reset(); // whatever the tests before left kept
    const std::uint64_t before = frameMemoryAllocationCount();
    for (std::size_t grown = 0; grown < 40; ++grown) {
        const std::size_t bytes = frameBytes + grown * 4000 * 4;
        std::shared_ptr<std::uint8_t[]> picture = PictureMemory::take(bytes);
        ASSERT_TRUE(picture);
        std::memset(picture.get(), int(grown), bytes);
    }
    EXPECT_EQ(frameMemoryAllocationCount(), before) << "a picture a little larger took new memory";

    std::vector<std::shared_ptr<std::uint8_t[]>> held;
    for (int i = 0; i < 24; ++i)
        held.push_back(PictureMemory::take(frameBytes));
    held.clear();
    EXPECT_LE(PictureMemory::keptBytes(), PictureMemory::keptLimitBytes + PictureMemory::keptLargeLimitBytes);
}

// Values taken from the pools by several threads at once, through more than a region's worth of
// memory each and passes too large to carve, stay apart: each keeps what its thread wrote.
TEST(ValuePools, ValuesTakenAcrossManyRegionsStayApart) {
    constexpr int threads = 4;
    // Carved sizes and passes of their own (over a mebibyte; one over a large page).
    const std::size_t sizes[] = {
        48, 1000, 4096, 70'000, 300'000, (std::size_t(3) << 20) / 2, std::size_t(3) << 20};
    struct Taken {
        std::uint64_t* at;
        std::size_t bytes;
        std::uint64_t mark;
    };
    std::vector<std::vector<Taken>> taken(threads);
    std::pmr::memory_resource& pools = PictureMemory::valuePools();
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            std::size_t total = 0;
            for (std::uint64_t i = 0; total < (std::size_t(24) << 20); ++i) {
                const std::size_t bytes = sizes[(i + std::uint64_t(t)) % std::size(sizes)];
                auto* at = static_cast<std::uint64_t*>(pools.allocate(bytes, alignof(std::uint64_t)));
                const std::uint64_t mark = (std::uint64_t(t) << 32) | i;
                for (std::size_t word = 0; word < bytes / sizeof(std::uint64_t); ++word)
                    at[word] = mark + word;
                taken[std::size_t(t)].push_back({at, bytes, mark});
                total += bytes;
            }
        });
    }
    for (std::thread& thread : running)
        thread.join();
    std::size_t wrong = 0;
    for (const auto& list : taken)
        for (const Taken& value : list) {
            for (std::size_t word = 0; word < value.bytes / sizeof(std::uint64_t); ++word)
                wrong += value.at[word] != value.mark + word;
            pools.deallocate(value.at, value.bytes, alignof(std::uint64_t));
        }
    EXPECT_EQ(wrong, 0u) << "values overlap";
}

// How many of the small pages of [at, at + bytes) are in memory.
std::size_t residentSmallPages(std::uint8_t* at, std::size_t bytes) {
    const auto smallPage = std::size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + smallPage - 1) / smallPage);
    if (mincore(at, bytes, in.data()) != 0) return 0;
    std::size_t resident = 0;
    for (unsigned char page : in)
        resident += page & 1;
    return resident;
}

// Of the large page `index` after `start`.
std::size_t residentSmallPages(std::uint8_t* start, int index) {
    return residentSmallPages(start + std::size_t(index) * LargePageRegions::largePageBytes,
                              LargePageRegions::largePageBytes);
}

// Carving past the first large page hands the pages at and ahead of the carving over to be faulted
// in beside, each once; doing so writes nothing, so what was carved and written there stays. Within
// the first large page (a small document) nothing is handed over. A pass of its own is faulted in
// whole beside, what its taker wrote at its front kept.
TEST(ValuePools, PagesAheadOfTheCarvingAreFaultedInBesideKeepingWhatWasCarved) {
    if (!LargePageRegions::faultsInAhead())
        GTEST_SKIP() << "this system cannot fault pages in without writing";
    constexpr std::size_t page = LargePageRegions::largePageBytes;
    constexpr std::size_t valueBytes = std::size_t(64) << 10;
    constexpr std::size_t valuesAPage = page / valueBytes;
    const std::size_t smallPagesAPage = page / std::size_t(sysconf(_SC_PAGESIZE));
    std::vector<std::function<void()>> handed;
    const auto runHanded = [&handed] {
        for (auto& task : handed)
            task();
        handed.clear();
    };
    LargePageRegions regions([&handed](std::function<void()> task) { handed.push_back(std::move(task)); });
    std::vector<std::uint8_t*> values;
    const auto carve = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            values.push_back(static_cast<std::uint8_t*>(regions.allocate(valueBytes, 64)));
    };
    carve(valuesAPage);
    std::uint8_t* const start = values.front();
    for (std::size_t i = 0; i < values.size(); ++i)
        std::memset(values[i], int(i + 1), valueBytes);
    EXPECT_TRUE(handed.empty()) << "a first large page's worth was faulted in ahead";

    // Into the second page: it and the two after it.
    carve(1);
    EXPECT_EQ(handed.size(), 1u);
    std::memset(values.back(), 0x5a, valueBytes);
    for (int index : {2, 3, 4})
        EXPECT_EQ(residentSmallPages(start, index), 0u) << "large page " << index << " before the fault-in";
    runHanded();
    for (int index : {2, 3})
        EXPECT_EQ(residentSmallPages(start, index), smallPagesAPage) << "large page " << index;
    EXPECT_EQ(residentSmallPages(start, 4), 0u) << "faulted in further ahead than asked";
    std::size_t changed = 0;
    for (std::size_t i = 0; i < valuesAPage; ++i)
        for (std::size_t at = 0; at < valueBytes; ++at)
            changed += values[i][at] != std::uint8_t(i + 1);
    for (std::size_t at = 0; at < valueBytes; ++at)
        changed += values.back()[at] != 0x5a;
    EXPECT_EQ(changed, 0u) << "the fault-in wrote over carved values";

    // On through the second page: nothing more until the third, which asks for the one page not
    // asked for yet.
    carve(valuesAPage - 1);
    EXPECT_TRUE(handed.empty());
    carve(1);
    EXPECT_EQ(handed.size(), 1u);
    runHanded();
    EXPECT_EQ(residentSmallPages(start, 4), smallPagesAPage);
    EXPECT_EQ(residentSmallPages(start, 5), 0u);

    constexpr std::size_t passBytes = std::size_t(3) << 20;
    auto* pass = static_cast<std::uint8_t*>(regions.allocate(passBytes, 64));
    EXPECT_EQ(handed.size(), 1u);
    std::memset(pass, 0x77, valueBytes);
    runHanded();
    EXPECT_EQ(residentSmallPages(pass, passBytes), passBytes / std::size_t(sysconf(_SC_PAGESIZE)));
    std::size_t passChanged = 0;
    for (std::size_t at = 0; at < valueBytes; ++at)
        passChanged += pass[at] != 0x77;
    EXPECT_EQ(passChanged, 0u) << "the fault-in wrote over the pass's front";
    regions.deallocate(pass, passBytes, 64);
}

} // namespace
} // namespace vtl
