#pragma once
// The decode-ahead cache of one recording for one renderer: a window of consecutive frames
// starting at the last requested one, decoded by a thread of its own and handed to the upload
// hook ahead of need. For a reader that draws every frame in turn and lets go of each before
// asking for the next (an export), it can instead decode each frame on request and hand on the
// decoder's own picture. Owned by the renderer, which stops it (cancelCaching) before releasing
// it. Requests come from any renderer thread; none of them waits forever.

#include "platform/foundation/ThreadAnnotations.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "tracks/reader/DecompressionInfo.h"
#include "tracks/reader/VistrelDecodedFrameCache.h"
#include "tracks/reader/VistrelDecodedFrameCacheBuffer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vtl {

class VistrelRecording;

class VistrelDecoderCachedBuffer {
public:
    using UploadHook = VistrelDecodedFrameCache::UploadHook;
    // Entries at the front of the window that are kept uploaded.
    static constexpr std::uint32_t uploadedFrames = 5;

    // Makes its own decoder; no thread yet. firstFrameIndex is not used.
    VistrelDecoderCachedBuffer(std::shared_ptr<VistrelRecording> recording, std::uint64_t firstFrameIndex,
                               std::uint64_t numberOfFramesToDecode);
    // Stops the thread if the owner has not.
    ~VistrelDecoderCachedBuffer();
    VistrelDecoderCachedBuffer(const VistrelDecoderCachedBuffer&) = delete;
    VistrelDecoderCachedBuffer& operator=(const VistrelDecoderCachedBuffer&) = delete;

    // Effective on the first call only: keeps the colour space and the hook, creates the window
    // and starts the thread.
    void setColorspaceAndStartDecoding(const std::string& colorSpace, UploadHook uploadHook)
        VTL_EXCLUDES(startMutex_);
    // The frame shown at that time; empty after the end of the recording, when the cache is not
    // running, or when the frame's entry was dropped or cancelled before it was decoded.
    BitmapImage createImageAtTime(double seconds) VTL_EXCLUDES(startMutex_, decodeMutex_, cacheFullMutex_);
    // The window's length from now on, for a reader that asks for every frame in turn: a short
    // window keeps few frames alive, so the image a frame reuses was filled a frame or two before
    // and takes only what changed since. Effective only until the window is made (the first
    // setColorspaceAndStartDecoding); answers whether it took effect.
    bool setWindowFrames(std::uint64_t frames) VTL_EXCLUDES(startMutex_);
    // From now on each request decodes on the caller's thread, and the image it answers is the
    // decoder's picture itself (see DecompressionInfo::sharedPicture): no thread, no window, no
    // copy, and nothing for the upload hook. For a reader that asks for every frame in turn; one
    // that keeps an image while asking for another frame makes the decoder go on in a copy.
    // Effective only before the first setColorspaceAndStartDecoding; answers whether it took
    // effect.
    bool setDecodesOnRequest() VTL_EXCLUDES(startMutex_);
    // Starts the thread unless it runs or no colour space was set; answers whether it runs.
    bool startCache() VTL_EXCLUDES(startMutex_);
    // Stops and joins the thread and wakes every waiting request (with no frame).
    void cancelCaching() VTL_EXCLUDES(startMutex_, decodeMutex_, cacheFullMutex_);
    void releaseCachedResources() VTL_EXCLUDES(startMutex_, decodeMutex_, cacheFullMutex_);

    // For a user that keeps its own copies of the frames up to date: the version of the decoder's
    // picture that a frame this cache handed out holds (while some copy of it is alive; none for
    // other pixels), and what changed in the picture between two versions (false when that is not
    // known any more: then take all of it as changed).
    std::optional<std::uint64_t> contentVersionOf(const std::uint8_t* pixels) const;
    bool markChanges(std::uint64_t since, std::uint64_t upTo, ChangedTiles& into) const;

    bool isRunning() const { return cacheThreadRunning_.load(); }
    const VistrelDecodedFrameCacheBuffer* cacheBuffer() const { return cacheBuffer_.get(); }
    // Pictures handed on that were still held when a later request was decoded (each a copy).
    std::uint64_t heldPictureCopyCount() const;
    // Requests so far, and those that found their frame not decoded yet and had to wait.
    std::uint64_t requestCount() const { return requestCount_.load(); }
    std::uint64_t waitedRequestCount() const { return waitedRequestCount_.load(); }

private:
    void startCaching() VTL_EXCLUDES(decodeMutex_, cacheFullMutex_);
    BitmapImage decodeOnRequest(std::uint64_t frame) VTL_EXCLUDES(startMutex_, decodeMutex_);
    void wakeThread() VTL_EXCLUDES(cacheFullMutex_);

    std::shared_ptr<VistrelRecording> recording_;
    // The cache's own decoder; null when the recording could not be opened.
    std::unique_ptr<DecompressionInfo> cachingDecompressionInfo_;
    // Made once under the start lock before the thread runs; afterwards only read (a requester
    // reads it once it has seen the thread running).
    std::unique_ptr<VistrelDecodedFrameCacheBuffer> cacheBuffer_;
    std::atomic<bool> cacheThreadRunning_{false};
    // The thread's hook, set before it starts.
    UploadHook uploadHook_;

    Mutex startMutex_; // serialises start and cancel
    std::string cachingColorspace_ VTL_GUARDED_BY(startMutex_);
    bool colorspaceSet_ VTL_GUARDED_BY(startMutex_) = false;
    // Set before the first start, then only read.
    std::atomic<bool> decodesOnRequest_{false};
    // Decoding on request: requests are answered from a start (the colour space given) until a
    // cancel.
    bool answersRequests_ VTL_GUARDED_BY(startMutex_) = false;
    std::thread cacheThread_ VTL_GUARDED_BY(startMutex_);

    // Held by the thread for each pass and by a requester while it rebuilds the window.
    Mutex decodeMutex_;
    Mutex cacheFullMutex_;
    std::condition_variable_any cacheFullCondition_;
    bool decodeThreadWaiting_ VTL_GUARDED_BY(cacheFullMutex_) = false;
    bool wakeRequested_ VTL_GUARDED_BY(cacheFullMutex_) = false;
    // Set before the window is made, read once the thread has been seen running.
    std::atomic<std::uint64_t> numberFrames_;
    std::atomic<int> invalidateCurrentlyDecodingFrame_{0};
    std::atomic<std::uint64_t> lastRequestedFrame_{0};
    std::atomic<std::uint64_t> requestCount_{0};
    std::atomic<std::uint64_t> waitedRequestCount_{0};
};

} // namespace vtl
