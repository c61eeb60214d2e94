#pragma once
// A live picture shared between programs: a POSIX shared-memory object named from a 32-bit id and
// the user, holding a small header (magic, size, pixel format, row length, sequence number) and
// the pixels. One program writes frames into it; others open it by id and read the latest frame.
// The writer owns the name (unlinked when it goes); each holder owns its own mapping.
//
// Everything in the header comes from another process and is checked against the mapping before
// any pixel is read. A frame is written between two sequence steps (odd while writing), so a reader
// never returns a torn frame.

#include "platform/foundation/Result.h"
#include "platform/graphics/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vtl {

enum class SurfacePixelFormat : std::uint32_t {
    // Cb Y0 Cr Y1 for each two pixels, video range.
    YCbCr422 = 1,
    // B, G, R, A bytes, premultiplied.
    BGRA = 2,
};

struct SharedSurfaceLayout {
    int widthPixels = 0;
    int heightPixels = 0;
    SurfacePixelFormat format = SurfacePixelFormat::BGRA;
    std::size_t bytesPerRow = 0;
    std::size_t pixelOffsetBytes = 0;
};

class SharedSurface {
public:
    static constexpr std::uint32_t magic = 0x46535456; // "VTSF"
    static constexpr int maximumSidePixels = 8192;
    static constexpr std::size_t headerBytes = 64;

    // The shared-memory name of the id for the current user.
    static std::string nameForID(std::uint32_t surfaceID);
    // Checks a header read from a mapping of the given size.
    static Result<SharedSurfaceLayout> layoutFromHeader(std::span<const std::uint8_t> header,
                                                        std::size_t mappingBytes);

    // The writer: makes (or replaces) the surface of the id; id 0 is never a surface.
    static Result<std::unique_ptr<SharedSurface>> create(std::uint32_t surfaceID, int widthPixels,
                                                         int heightPixels, SurfacePixelFormat format);
    // A reader of an existing surface.
    static Result<std::unique_ptr<SharedSurface>> open(std::uint32_t surfaceID);

    ~SharedSurface();
    SharedSurface(const SharedSurface&) = delete;
    SharedSurface& operator=(const SharedSurface&) = delete;

    std::uint32_t surfaceID() const { return surfaceID_; }
    const SharedSurfaceLayout& layout() const { return layout_; }
    // Moves on with every frame written; even between frames.
    std::uint64_t sequence() const;

    // Writer: one frame of the surface's format, rows of at least the surface's row length.
    Status writeFrame(std::span<const std::uint8_t> pixels, std::size_t bytesPerRow);
    // The latest whole frame as B, G, R, A pixels; fails when the writer keeps it busy.
    Result<BitmapRef> readFrame() const;

private:
    SharedSurface(std::uint32_t surfaceID, void* mapping, std::size_t mappingBytes,
                  SharedSurfaceLayout layout, bool owner);

    std::uint32_t surfaceID_;
    void* mapping_;
    std::size_t mappingBytes_;
    SharedSurfaceLayout layout_;
    bool owner_;
};

} // namespace vtl
