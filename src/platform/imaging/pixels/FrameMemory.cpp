/*
 * Gives out zeroed frame memory, from the heap below 2 MiB and through the large-page allocator
 * from there on, and counts the blocks made.
 */
#include "platform/imaging/pixels/FrameMemory.h"

#include <atomic>
#include <new>

namespace vtl {

namespace {
std::atomic<std::uint64_t> framesMemoryMade{0};
} // namespace

FrameMemory allocateFrameMemory(std::size_t bytes) {
    if (bytes == 0) return {};
    // Pictures smaller than a large page gain nothing from one.
    constexpr std::size_t largePageBytes = std::size_t(2) << 20;
    FrameMemory memory = bytes < largePageBytes
                             ? FrameMemory(new (std::nothrow) std::uint8_t[bytes](), FrameMemoryRelease{})
                             : allocateLargePageMemory(bytes);
    // A request for 0 bytes or a failed allocation leaves the count alone.
    if (memory) framesMemoryMade.fetch_add(1, std::memory_order_relaxed);
    return memory;
}

std::uint64_t frameMemoryAllocationCount() {
    return framesMemoryMade.load(std::memory_order_relaxed);
}

} // namespace vtl
