#pragma once
// Decodes a live H.264 stream (a device's samples as they arrive) off the thread that delivers
// them: samples are queued, which costs the device's thread nothing, and decoded in order on a
// serial queue of this decoder, where each picture goes to the stream's handler. When decoding
// falls behind, samples are dropped up to the next sync sample (the ones in between could not be
// decoded without them). A new stream replaces the one before; its waiting samples are dropped.
// Owned by its user; start, push and stop come from one thread at a time.

#include "platform/foundation/Result.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vtl {

class DispatchQueue;

class H264LiveDecoder {
public:
    // On the decoder's queue; the picture is only lent for the call.
    using PictureHandler = std::function<void(const BitmapImage& picture)>;
    static constexpr std::size_t waitingSampleLimit = 6;

    explicit H264LiveDecoder(std::string queueLabel);
    // Waits for the work queued so far.
    ~H264LiveDecoder();
    H264LiveDecoder(const H264LiveDecoder&) = delete;
    H264LiveDecoder& operator=(const H264LiveDecoder&) = delete;

    // A stream of that decoder configuration ("avcC") whose pictures come out at that size.
    Status start(std::span<const std::uint8_t> configuration, int widthPixels, int heightPixels,
                 PictureHandler handler);
    bool isStarted() const { return stream_ != nullptr; }
    // One sample of the current stream (nothing without one).
    void push(std::shared_ptr<const std::vector<std::uint8_t>> sample, bool sync);
    // Ends the stream: its waiting samples are dropped. Does not wait; a handler already running
    // finishes.
    void stop();
    // Returns once the work queued so far is done (at once on the decoder's own queue).
    void waitForQueuedWork();

    struct Stream;

private:
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<Stream> stream_;
    std::shared_ptr<std::atomic<std::size_t>> waiting_;
    bool droppingUntilSync_ = false;
};

} // namespace vtl
