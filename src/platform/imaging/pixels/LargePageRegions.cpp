#include "platform/imaging/pixels/LargePageRegions.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <new>

namespace vtl {

namespace {

constexpr std::size_t smallPageBytes = 4096;

std::uintptr_t alignedUp(std::uintptr_t at, std::size_t alignment) {
    return (at + alignment - 1) / alignment * alignment;
}

std::uintptr_t alignedDown(std::uintptr_t at, std::size_t alignment) {
    return at / alignment * alignment;
}

} // namespace

LargePageRegions::LargePageRegions(Beside beside)
    : beside_(std::move(beside)) {
    if (!beside_)
        beside_ = [](std::function<void()> task) { DispatchQueue::globalQueue()->async(std::move(task)); };
}

bool LargePageRegions::faultsInAhead() {
    return pagesFaultInAhead();
}

void* LargePageRegions::do_allocate(std::size_t bytes, std::size_t alignment) {
    MutexLock lock(mutex_);
    if (bytes > largestCarvedBytes) {
        // A pass of its own is a pool's, carved by its taker from the front a value at a time: in
        // small pages faulted in beside from the front, the taker faults in at most the first few
        // itself instead of waiting for a large page to be cleared whole at its first value.
        FrameMemory block = allocateSmallPageMemory(bytes);
        if (!block) throw std::bad_alloc();
        void* at = block.get();
        alone_.emplace(at, std::move(block));
        if (faultsInAhead())
            beside_([at, bytes] { populateForWriting(at, alignedUp(bytes, smallPageBytes)); });
        return at;
    }
    if (!cursor_ || alignedUp(cursor_, alignment) + bytes > end_) {
        FrameMemory region = spare_ ? std::move(spare_) : allocateLargePageMemory(regionBytes);
        if (!region) throw std::bad_alloc();
        start_ = cursor_ = askedUpTo_ = reinterpret_cast<std::uintptr_t>(region.get());
        end_ = cursor_ + regionBytes;
        regions_.push_back(std::move(region));
        if (regions_.size() >= 2) prepareSpare();
    }
    const std::uintptr_t at = alignedUp(cursor_, alignment);
    cursor_ = at + bytes;
    faultInAhead();
    return reinterpret_cast<void*>(at);
}

void LargePageRegions::do_deallocate(void* at, std::size_t bytes, std::size_t) {
    if (bytes <= largestCarvedBytes) return;
    MutexLock lock(mutex_);
    alone_.erase(at);
}

bool LargePageRegions::do_is_equal(const std::pmr::memory_resource& other) const noexcept {
    return this == &other;
}

void LargePageRegions::faultInAhead() {
    // The second region is readied while half of the first is still to carve.
    if (regions_.size() == 1 && cursor_ - start_ >= regionBytes / 2) prepareSpare();
    // What is carved is written by its takers later: the page the carving is in (that of its last
    // byte) may not be faulted in yet either.
    const std::uintptr_t page = alignedDown(cursor_ - 1, largePageBytes);
    const bool outgrown = regions_.size() >= 2 || page > start_;
    if (!outgrown) return;
    const std::uintptr_t from = std::max(askedUpTo_, page);
    const std::uintptr_t to = std::min(end_, page + (pagesAhead + 1) * largePageBytes);
    if (from >= to || !faultsInAhead()) return;
    askedUpTo_ = to;
    // Only addresses: a region's memory outlives any use of it, and faulting in memory that is no
    // longer mapped fails harmlessly.
    beside_([from, to] { populateForWriting(reinterpret_cast<void*>(from), to - from); });
}

void LargePageRegions::prepareSpare() {
    if (spare_ || preparing_) return;
    preparing_ = true;
    beside_([this] {
        FrameMemory region = allocateLargePageMemory(regionBytes);
        // Faulted in whole (a large page's worth at a time where the system gives large pages);
        // nothing has been carved from it, and the memory is zero already.
        if (region && !populateForWriting(region.get(), regionBytes))
            for (std::size_t at = 0; at < regionBytes; at += smallPageBytes)
                region[at] = 0;
        MutexLock lock(mutex_);
        preparing_ = false;
        if (!spare_) spare_ = std::move(region);
    });
}

} // namespace vtl
