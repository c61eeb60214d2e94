#pragma once
// Memory for whole frames (megabytes each) that is kept and reused: a frame of a large page or more
// is mapped on its own in large pages (see LargeMemory.h), a smaller one comes from the heap. Any
// thread.

#include "platform/foundation/LargeMemory.h"

#include <cstddef>
#include <cstdint>

namespace vtl {

using FrameMemoryRelease = LargeMemoryRelease;
using FrameMemory = LargeMemory;

// `bytes` zeroed bytes; null when memory is short or `bytes` is 0.
FrameMemory allocateFrameMemory(std::size_t bytes);
// How many frames' memories allocateFrameMemory has made so far, process-wide: a road that makes
// its frames once and reuses them shows it by this count standing still.
std::uint64_t frameMemoryAllocationCount();

} // namespace vtl
