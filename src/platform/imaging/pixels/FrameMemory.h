#pragma once
// Memory for whole frames (megabytes each) that is kept and reused: mapped from the system on its
// own, zeroed, with transparent huge pages asked for where the system gives them on request. Its
// first use then faults in a few large pages rather than thousands of small ones, which costs
// several times the writing itself, most of all on virtual machines. With AddressSanitizer, what
// lies past the end stays mapped and reported when touched. Any thread.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vtl {

struct FrameMemoryRelease {
    std::size_t mappedBytes = 0; // 0: from the heap
    void operator()(std::uint8_t* bytes) const;
};
using FrameMemory = std::unique_ptr<std::uint8_t[], FrameMemoryRelease>;

// `bytes` zeroed bytes; null when memory is short or `bytes` is 0.
FrameMemory allocateFrameMemory(std::size_t bytes);
// The same mapped on its own in small pages, for memory written from the front a little at a time
// while the rest is faulted in beside: a large page would be cleared whole at the first write.
FrameMemory allocateSmallPageMemory(std::size_t bytes);

} // namespace vtl
