#include "platform/foundation/LargeMemory.h"

#include <cstdint>
#include <new>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vtl {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool memoryGuarded = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool memoryGuarded = true;
#else
constexpr bool memoryGuarded = false;
#endif
#else
constexpr bool memoryGuarded = false;
#endif

constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

} // namespace

void LargeMemoryRelease::operator()(std::uint8_t* bytes) const {
    if (!bytes) return;
    if (mappedBytes == 0) {
        delete[] bytes;
        return;
    }
    ASAN_UNPOISON_MEMORY_REGION(bytes, mappedBytes);
    munmap(bytes, mappedBytes);
}

namespace {

// Whole pages of `pageBytes`, starting on one: a page more than that is mapped, and what lies before
// the first boundary given back.
LargeMemory mapPages(std::size_t bytes, std::size_t pageBytes, bool largePages) {
    if (bytes > SIZE_MAX / 2) return {};
    const std::size_t length = (bytes + pageBytes - 1) / pageBytes * pageBytes;
    const std::size_t mapped = length + pageBytes;
    void* region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return {};
    auto* start = static_cast<std::uint8_t*>(region);
    const std::size_t lead = (pageBytes - reinterpret_cast<std::uintptr_t>(start) % pageBytes) % pageBytes;
    if (lead > 0) munmap(start, lead);
    std::uint8_t* const first = start + lead;
    // At least a small page follows: kept as a guard when the sanitizer watches.
    std::size_t kept = mapped - lead;
    if (!memoryGuarded) {
        if (kept > length) munmap(first + length, kept - length);
        kept = length;
    }
    // Only a hint: without it (or without large pages) the memory works the same.
    if (largePages) madvise(first, length, MADV_HUGEPAGE);
    ASAN_POISON_MEMORY_REGION(first + bytes, kept - bytes);
    return LargeMemory(first, LargeMemoryRelease{kept});
}

} // namespace

LargeMemory allocateLargePageMemory(std::size_t bytes) {
    if (bytes == 0) return {};
    return mapPages(bytes, hugePageBytes, true);
}

LargeMemory allocateSmallPageMemory(std::size_t bytes) {
    if (bytes == 0) return {};
    return mapPages(bytes, std::size_t(sysconf(_SC_PAGESIZE)), false);
}

bool populateForWriting(void* at, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    return madvise(at, bytes, MADV_POPULATE_WRITE) == 0;
#else
    (void)at;
    (void)bytes;
    return false;
#endif
}

bool pagesFaultInAhead() {
    static const bool supported = [] {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (probe == MAP_FAILED) return false;
        const bool populated = populateForWriting(probe, page);
        munmap(probe, page);
        return populated;
    }();
    return supported;
}

} // namespace vtl
