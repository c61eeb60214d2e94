#pragma once
// The memory behind the value pools: regions mapped in large pages, carved in order and never given
// back while the resource lives, and what is larger than a carved value on its own, given back when
// let go of. A frame of thousands of objects would otherwise clear each fresh large page on the
// thread that plans it (a few milliseconds each on a virtual machine). So once the carving outgrows
// its first large page (a small document never does), the pages at and ahead of it are faulted in
// beside, without writing a byte (values already carved there keep what they hold), as is a pass of
// its own (in small pages); once half its first region is carved the next one is faulted in whole
// before it is carved. Any thread.

#include "platform/foundation/ThreadAnnotations.h"
#include "platform/imaging/pixels/FrameMemory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory_resource>
#include <vector>

namespace vtl {

class LargePageRegions final : public std::pmr::memory_resource {
public:
    static constexpr std::size_t regionBytes = std::size_t(16) << 20;
    static constexpr std::size_t largestCarvedBytes = std::size_t(1) << 20;
    static constexpr std::size_t largePageBytes = std::size_t(2) << 20;
    // Large pages faulted in ahead of the one being carved.
    static constexpr std::size_t pagesAhead = 2;

    // Runs a task on another thread; a task may outlive the call, but must have run before the
    // resource goes.
    using Beside = std::function<void(std::function<void()>)>;
    // The global queue's workers by default.
    explicit LargePageRegions(Beside beside = {});

    // Whether this system faults pages in on request without writing them; without it only the
    // next region is faulted in ahead (by writing it, as nothing is carved from it yet), and the
    // memory works the same.
    static bool faultsInAhead();

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override VTL_EXCLUDES(mutex_);
    void do_deallocate(void* at, std::size_t bytes, std::size_t alignment) override VTL_EXCLUDES(mutex_);
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override;

    void faultInAhead() VTL_REQUIRES(mutex_);
    void prepareSpare() VTL_REQUIRES(mutex_);

    Beside beside_;
    Mutex mutex_;
    std::vector<FrameMemory> regions_ VTL_GUARDED_BY(mutex_);
    std::map<void*, FrameMemory> alone_ VTL_GUARDED_BY(mutex_);
    std::uintptr_t start_ VTL_GUARDED_BY(mutex_) = 0;
    std::uintptr_t cursor_ VTL_GUARDED_BY(mutex_) = 0;
    std::uintptr_t end_ VTL_GUARDED_BY(mutex_) = 0;
    // The end of what was handed over to be faulted in, in the region being carved.
    std::uintptr_t askedUpTo_ VTL_GUARDED_BY(mutex_) = 0;
    // The next region, faulted in ahead; made only once half the first region is carved.
    FrameMemory spare_ VTL_GUARDED_BY(mutex_);
    bool preparing_ VTL_GUARDED_BY(mutex_) = false;
};

} // namespace vtl
