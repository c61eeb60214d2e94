/*
 * Lends out pixel buffers and takes them back through the deleter of the shared pointer that owns
 * them. A buffer is either on the shelf in buffers or in handedOut, keyed by its address, and its
 * version moves with it; setVersion and versionOf see only lent ones. The deleter holds the shelf
 * weakly, so pixels released after the pool is gone are freed.
 */
#include "tracks/reader/DecodedFramePool.h"

#include "platform/foundation/ThreadAnnotations.h"
#include "platform/imaging/pixels/FrameMemory.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace vtl {

struct DecodedFramePool::Shelf {
    mutable Mutex mutex;
    std::vector<std::pair<FrameMemory, std::optional<std::uint64_t>>> buffers VTL_GUARDED_BY(mutex);
    std::unordered_map<const std::uint8_t*, std::optional<std::uint64_t>> handedOut VTL_GUARDED_BY(mutex);
    std::size_t maxKept = 0;
};

DecodedFramePool::DecodedFramePool(std::size_t width, std::size_t height, std::size_t maxKept)
    : width_(width)
    , height_(height)
    , shelf_(std::make_shared<Shelf>()) {
    shelf_->maxKept = maxKept;
}

std::size_t DecodedFramePool::keptCount() const {
    MutexLock lock(shelf_->mutex);
    return shelf_->buffers.size();
}

DecodedFramePool::Taken DecodedFramePool::take() {
    if (width_ == 0 || height_ == 0) return {};
    FrameMemory buffer;
    std::optional<std::uint64_t> version;
    {
        MutexLock lock(shelf_->mutex);
        if (!shelf_->buffers.empty()) {
            buffer = std::move(shelf_->buffers.back().first);
            version = shelf_->buffers.back().second;
            shelf_->buffers.pop_back();
        }
    }
    // Allocated with the lock let go, so other threads can return or look up buffers meanwhile.
    if (!buffer) buffer = allocateFrameMemory(width_ * height_ * 4);
    if (!buffer) return {};
    {
        MutexLock lock(shelf_->mutex);
        shelf_->handedOut[buffer.get()] = version;
    }
    // Runs after the last copy is gone (the release of the count orders every earlier use before it).
    std::weak_ptr<Shelf> weakShelf = shelf_;
    const FrameMemoryRelease release = buffer.get_deleter();
    std::shared_ptr<std::uint8_t[]> pixels(buffer.release(), [weakShelf, release](std::uint8_t* released) {
        // Owns the pixels again at once: a path that does not shelve them frees them here, after
        // the lock is released.
        FrameMemory memory(released, release);
        if (auto shelf = weakShelf.lock()) {
            MutexLock lock(shelf->mutex);
            const auto found = shelf->handedOut.find(released);
            std::optional<std::uint64_t> held;
            if (found != shelf->handedOut.end()) {
                held = found->second;
                // Erased before the address can be lent again, so a stale version never sticks to
                // it.
                shelf->handedOut.erase(found);
            }
            // With maxKept 2 and two buffers shelved, a third one coming back is freed.
            if (shelf->buffers.size() < shelf->maxKept) {
                shelf->buffers.emplace_back(std::move(memory), held);
                return;
            }
        }
    });
    // A buffer returned at version 7 goes out with 7, so the taker can copy only later changes and
    // then call setVersion.
    return {BitmapImage(width_, height_, width_ * 4, std::move(pixels)), version};
}

void DecodedFramePool::setVersion(const BitmapImage& image, std::optional<std::uint64_t> version) {
    if (image.isEmpty()) return;
    MutexLock lock(shelf_->mutex);
    const auto found = shelf_->handedOut.find(image.data());
    if (found != shelf_->handedOut.end()) found->second = version;
}

std::optional<std::uint64_t> DecodedFramePool::versionOf(const std::uint8_t* pixels) const {
    MutexLock lock(shelf_->mutex);
    const auto found = shelf_->handedOut.find(pixels);
    return found != shelf_->handedOut.end() ? found->second : std::nullopt;
}

} // namespace vtl
