#include "platform/imaging/pixels/PictureMemory.h"

#include "platform/foundation/ThreadAnnotations.h"
#include "platform/imaging/pixels/FrameMemory.h"
#include "platform/imaging/pixels/LargePageRegions.h"

#include <bit>
#include <map>
#include <new>
#include <sanitizer/asan_interface.h>
#include <vector>

namespace vtl {

namespace {

struct KeptBlocks {
    Mutex mutex;
    // By size; a block's size is what it was made with.
    std::multimap<std::size_t, std::uint8_t*> blocks VTL_GUARDED_BY(mutex);
    std::size_t bytes VTL_GUARDED_BY(mutex) = 0;
    std::multimap<std::size_t, FrameMemory> large VTL_GUARDED_BY(mutex);
    std::size_t largeBytes VTL_GUARDED_BY(mutex) = 0;
    std::uint64_t reused VTL_GUARDED_BY(mutex) = 0;
};

// Never destroyed: pictures may be let go of while the program exits.
KeptBlocks& keptBlocks() {
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

void letGo(std::uint8_t* block, std::size_t size) {
    KeptBlocks& kept = keptBlocks();
    {
        MutexLock lock(kept.mutex);
        if (kept.bytes + size <= PictureMemory::keptLimitBytes) {
            // A picture read after it was let go of is reported as a freed one would be.
            ASAN_POISON_MEMORY_REGION(block, size);
            kept.blocks.emplace(size, block);
            kept.bytes += size;
            return;
        }
    }
    delete[] block;
}

void letGoLarge(FrameMemory block, std::size_t size) {
    KeptBlocks& kept = keptBlocks();
    MutexLock lock(kept.mutex);
    if (kept.largeBytes + size > PictureMemory::keptLargeLimitBytes) return;
    ASAN_POISON_MEMORY_REGION(block.get(), size);
    kept.large.emplace(size, std::move(block));
    kept.largeBytes += size;
}

// A mapped block of at least `bytes`: a kept one of the size a new one would have (or up to a
// quarter larger than asked for), or a new one.
std::shared_ptr<std::uint8_t[]> takeLarge(std::size_t bytes) {
    std::size_t size = bytes <= PictureMemory::largestRoundedBlockBytes ? std::bit_ceil(bytes) : bytes;
    FrameMemory block;
    {
        KeptBlocks& kept = keptBlocks();
        MutexLock lock(kept.mutex);
        auto found = kept.large.lower_bound(bytes);
        if (found != kept.large.end() && (found->first <= size || found->first - bytes <= bytes / 4)) {
            size = found->first;
            block = std::move(found->second);
            kept.largeBytes -= size;
            ++kept.reused;
            kept.large.erase(found);
        }
    }
    if (!block) block = allocateFrameMemory(size);
    if (!block) return nullptr;
    // What lies past the picture stays reported when touched.
    ASAN_UNPOISON_MEMORY_REGION(block.get(), bytes);
    ASAN_POISON_MEMORY_REGION(block.get() + bytes, size - bytes);
    const FrameMemoryRelease release = block.get_deleter();
    // Runs once the last holder lets go (the count's release orders every use before it).
    return std::shared_ptr<std::uint8_t[]>(block.release(), [size, release](std::uint8_t* released) {
        letGoLarge(FrameMemory(released, release), size);
    });
}

} // namespace

std::pmr::memory_resource& PictureMemory::valuePools() {
    // Never destroyed: values may be let go of while the program exits.
    static auto* regions = new LargePageRegions;
    static auto* pools = new std::pmr::synchronized_pool_resource(regions);
    return *pools;
}

std::shared_ptr<std::uint8_t[]> PictureMemory::take(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    if (bytes > largestKeptBlockBytes) return takeLarge(bytes);
    std::uint8_t* block = nullptr;
    std::size_t size = bytes;
    {
        KeptBlocks& kept = keptBlocks();
        MutexLock lock(kept.mutex);
        auto found = kept.blocks.lower_bound(bytes);
        if (found != kept.blocks.end() && found->first - bytes <= bytes / 4) {
            block = found->second;
            size = found->first;
            kept.bytes -= size;
            ++kept.reused;
            kept.blocks.erase(found);
        }
    }
    if (block) ASAN_UNPOISON_MEMORY_REGION(block, size);
    if (!block) block = new (std::nothrow) std::uint8_t[bytes];
    if (!block) return nullptr;
    // Runs once the last holder lets go (the count's release orders every use before it).
    return std::shared_ptr<std::uint8_t[]>(block, [size](std::uint8_t* released) { letGo(released, size); });
}

std::size_t PictureMemory::keptBytes() {
    KeptBlocks& kept = keptBlocks();
    MutexLock lock(kept.mutex);
    return kept.bytes + kept.largeBytes;
}

std::uint64_t PictureMemory::reuseCount() {
    KeptBlocks& kept = keptBlocks();
    MutexLock lock(kept.mutex);
    return kept.reused;
}

} // namespace vtl
