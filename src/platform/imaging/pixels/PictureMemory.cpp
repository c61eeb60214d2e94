#include "platform/imaging/pixels/PictureMemory.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ThreadAnnotations.h"
#include "platform/imaging/pixels/FrameMemory.h"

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

std::uintptr_t alignedUp(std::uintptr_t at, std::size_t alignment) {
    return (at + alignment - 1) / alignment * alignment;
}

// The pools' memory: regions mapped in large pages, carved in order and never given back (the
// pools keep what they took until the program ends), and what is larger than a region's worth on
// its own, given back when let go of. Once the pools outgrow their first region, the next one is
// mapped and faulted in beside while the current one is carved: a frame of thousands of objects
// would otherwise clear each fresh page on the thread that plans it.
class LargePageRegions final : public std::pmr::memory_resource {
private:
    static constexpr std::size_t regionBytes = std::size_t(16) << 20;
    static constexpr std::size_t largestCarvedBytes = std::size_t(1) << 20;
    static constexpr std::size_t largePageBytes = std::size_t(2) << 20;
    static constexpr std::size_t smallPageBytes = 4096;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        MutexLock lock(mutex_);
        if (bytes > largestCarvedBytes) {
            // Values are written before they are read: no need for the zeroed frame memory below
            // a large page's size.
            FrameMemory block = bytes >= largePageBytes ? allocateFrameMemory(bytes)
                                                        : FrameMemory(new (std::nothrow) std::uint8_t[bytes],
                                                                      FrameMemoryRelease{});
            if (!block) throw std::bad_alloc();
            void* at = block.get();
            alone_.emplace(at, std::move(block));
            return at;
        }
        if (!cursor_ || alignedUp(cursor_, alignment) + bytes > end_) {
            FrameMemory region = spare_ ? std::move(spare_) : allocateFrameMemory(regionBytes);
            if (!region) throw std::bad_alloc();
            cursor_ = reinterpret_cast<std::uintptr_t>(region.get());
            end_ = cursor_ + regionBytes;
            regions_.push_back(std::move(region));
            if (regions_.size() >= 2) prepareSpare();
        }
        const std::uintptr_t at = alignedUp(cursor_, alignment);
        cursor_ = at + bytes;
        return reinterpret_cast<void*>(at);
    }
    void do_deallocate(void* at, std::size_t bytes, std::size_t) override {
        if (bytes <= largestCarvedBytes) return;
        MutexLock lock(mutex_);
        alone_.erase(at);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    // The regions never go away, so the task may outlive any caller.
    void prepareSpare() VTL_REQUIRES(mutex_) {
        if (spare_ || preparing_) return;
        preparing_ = true;
        DispatchQueue::globalQueue()->async([this] {
            FrameMemory region = allocateFrameMemory(regionBytes);
            // A write to each small page faults it in (a large page's worth at once where the
            // system gives large pages); the memory is zero already.
            if (region)
                for (std::size_t at = 0; at < regionBytes; at += smallPageBytes)
                    region[at] = 0;
            MutexLock lock(mutex_);
            preparing_ = false;
            if (!spare_) spare_ = std::move(region);
        });
    }

    Mutex mutex_;
    std::vector<FrameMemory> regions_ VTL_GUARDED_BY(mutex_);
    std::map<void*, FrameMemory> alone_ VTL_GUARDED_BY(mutex_);
    std::uintptr_t cursor_ VTL_GUARDED_BY(mutex_) = 0;
    std::uintptr_t end_ VTL_GUARDED_BY(mutex_) = 0;
    // The next region, faulted in ahead; made only once the pools have outgrown their first.
    FrameMemory spare_ VTL_GUARDED_BY(mutex_);
    bool preparing_ VTL_GUARDED_BY(mutex_) = false;
};

} // namespace

std::pmr::memory_resource& PictureMemory::valuePools() {
    // Never destroyed: values may be let go of while the program exits.
    static auto* regions = new LargePageRegions;
    static auto* pools = new std::pmr::synchronized_pool_resource(regions);
    return *pools;
}

std::shared_ptr<std::uint8_t[]> PictureMemory::take(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    if (bytes > largestKeptBlockBytes) {
        FrameMemory frame = allocateFrameMemory(bytes);
        const FrameMemoryRelease release = frame.get_deleter();
        std::uint8_t* block = frame.release();
        if (!block) return nullptr;
        return std::shared_ptr<std::uint8_t[]>(block, release);
    }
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
    return kept.bytes;
}

std::uint64_t PictureMemory::reuseCount() {
    KeptBlocks& kept = keptBlocks();
    MutexLock lock(kept.mutex);
    return kept.reused;
}

} // namespace vtl
