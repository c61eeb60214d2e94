#include "platform/imaging/pixels/FrameMemory.h"

#include <new>

namespace vtl {

FrameMemory allocateFrameMemory(std::size_t bytes) {
    if (bytes == 0) return {};
    // Pictures smaller than a large page gain nothing from one.
    constexpr std::size_t largePageBytes = std::size_t(2) << 20;
    if (bytes < largePageBytes)
        return FrameMemory(new (std::nothrow) std::uint8_t[bytes](), FrameMemoryRelease{});
    return allocateLargePageMemory(bytes);
}

} // namespace vtl
