#include "tracks/reader/VistrelDecoderCachedBuffer.h"

#include "platform/foundation/Log.h"
#include "tracks/reader/VistrelRecording.h"

#include <algorithm>

namespace vtl {

VistrelDecoderCachedBuffer::VistrelDecoderCachedBuffer(std::shared_ptr<VistrelRecording> recording,
                                                       std::uint64_t, std::uint64_t numberOfFramesToDecode)
    : recording_(std::move(recording))
    , numberFrames_(std::clamp<std::uint64_t>(numberOfFramesToDecode, 1, 1024)) {
    if (recording_) {
        auto info = recording_->makeDecompressionInfo();
        if (info)
            cachingDecompressionInfo_ = std::move(info).value();
        else
            logMessage("The decode-ahead cache has no frames to decode: " + info.error());
    }
}

VistrelDecoderCachedBuffer::~VistrelDecoderCachedBuffer() {
    cancelCaching();
    cacheBuffer_.reset();
    if (cachingDecompressionInfo_) cachingDecompressionInfo_->release();
}

void VistrelDecoderCachedBuffer::setColorspaceAndStartDecoding(const std::string& colorSpace,
                                                               UploadHook uploadHook) {
    {
        MutexLock lock(startMutex_);
        if (colorspaceSet_) return;
        colorspaceSet_ = true;
        cachingColorspace_ = colorSpace;
        uploadHook_ = std::move(uploadHook);
        if (cachingDecompressionInfo_ && cachingDecompressionInfo_->isValid()) {
            cachingDecompressionInfo_->setColorSpace(colorSpace);
            if (!decodesOnRequest_.load())
                cacheBuffer_ = std::make_unique<VistrelDecodedFrameCacheBuffer>(
                    cachingDecompressionInfo_.get(), static_cast<std::uint32_t>(numberFrames_.load()));
        }
    }
    startCache();
}

bool VistrelDecoderCachedBuffer::setWindowFrames(std::uint64_t frames) {
    MutexLock lock(startMutex_);
    if (colorspaceSet_) return false;
    numberFrames_ = std::clamp<std::uint64_t>(frames, 1, 1024);
    return true;
}

bool VistrelDecoderCachedBuffer::setDecodesOnRequest() {
    MutexLock lock(startMutex_);
    if (colorspaceSet_) return false;
    decodesOnRequest_ = true;
    return true;
}

bool VistrelDecoderCachedBuffer::startCache() {
    MutexLock lock(startMutex_);
    if (decodesOnRequest_.load()) {
        answersRequests_ =
            colorspaceSet_ && cachingDecompressionInfo_ && cachingDecompressionInfo_->isValid();
        return answersRequests_;
    }
    if (cacheThreadRunning_.load()) return true;
    // Without a window to decode into there is nothing a request could wait for.
    if (!colorspaceSet_ || !cacheBuffer_) return false;
    if (cacheThread_.joinable()) cacheThread_.join();
    {
        MutexLock wakeLock(cacheFullMutex_);
        wakeRequested_ = false;
    }
    cacheThreadRunning_ = true;
    try {
        cacheThread_ = std::thread([this] { startCaching(); });
    } catch (const std::system_error& error) {
        cacheThreadRunning_ = false;
        logMessage("ERROR; return code from pthread_create() is " + std::to_string(error.code().value()));
        return false;
    }
    return true;
}

void VistrelDecoderCachedBuffer::wakeThread() {
    {
        MutexLock lock(cacheFullMutex_);
        wakeRequested_ = true;
    }
    cacheFullCondition_.notify_all();
}

void VistrelDecoderCachedBuffer::cancelCaching() {
    MutexLock lock(startMutex_);
    answersRequests_ = false;
    if (cacheThreadRunning_.exchange(false)) wakeThread();
    if (cacheThread_.joinable()) cacheThread_.join();
    // Requests waiting on frames that will now never be decoded return with none.
    MutexLock decodeLock(decodeMutex_);
    if (cacheBuffer_) cacheBuffer_->clearCache();
}

std::optional<std::uint64_t> VistrelDecoderCachedBuffer::contentVersionOf(const std::uint8_t* pixels) const {
    if (decodesOnRequest_.load())
        return cachingDecompressionInfo_ ? cachingDecompressionInfo_->versionOfPicture(pixels) : std::nullopt;
    // The window exists once the thread has been seen running, and lives as long as this cache.
    if (!cacheThreadRunning_.load() || !cacheBuffer_) return std::nullopt;
    return cacheBuffer_->pixelBufferPool()->versionOf(pixels);
}

bool VistrelDecoderCachedBuffer::markChanges(std::uint64_t since, std::uint64_t upTo,
                                             ChangedTiles& into) const {
    return cachingDecompressionInfo_ && cachingDecompressionInfo_->markChanges(since, upTo, into);
}

void VistrelDecoderCachedBuffer::releaseCachedResources() {
    cancelCaching();
}

std::uint64_t VistrelDecoderCachedBuffer::heldPictureCopyCount() const {
    return cachingDecompressionInfo_ ? cachingDecompressionInfo_->pictureCopyCount() : 0;
}

BitmapImage VistrelDecoderCachedBuffer::createImageAtTime(double seconds) {
    ++requestCount_;
    const bool onRequest = decodesOnRequest_.load();
    // The running flag first: it is raised after the window is made, so once it is seen the
    // window can be read without the start lock.
    if (!onRequest && (!cacheThreadRunning_.load() || !cacheBuffer_)) return {};
    const std::int64_t index = recording_->indexOfTime(seconds);
    const std::int64_t count = static_cast<std::int64_t>(recording_->numberOfFrames());
    if (index < 0 || index >= count) return {};
    const std::uint64_t frame = static_cast<std::uint64_t>(index);
    if (onRequest) return decodeOnRequest(frame);
    std::shared_ptr<VistrelDecodedFrameCache> entry = cacheBuffer_->frameAtIndex(frame);
    lastRequestedFrame_ = frame;
    // Woken after the request is recorded, so the next pass moves the window to it.
    wakeThread();
    if (!entry) {
        ++invalidateCurrentlyDecodingFrame_;
        {
            MutexLock lock(decodeMutex_);
            const std::uint64_t end =
                std::min<std::uint64_t>(frame + numberFrames_, static_cast<std::uint64_t>(count));
            cacheBuffer_->clearCacheAndGenerateFramesFrom(frame, end);
            entry = cacheBuffer_->frameAtIndex(frame);
            // A cancel that got here first has already woken its waiters: do not start waiting.
            if (!cacheThreadRunning_.load()) {
                cacheBuffer_->clearCache();
                entry.reset();
            }
        }
        --invalidateCurrentlyDecodingFrame_;
        wakeThread();
    }
    if (!entry) return {};
    if (!entry->hasBeenDecoded()) ++waitedRequestCount_;
    // The entry is held here, so it stays alive even if the thread drops it from the window.
    return entry->image();
}

BitmapImage VistrelDecoderCachedBuffer::decodeOnRequest(std::uint64_t frame) {
    {
        MutexLock lock(startMutex_);
        if (!answersRequests_) return {};
    }
    DecompressionInfo& decoder = *cachingDecompressionInfo_;
    MutexLock lock(decodeMutex_);
    decoder.decompressFrame(frame);
    std::shared_ptr<std::uint8_t[]> picture = decoder.sharedPicture();
    if (!picture) return {};
    return BitmapImage(decoder.width(), decoder.height(), decoder.bytesPerRow(), std::move(picture));
}

void VistrelDecoderCachedBuffer::startCaching() {
    while (cacheThreadRunning_.load()) {
        MutexLock decodeLock(decodeMutex_);
        if (invalidateCurrentlyDecodingFrame_.load() > 0) {
            // A requester is about to rebuild the window: let it in.
            decodeLock.unlock();
            std::this_thread::yield();
            continue;
        }
        const std::uint64_t count = recording_->numberOfFrames();
        const std::uint64_t requested = lastRequestedFrame_.load();
        const std::uint64_t first = cacheBuffer_->firstFrameNumber();
        if (first != VistrelDecodedFrameCacheBuffer::noFrame) {
            const std::int64_t d = static_cast<std::int64_t>(requested) - static_cast<std::int64_t>(first);
            if (d > 0)
                cacheBuffer_->shiftBy(static_cast<std::uint32_t>(std::min<std::int64_t>(d, UINT32_MAX)));
        }
        const bool decoded = cacheBuffer_->decodeFirstUndecodedFrame();
        // Entries added now are still to decode: the pass after this one does that, not a wake.
        bool added = false;
        while (!cacheBuffer_->isFull()) {
            const std::uint64_t next =
                cacheBuffer_->numberOfFrames() == 0 ? requested : cacheBuffer_->lastFrameNumber() + 1;
            if (next >= count) break;
            cacheBuffer_->generateAndDecodeFrameCacheAtIndex(next);
            added = true;
        }
        // The frame being shown and the next few are kept decoded and uploaded.
        for (const auto& entry : cacheBuffer_->copyFramesFromBeginning(uploadedFrames)) {
            if (!cacheThreadRunning_.load()) break;
            entry->uploadToGPU(uploadHook_);
        }
        if (!decoded && !added) {
            decodeLock.unlock();
            MutexLock lock(cacheFullMutex_);
            decodeThreadWaiting_ = true;
            while (!wakeRequested_ && cacheThreadRunning_.load())
                cacheFullCondition_.wait(lock);
            wakeRequested_ = false;
            decodeThreadWaiting_ = false;
        }
    }
}

} // namespace vtl
