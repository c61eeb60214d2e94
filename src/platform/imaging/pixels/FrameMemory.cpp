#include "platform/imaging/pixels/FrameMemory.h"

#include <cstdint>
#include <new>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

namespace vtl {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool frameMemoryGuarded = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool frameMemoryGuarded = true;
#else
constexpr bool frameMemoryGuarded = false;
#endif
#else
constexpr bool frameMemoryGuarded = false;
#endif

constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

} // namespace

void FrameMemoryRelease::operator()(std::uint8_t* bytes) const {
    if (!bytes) return;
    if (mappedBytes == 0) {
        delete[] bytes;
        return;
    }
    ASAN_UNPOISON_MEMORY_REGION(bytes, mappedBytes);
    munmap(bytes, mappedBytes);
}

FrameMemory allocateFrameMemory(std::size_t bytes) {
    if (bytes == 0) return {};
    // Pictures smaller than a large page gain nothing from one.
    if (bytes < hugePageBytes)
        return FrameMemory(new (std::nothrow) std::uint8_t[bytes](), FrameMemoryRelease{});
    if (bytes > SIZE_MAX / 2) return {};
    // Whole large pages, starting on one: a large page more than that is mapped, and what lies
    // before the first boundary given back.
    const std::size_t length = (bytes + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    const std::size_t mapped = length + hugePageBytes;
    void* region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return {};
    auto* start = static_cast<std::uint8_t*>(region);
    const std::size_t lead =
        (hugePageBytes - reinterpret_cast<std::uintptr_t>(start) % hugePageBytes) % hugePageBytes;
    if (lead > 0) munmap(start, lead);
    std::uint8_t* const first = start + lead;
    // At least a small page follows the large ones: kept as a guard when the sanitizer watches.
    std::size_t kept = mapped - lead;
    if (!frameMemoryGuarded) {
        munmap(first + length, kept - length);
        kept = length;
    }
    // Only a hint: without it (or without large pages) the memory works the same.
    madvise(first, length, MADV_HUGEPAGE);
    ASAN_POISON_MEMORY_REGION(first + bytes, kept - bytes);
    return FrameMemory(first, FrameMemoryRelease{kept});
}

} // namespace vtl
