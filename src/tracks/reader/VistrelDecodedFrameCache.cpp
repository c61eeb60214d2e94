/*
 * Takes one frame from pending to either decoded or abandoned, and both of those are final. The
 * decoding thread fills a pooled image without holding decodeLock_, then publishes it under that
 * lock and wakes the waiters. An abandon can arrive in between, so the phase is checked again
 * before publishing.
 */
#include "tracks/reader/VistrelDecodedFrameCache.h"

namespace vtl {

VistrelDecodedFrameCache::VistrelDecodedFrameCache(std::uint64_t frameIndex,
                                                   std::shared_ptr<DecodedFramePool> pixelBufferPool,
                                                   DecompressionInfo* decompressionInfo)
    : frameIndex_(frameIndex)
    , pixelBufferPool_(std::move(pixelBufferPool))
    , decompressionInfo_(decompressionInfo) {}

VistrelDecodedFrameCache::~VistrelDecodedFrameCache() = default;

bool VistrelDecodedFrameCache::hasBeenDecoded() const {
    MutexLock lock(decodeLock_);
    return phase_ == Phase::Decoded;
}

bool VistrelDecodedFrameCache::isAbandoned() const {
    MutexLock lock(decodeLock_);
    return phase_ == Phase::Abandoned;
}

void VistrelDecodedFrameCache::decode() {
    {
        MutexLock lock(decodeLock_);
        if (phase_ != Phase::Pending) return;
    }
    DecodedFramePool::Taken taken = pixelBufferPool_->take();
    BitmapImage image = std::move(taken.image);
    decompressionInfo_->decompressFrame(frameIndex_);
    if (!image.isEmpty()) {
        // A reused image takes only what changed in the picture since it was filled last.
        std::optional<std::uint64_t> version;
        // Copying into an image of another size would not fit its rows, so a mismatch leaves the
        // version unset, and the frame ends up abandoned.
        if (image.width() == decompressionInfo_->width() && image.height() == decompressionInfo_->height())
            version =
                decompressionInfo_->updateCopy(taken.heldVersion, image.mutableData(), image.bytesPerRow());
        pixelBufferPool_->setVersion(image, version);
        if (!version) image = BitmapImage();
    }
    {
        MutexLock lock(decodeLock_);
        // If abandon() won while the picture was being decoded, the waiters have already been told
        // there is none, so the result is discarded.
        if (phase_ == Phase::Pending) {
            pixelBuffer_ = std::move(image);
            phase_ = pixelBuffer_.isEmpty() ? Phase::Abandoned : Phase::Decoded;
        }
    }
    decoded_.notify_all();
}

void VistrelDecodedFrameCache::uploadToGPU(const UploadHook& hook) {
    // Held through the hook, so a second caller waits and then finds the frame uploaded. The hook
    // must not upload this same entry again.
    MutexLock uploadLock(uploadLock_);
    if (uploaded_) return;
    decode();
    BitmapImage image;
    {
        MutexLock lock(decodeLock_);
        if (phase_ != Phase::Decoded) return;
        image = pixelBuffer_;
    }
    if (hook) hook(frameIndex_, image);
    uploaded_ = true;
}

void VistrelDecodedFrameCache::abandon() {
    {
        MutexLock lock(decodeLock_);
        if (phase_ != Phase::Pending) return;
        phase_ = Phase::Abandoned;
    }
    decoded_.notify_all();
}

bool VistrelDecodedFrameCache::waitForDecodeCompletion() const {
    MutexLock lock(decodeLock_);
    // The loop rechecks the phase because a condition variable can wake without a notification.
    while (phase_ == Phase::Pending)
        decoded_.wait(lock);
    return phase_ == Phase::Decoded;
}

BitmapImage VistrelDecodedFrameCache::image() const {
    if (!waitForDecodeCompletion()) return {};
    // The lock was released after the wait, but a decoded entry never changes phase or picture
    // again, so this read is still valid.
    MutexLock lock(decodeLock_);
    return pixelBuffer_;
}

} // namespace vtl
