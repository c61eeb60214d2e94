/*
 * Shares a picture between processes through a mapped POSIX shared-memory object: a 64-byte header
 * followed by rows of pixels. The writing side makes and sizes the object, fills in the header and
 * then copies frames in; the reading side maps it read-only, checks a copy of the header and from
 * then on uses the layout derived from that copy. The two sides are coordinated by the sequence
 * counter in the header, which is odd while a frame is being copied. A reader therefore retries
 * instead of locking, and the writer does not wait for readers.
 */
#include "platform/capture/SharedSurface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vtl {

namespace {

// Header fields, little-endian words at fixed offsets.
constexpr std::size_t magicOffset = 0;
constexpr std::size_t widthOffset = 4;
constexpr std::size_t heightOffset = 8;
constexpr std::size_t formatOffset = 12;
constexpr std::size_t rowOffset = 16;
// The five words before this end at byte 20. The counter sits at 24 because std::atomic_ref needs
// an aligned 64-bit target, which a page-aligned mapping plus 24 gives.
constexpr std::size_t sequenceOffset = 24;
// Bounds readFrame(): a writer that stopped halfway and left the counter odd makes it fail rather
// than loop for ever.
constexpr int readAttempts = 64;

// memcpy works at any alignment and takes the host's byte order. The caller must make sure that
// offset + 4 lies within bytes, as layoutFromHeader() does by testing the header's size first.
std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

std::size_t bytesPerPixel(SurfacePixelFormat format) {
    return format == SurfacePixelFormat::BGRA ? 4 : 2;
}

std::uint8_t clampByte(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Video-range BT.601, the usual for device pictures.
void ycbcrRowToBGRA(const std::uint8_t* source, std::uint8_t* target, int width) {
    for (int x = 0; x < width; ++x) {
        // Two neighbouring pixels share one group of 4 bytes: x = 3 uses the group at byte 4 and,
        // being odd, its second luma at index 3.
        const std::uint8_t* pair = source + (x / 2) * 4;
        const int cb = pair[0] - 128;
        // The factors are scaled by 256, and the 128 added before each shift rounds to nearest.
        // With neutral chroma (cb = cr = 0), luma 16 gives 0 and luma 235 gives (219 * 298 + 128)
        // >> 8 = 255; results outside 0 to 255 are clamped.
        const int y = (pair[(x % 2) ? 3 : 1] - 16) * 298;
        const int cr = pair[2] - 128;
        target[x * 4 + 0] = clampByte((y + 516 * cb + 128) >> 8);
        target[x * 4 + 1] = clampByte((y - 100 * cb - 208 * cr + 128) >> 8);
        target[x * 4 + 2] = clampByte((y + 409 * cr + 128) >> 8);
        target[x * 4 + 3] = 255;
    }
}

// The counter lives in memory that another process maps too, so it is reached by an atomic view of
// the bytes in place rather than a member of the class.
std::atomic_ref<std::uint64_t> sequenceIn(void* mapping) {
    return std::atomic_ref<std::uint64_t>(
        *reinterpret_cast<std::uint64_t*>(static_cast<std::uint8_t*>(mapping) + sequenceOffset));
}

} // namespace

std::string SharedSurface::nameForID(std::uint32_t surfaceID) {
    return "/vistrel-surface-" + std::to_string(::getuid()) + "-" + std::to_string(surfaceID);
}

Result<SharedSurfaceLayout> SharedSurface::layoutFromHeader(std::span<const std::uint8_t> header,
                                                            std::size_t mappingBytes) {
    if (header.size() < headerBytes || mappingBytes < headerBytes) return fail("The surface has no header.");
    if (wordAt(header, magicOffset) != magic) return fail("The shared memory is not a surface.");
    const std::uint32_t width = wordAt(header, widthOffset);
    const std::uint32_t height = wordAt(header, heightOffset);
    if (width == 0 || height == 0 || width > maximumSidePixels || height > maximumSidePixels)
        return fail("The surface's size is out of range.");
    const std::uint32_t format = wordAt(header, formatOffset);
    if (format != std::uint32_t(SurfacePixelFormat::YCbCr422) &&
        format != std::uint32_t(SurfacePixelFormat::BGRA))
        return fail("The surface's pixel format is unknown.");
    SharedSurfaceLayout layout;
    layout.widthPixels = static_cast<int>(width);
    layout.heightPixels = static_cast<int>(height);
    layout.format = static_cast<SurfacePixelFormat>(format);
    if (layout.format == SurfacePixelFormat::YCbCr422 && width % 2 != 0)
        return fail("A surface of two pixels per sample needs an even width.");
    layout.bytesPerRow = wordAt(header, rowOffset);
    const std::size_t minimumRow = std::size_t(width) * bytesPerPixel(layout.format);
    // Padding of up to 4096 bytes a row is accepted. The upper limit also bounds the product
    // below: a BGRA row of 8192 pixels can claim at most 36864 bytes.
    if (layout.bytesPerRow < minimumRow || layout.bytesPerRow > minimumRow + 4096)
        return fail("The surface's row length does not fit its width.");
    layout.pixelOffsetBytes = headerBytes;
    // Both factors are bounded, so the product cannot overflow.
    if (mappingBytes - headerBytes < layout.bytesPerRow * height)
        return fail("The surface's pixels run past its memory.");
    return layout;
}

SharedSurface::SharedSurface(std::uint32_t surfaceID, void* mapping, std::size_t mappingBytes,
                             SharedSurfaceLayout layout, bool owner)
    : surfaceID_(surfaceID)
    , mapping_(mapping)
    , mappingBytes_(mappingBytes)
    , layout_(layout)
    , owner_(owner) {}

SharedSurface::~SharedSurface() {
    ::munmap(mapping_, mappingBytes_);
    // Unlinking removes only the name. Readers that have mapped the memory keep it until they
    // unmap it, but open() no longer finds it.
    if (owner_) ::shm_unlink(nameForID(surfaceID_).c_str());
}

Result<std::unique_ptr<SharedSurface>> SharedSurface::create(std::uint32_t surfaceID, int widthPixels,
                                                             int heightPixels, SurfacePixelFormat format) {
    if (surfaceID == 0) return fail("A surface needs an id other than 0.");
    if (widthPixels <= 0 || heightPixels <= 0 || widthPixels > maximumSidePixels ||
        heightPixels > maximumSidePixels || (format == SurfacePixelFormat::YCbCr422 && widthPixels % 2 != 0))
        return fail("The surface's size is out of range.");
    // An object left under this name is unlinked first, because O_EXCL refuses an existing one.
    // Readers that mapped the old object stay with it and do not see the new frames.
    const std::string name = nameForID(surfaceID);
    ::shm_unlink(name.c_str());
    const int descriptor = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (descriptor < 0)
        return fail("The shared memory of a surface cannot be made: " + std::string(std::strerror(errno)));
    // Rows are packed without padding: 4 x 2 pixels of YCbCr422 make rows of 8 bytes and an object
    // of 64 + 16 = 80 bytes.
    const std::size_t row = std::size_t(widthPixels) * bytesPerPixel(format);
    const std::size_t bytes = headerBytes + row * std::size_t(heightPixels);
    if (::ftruncate(descriptor, static_cast<off_t>(bytes)) != 0) {
        ::close(descriptor);
        ::shm_unlink(name.c_str());
        return fail("The shared memory of a surface cannot be sized.");
    }
    void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    ::close(descriptor);
    if (mapping == MAP_FAILED) {
        ::shm_unlink(name.c_str());
        return fail("The shared memory of a surface cannot be mapped.");
    }
    auto* header = static_cast<std::uint8_t*>(mapping);
    const std::uint32_t words[] = {magic, std::uint32_t(widthPixels), std::uint32_t(heightPixels),
                                   std::uint32_t(format), std::uint32_t(row)};
    // Only the first 20 bytes are written. ftruncate() supplies zeroed memory, so the counter
    // starts at 0, which is even: a read before the first writeFrame() succeeds and finds zeroed
    // pixels.
    std::memcpy(header, words, sizeof words);
    SharedSurfaceLayout layout{widthPixels, heightPixels, format, row, headerBytes};
    return std::unique_ptr<SharedSurface>(new SharedSurface(surfaceID, mapping, bytes, layout, true));
}

Result<std::unique_ptr<SharedSurface>> SharedSurface::open(std::uint32_t surfaceID) {
    if (surfaceID == 0) return fail("No surface has the id 0.");
    const int descriptor = ::shm_open(nameForID(surfaceID).c_str(), O_RDONLY, 0);
    if (descriptor < 0) return fail("No surface has the id " + std::to_string(surfaceID) + ".");
    struct stat status {};
    // A negative size is ruled out before the cast could turn it into a huge one. The upper limit
    // is the largest surface layoutFromHeader() accepts, 64 + 8192 * 36864 bytes.
    if (::fstat(descriptor, &status) != 0 || status.st_size < 0 ||
        std::size_t(status.st_size) < headerBytes ||
        std::size_t(status.st_size) >
            headerBytes + std::size_t(maximumSidePixels) * (maximumSidePixels * 4 + 4096)) {
        ::close(descriptor);
        return fail("The surface's memory has an impossible size.");
    }
    const std::size_t bytes = std::size_t(status.st_size);
    void* mapping = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, descriptor, 0);
    ::close(descriptor);
    if (mapping == MAP_FAILED) return fail("The surface's memory cannot be mapped.");
    // One copy of the header: the writer may change the memory while it is checked.
    std::uint8_t header[headerBytes];
    std::memcpy(header, mapping, headerBytes);
    Result<SharedSurfaceLayout> layout = layoutFromHeader(header, bytes);
    if (!layout) {
        ::munmap(mapping, bytes);
        return layout.asFailure();
    }
    return std::unique_ptr<SharedSurface>(new SharedSurface(surfaceID, mapping, bytes, *layout, false));
}

std::uint64_t SharedSurface::sequence() const {
    return sequenceIn(mapping_).load(std::memory_order_acquire);
}

Status SharedSurface::writeFrame(std::span<const std::uint8_t> pixels, std::size_t bytesPerRow) {
    if (!owner_) return fail("Only the surface's writer writes frames.");
    // The last row needs no source padding: for BGRA of 4 x 2 pixels given with 20 bytes a row, 20
    // + 16 = 36 bytes are enough.
    if (bytesPerRow < layout_.bytesPerRow ||
        pixels.size() < bytesPerRow * (layout_.heightPixels - 1) + layout_.bytesPerRow)
        return fail("The frame is smaller than the surface.");
    auto sequence = sequenceIn(mapping_);
    // The counter turns odd before the first pixel changes and even again after the last. This
    // holds for one call at a time: two overlapping calls would make it even while both are
    // copying.
    sequence.fetch_add(1, std::memory_order_acq_rel);
    auto* target = static_cast<std::uint8_t*>(mapping_) + layout_.pixelOffsetBytes;
    for (int y = 0; y < layout_.heightPixels; ++y)
        std::memcpy(target + std::size_t(y) * layout_.bytesPerRow,
                    pixels.data() + std::size_t(y) * bytesPerRow, layout_.bytesPerRow);
    sequence.fetch_add(1, std::memory_order_release);
    return {};
}

Result<BitmapRef> SharedSurface::readFrame() const {
    auto result = std::make_shared<Bitmap>(layout_.widthPixels, layout_.heightPixels);
    const auto* source = static_cast<const std::uint8_t*>(mapping_) + layout_.pixelOffsetBytes;
    auto sequence = sequenceIn(mapping_);
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        // A copy counts only if the counter was even before it and is unchanged after it: 6 then 6
        // is accepted, while 6 then 7 or 8 means the pixels may be mixed and are copied again into
        // the same bitmap.
        const std::uint64_t before = sequence.load(std::memory_order_acquire);
        if (before % 2 != 0) {
            std::this_thread::yield();
            continue;
        }
        for (int y = 0; y < layout_.heightPixels; ++y) {
            const std::uint8_t* row = source + std::size_t(y) * layout_.bytesPerRow;
            std::uint8_t* target = result->data() + std::size_t(y) * result->bytesPerRow();
            if (layout_.format == SurfacePixelFormat::BGRA)
                std::memcpy(target, row, std::size_t(layout_.widthPixels) * 4);
            else
                ycbcrRowToBGRA(row, target, layout_.widthPixels);
        }
        // Keeps the pixel reads above ahead of the second load of the counter; an acquire load
        // alone would not hold earlier reads in place.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) == before) return BitmapRef(std::move(result));
    }
    return fail("The surface was being written all the time it was read.");
}

} // namespace vtl
