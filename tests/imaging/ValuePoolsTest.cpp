#include "platform/imaging/pixels/PictureMemory.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory_resource>
#include <thread>
#include <vector>

namespace vtl {
namespace {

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

} // namespace
} // namespace vtl
