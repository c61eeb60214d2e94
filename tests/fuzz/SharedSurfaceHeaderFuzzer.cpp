// Surface headers are written by another program: an accepted header never lets a reader past
// the end of the mapping. The first eight bytes give the mapping's size, the rest is the header.
#include "platform/capture/SharedSurface.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    std::uint64_t mappingBytes = 0;
    std::memcpy(&mappingBytes, data, 8);
    vtl::Result<vtl::SharedSurfaceLayout> layout =
        vtl::SharedSurface::layoutFromHeader({data + 8, size - 8}, static_cast<std::size_t>(mappingBytes));
    if (!layout) return 0;
    const vtl::SharedSurfaceLayout& l = *layout;
    const std::size_t bpp = l.format == vtl::SurfacePixelFormat::BGRA ? 4 : 2;
    if (l.widthPixels <= 0 || l.heightPixels <= 0 || l.bytesPerRow < std::size_t(l.widthPixels) * bpp)
        std::abort();
    if (l.pixelOffsetBytes + l.bytesPerRow * std::size_t(l.heightPixels) > mappingBytes) std::abort();
    return 0;
}
