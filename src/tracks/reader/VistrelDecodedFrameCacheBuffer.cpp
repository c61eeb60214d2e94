/*
 * Keeps the window as a deque that owns the entries, plus a map of raw pointers for finding them
 * by frame number; both change together under accessLock_. New entries go in at the back still
 * undecoded, decodeFirstUndecodedFrame works from the front, and shiftBy drops entries from the
 * front. Entries leaving the window are collected under the lock and abandoned after it is
 * released, which wakes their waiters without holding up other users of the window.
 */
#include "tracks/reader/VistrelDecodedFrameCacheBuffer.h"

#include <algorithm>

namespace vtl {

// The decoder is read here for the image size and then kept as a plain pointer, so it must not be
// null and must outlive the window and its entries.
VistrelDecodedFrameCacheBuffer::VistrelDecodedFrameCacheBuffer(DecompressionInfo* decompressionInfo,
                                                               std::uint32_t size)
    : pixelBufferPool_(std::make_shared<DecodedFramePool>(
          decompressionInfo->width(), decompressionInfo->height(), static_cast<std::size_t>(size) + 4))
    , decompressionInfo_(decompressionInfo)
    , size_(size) {}

VistrelDecodedFrameCacheBuffer::~VistrelDecodedFrameCacheBuffer() {
    clearCache();
}

std::shared_ptr<VistrelDecodedFrameCache>
VistrelDecodedFrameCacheBuffer::frameAtIndex(std::uint64_t frameNumber) const {
    MutexLock lock(accessLock_);
    auto it = framesDictionary_.find(frameNumber);
    if (it == framesDictionary_.end()) return nullptr;
    // The map holds only raw pointers, so the deque is searched for the shared pointer that lets
    // the caller keep the entry alive.
    for (const auto& frame : framesArray_)
        if (frame.get() == it->second) return frame;
    return nullptr;
}

void VistrelDecodedFrameCacheBuffer::addFrame(std::shared_ptr<VistrelDecodedFrameCache> frame) {
    if (!frame) return;
    std::shared_ptr<VistrelDecodedFrameCache> replaced;
    {
        MutexLock lock(accessLock_);
        const std::uint64_t number = frame->frameNumber();
        auto it = framesDictionary_.find(number);
        if (it != framesDictionary_.end()) {
            // One entry per frame number: the newer one takes the older one's place in the lookup.
            auto old = std::find_if(framesArray_.begin(), framesArray_.end(),
                                    [&](const auto& f) { return f.get() == it->second; });
            if (old != framesArray_.end()) {
                replaced = *old;
                framesArray_.erase(old);
            }
        }
        framesDictionary_[number] = frame.get();
        framesArray_.push_back(std::move(frame));
        lastFrame_ = number;
        if (framesArray_.size() == 1)
            firstFrame_ = number;
        else
            firstFrame_ = framesArray_.front()->frameNumber();
    }
    if (replaced) replaced->abandon();
}

void VistrelDecodedFrameCacheBuffer::generateAndDecodeFrameCacheAtIndex(std::uint64_t frameNumber) {
    addFrame(std::make_shared<VistrelDecodedFrameCache>(frameNumber, pixelBufferPool_, decompressionInfo_));
}

void VistrelDecodedFrameCacheBuffer::clearCacheAndGenerateFramesFrom(std::uint64_t from, std::uint64_t to) {
    // If from is not below to, the window simply stays empty.
    clearCache();
    for (std::uint64_t i = from; i < to; ++i)
        generateAndDecodeFrameCacheAtIndex(i);
}

std::uint32_t VistrelDecodedFrameCacheBuffer::numberOfFrames() const {
    MutexLock lock(accessLock_);
    return static_cast<std::uint32_t>(framesArray_.size());
}

bool VistrelDecodedFrameCacheBuffer::isFull() const {
    // addFrame sets no limit, so the count can exceed size_. The caller has to check this before
    // adding.
    return numberOfFrames() >= size_;
}

std::uint64_t VistrelDecodedFrameCacheBuffer::firstFrameNumber() const {
    MutexLock lock(accessLock_);
    return firstFrame_;
}

std::uint64_t VistrelDecodedFrameCacheBuffer::lastFrameNumber() const {
    MutexLock lock(accessLock_);
    return lastFrame_;
}

std::vector<std::shared_ptr<VistrelDecodedFrameCache>>
VistrelDecodedFrameCacheBuffer::dropFirstLocked(std::size_t n) {
    std::vector<std::shared_ptr<VistrelDecodedFrameCache>> dropped;
    // A larger n empties the window instead of running past its end.
    n = std::min(n, framesArray_.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto frame = std::move(framesArray_.front());
        framesArray_.pop_front();
        auto it = framesDictionary_.find(frame->frameNumber());
        // The pointer is compared so that a newer entry under the same number keeps its place in
        // the lookup.
        if (it != framesDictionary_.end() && it->second == frame.get()) framesDictionary_.erase(it);
        dropped.push_back(std::move(frame));
    }
    // lastFrame_ is left alone: dropping 2 from 10 to 14 gives first 12 and last 14, and even an
    // emptied window keeps its old last number until a clear.
    firstFrame_ = framesArray_.empty() ? noFrame : framesArray_.front()->frameNumber();
    return dropped;
}

void VistrelDecodedFrameCacheBuffer::shiftBy(std::uint32_t n) {
    std::vector<std::shared_ptr<VistrelDecodedFrameCache>> dropped;
    {
        MutexLock lock(accessLock_);
        dropped = dropFirstLocked(n);
    }
    for (auto& frame : dropped)
        frame->abandon();
}

std::vector<std::shared_ptr<VistrelDecodedFrameCache>>
VistrelDecodedFrameCacheBuffer::copyFramesFromBeginning(std::uint32_t n) const {
    MutexLock lock(accessLock_);
    const std::size_t count = std::min<std::size_t>(n, framesArray_.size());
    // The copies share ownership, so they stay usable after the window shifts or is cleared.
    // Asking for 5 of 3 entries gives 3.
    return {framesArray_.begin(), framesArray_.begin() + static_cast<std::ptrdiff_t>(count)};
}

void VistrelDecodedFrameCacheBuffer::clearCache() {
    std::vector<std::shared_ptr<VistrelDecodedFrameCache>> dropped;
    {
        MutexLock lock(accessLock_);
        dropped = dropFirstLocked(framesArray_.size());
        framesDictionary_.clear();
        firstFrame_ = noFrame;
        lastFrame_ = 0;
    }
    for (auto& frame : dropped)
        frame->abandon();
}

bool VistrelDecodedFrameCacheBuffer::decodeFirstUndecodedFrame() {
    std::shared_ptr<VistrelDecodedFrameCache> next;
    {
        MutexLock lock(accessLock_);
        for (const auto& frame : framesArray_)
            if (!frame->hasBeenDecoded() && !frame->isAbandoned()) {
                next = frame;
                break;
            }
    }
    if (!next) return false;
    // The shared pointer keeps the entry alive if the window drops it meanwhile, and decode() does
    // nothing if it was abandoned first. The answer is true even when no picture came out; such an
    // entry counts as abandoned and is passed over next time.
    next->decode();
    return true;
}

} // namespace vtl
