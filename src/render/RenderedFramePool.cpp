/*
 * Hands out frames whose memory returns to a shared shelf when the last copy of the frame goes.
 * Taking uses a buffer from the shelf or allocates one, and the frame's deleter puts it back. The
 * deleter holds the shelf weakly, so a frame that outlives the pool frees its own memory.
 */
#include "render/RenderedFramePool.h"

#include "platform/imaging/pixels/FrameMemory.h"

#include <mutex>
#include <string>
#include <vector>

namespace vtl {

namespace {
// Frames of more pixels than this are refused rather than allocated.
constexpr std::size_t maximumFramePixels = std::size_t(16384) * 16384;
} // namespace

std::size_t bytesPerPixel(FramePixelFormat format) {
    return format == FramePixelFormat::RGB8 ? 3 : 4;
}

bool hasAlpha(FramePixelFormat format) {
    return format == FramePixelFormat::BGRA8Premultiplied || format == FramePixelFormat::RGBA8Premultiplied;
}

struct RenderedFramePool::Shelf {
    std::mutex mutex;
    std::vector<FrameMemory> buffers;
    std::size_t maximumKept = 0;
};

// Negative sides become 0, which take refuses. For RGB8 at width 100, a stride of 0 or 200 is
// raised to 300, while 320 is kept.
RenderedFramePool::RenderedFramePool(int width, int height, FramePixelFormat format, std::size_t bytesPerRow,
                                     std::size_t maximumKept)
    : width_(width > 0 ? width : 0)
    , height_(height > 0 ? height : 0)
    , format_(format)
    , bytesPerRow_(std::max(bytesPerRow, std::size_t(width_) * bytesPerPixel(format)))
    , shelf_(std::make_shared<Shelf>()) {
    shelf_->maximumKept = maximumKept;
}

Status RenderedFramePool::fill() {
    std::lock_guard lock(shelf_->mutex);
    // Counts only the buffers on the shelf, not those in frames still held. Buffers made before a
    // failure stay there.
    while (shelf_->buffers.size() < shelf_->maximumKept) {
        FrameMemory buffer = allocateFrameMemory(bytesPerRow_ * std::size_t(height_));
        if (!buffer) return fail("There is not enough memory for the frames.");
        shelf_->buffers.push_back(std::move(buffer));
    }
    return {};
}

Result<RenderedFrame> RenderedFramePool::take() {
    if (width_ == 0 || height_ == 0 || std::size_t(width_) * std::size_t(height_) > maximumFramePixels)
        return fail("A frame of " + std::to_string(width_) + " × " + std::to_string(height_) +
                    " pixels cannot be made.");
    FrameMemory buffer;
    {
        std::lock_guard lock(shelf_->mutex);
        if (!shelf_->buffers.empty()) {
            buffer = std::move(shelf_->buffers.back());
            shelf_->buffers.pop_back();
        }
    }
    // Allocated outside the lock, so other threads can take and return frames meanwhile.
    if (!buffer) buffer = allocateFrameMemory(bytesPerRow_ * std::size_t(height_));
    if (!buffer) return fail("There is not enough memory for a frame.");
    std::weak_ptr<Shelf> weakShelf = shelf_;
    // Saved before release() gives up the pointer, so that the buffer can be wrapped again with
    // the deleter it came with.
    const FrameMemoryRelease release = buffer.get_deleter();
    // Runs after the last holder let go (the count's release orders every use before it).
    std::shared_ptr<std::uint8_t[]> pixels(buffer.release(), [weakShelf, release](std::uint8_t* released) {
        FrameMemory memory(released, release);
        if (auto shelf = weakShelf.lock()) {
            std::lock_guard lock(shelf->mutex);
            // When the shelf is full, the buffer is freed as `memory` goes out of scope.
            if (shelf->buffers.size() < shelf->maximumKept) shelf->buffers.push_back(std::move(memory));
        }
    });
    return RenderedFrame{format_, width_, height_, bytesPerRow_, std::move(pixels)};
}

} // namespace vtl
