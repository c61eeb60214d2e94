#include "platform/media/H264LiveDecoder.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/H264SampleDecoder.h"

namespace vtl {

// What one stream needs; made on the caller's thread, used and let go on the queue.
struct H264LiveDecoder::Stream {
    std::unique_ptr<H264SampleDecoder> decoder;
    PictureHandler handler;
    // Set when the stream ended: its waiting samples are dropped.
    std::atomic<bool> ended{false};
    bool loggedFailure = false;
};

H264LiveDecoder::H264LiveDecoder(std::string queueLabel)
    : queue_(DispatchQueue::createSerial(std::move(queueLabel)))
    , waiting_(std::make_shared<std::atomic<std::size_t>>(0)) {}

H264LiveDecoder::~H264LiveDecoder() {
    stop();
    // Letting go of the queue waits for its tasks.
    queue_.reset();
}

Status H264LiveDecoder::start(std::span<const std::uint8_t> configuration, int widthPixels, int heightPixels,
                              PictureHandler handler) {
    stop();
    auto decoder = H264SampleDecoder::create(configuration, widthPixels, heightPixels);
    if (!decoder) return decoder.asFailure();
    stream_ = std::make_shared<Stream>();
    stream_->decoder = std::move(decoder).value();
    stream_->handler = std::move(handler);
    droppingUntilSync_ = false;
    return {};
}

void H264LiveDecoder::push(std::shared_ptr<const std::vector<std::uint8_t>> sample, bool sync) {
    if (!stream_ || !sample) return;
    if (droppingUntilSync_ && !sync) return;
    droppingUntilSync_ = false;
    if (waiting_->load() >= waitingSampleLimit) {
        // The samples after this one need it: the run waits for the next sync sample.
        droppingUntilSync_ = true;
        return;
    }
    ++*waiting_;
    queue_->async([stream = stream_, waiting = waiting_, sample = std::move(sample)] {
        --*waiting;
        if (stream->ended.load()) return;
        Result<BitmapImage> picture = stream->decoder->decode(*sample);
        if (!picture) {
            if (!stream->loggedFailure) logMessage("A live picture cannot be decoded: " + picture.error());
            stream->loggedFailure = true;
            return;
        }
        if (!picture->isEmpty() && stream->handler) stream->handler(*picture);
    });
}

void H264LiveDecoder::stop() {
    if (!stream_) return;
    stream_->ended.store(true);
    // The last task that holds the stream lets it go, on the queue.
    queue_->async([stream = std::move(stream_)]() mutable { stream.reset(); });
    stream_.reset();
}

void H264LiveDecoder::waitForQueuedWork() {
    queue_->sync([] {});
}

} // namespace vtl
