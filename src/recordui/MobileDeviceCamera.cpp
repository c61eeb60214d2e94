/*
 * Turns the encoded screen samples of an iOS device into camera frames. The device hands samples
 * to deliver on its own thread; deliver starts the decoder when the stream is new and queues the
 * data, and the decoder calls show on its queue, which passes the picture to the camera callback.
 * Size and log flag are atomic because different threads touch them. start and stop may alternate,
 * and stop shuts down the source first, then the decoder.
 */
#include "recordui/MobileDeviceCamera.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/media/H264LiveDecoder.h"

#include <atomic>

namespace vtl {

namespace {

class MobileDeviceCamera final : public Camera {
public:
    explicit MobileDeviceCamera(std::unique_ptr<MobileDevice> device)
        : device_(std::move(device))
        , decoder_("com.morlunesoftware.vistrel-mobiledevicepreview") {
        description_.uniqueID = device_->description().uniqueID;
        description_.localizedName = device_->description().localizedName;
    }
    ~MobileDeviceCamera() override { stop(); }

    const CameraDescription& description() const override { return description_; }
    int widthPixels() const override { return width_.load(); }
    int heightPixels() const override { return height_.load(); }
    // A device sends pictures as its screen changes, at no set rate.
    double frameRate() const override { return 0; }

    Status start(CameraFrameCallback callback) override {
        if (running_) return fail("The device is shown already.");
        // Stored before the device starts, because samples may arrive on its thread before start
        // returns. If the device fails to start, running_ stays false and start can be tried
        // again.
        callback_ = std::move(callback);
        if (Status started = device_->start([this](const MobileDeviceSample& sample) { deliver(sample); });
            !started)
            return started;
        running_ = true;
        return {};
    }

    void stop() override {
        if (!running_) return;
        running_ = false;
        // The device stops first so that no new samples reach a decoder that is being shut down.
        device_->stop();
        decoder_.stop();
        // A picture being handed out finishes before the callback goes.
        decoder_.waitForQueuedWork();
        configuration_.reset();
    }

private:
    // The device's thread.
    void deliver(const MobileDeviceSample& sample) {
        if (sample.kind != MobileSampleKind::Video || !sample.dataReady || !sample.data) return;
        const bool sync = !sample.dependsOnOthers;
        // The pointers are compared first, which settles a shared or doubly absent configuration
        // cheaply; the bytes are compared only when both exist.
        const bool sameConfiguration =
            sample.codecConfiguration == configuration_ ||
            (sample.codecConfiguration && configuration_ && *sample.codecConfiguration == *configuration_);
        // A device turned from 1170 x 2532 to 2532 x 1170 counts as a new stream even with the
        // same configuration. Samples are then dropped until a sync sample with a configuration
        // arrives.
        const bool newStream = !decoder_.isStarted() || !sameConfiguration ||
                               sample.widthPixels != width_.load() || sample.heightPixels != height_.load();
        if (newStream) {
            // Only a sync sample can begin a stream.
            if (!sync || !sample.codecConfiguration) return;
            decoder_.stop();
            configuration_ = sample.codecConfiguration;
            if (Status started =
                    decoder_.start(*sample.codecConfiguration, sample.widthPixels, sample.heightPixels,
                                   [this](const BitmapImage& picture) { show(picture); });
                !started) {
                // The exchange lets one message through for the object's lifetime, since each
                // later sync sample could fail the same way.
                if (!loggedFailure_.exchange(true))
                    logMessage("The iOS device's picture cannot be shown: " + started.error());
                return;
            }
            width_ = sample.widthPixels;
            height_ = sample.heightPixels;
        }
        decoder_.push(sample.data, sync);
    }

    // The decoder's queue.
    void show(const BitmapImage& picture) {
        CameraFrame frame;
        // The frame borrows the picture's pixels, so a callback that needs them after it returns
        // must copy them.
        frame.pixels = picture.data();
        frame.widthPixels = static_cast<int>(picture.width());
        frame.heightPixels = static_cast<int>(picture.height());
        frame.bytesPerRow = picture.bytesPerRow();
        frame.captureTimeSeconds = monotonicSeconds();
        if (callback_) callback_(frame);
    }

    std::unique_ptr<MobileDevice> device_;
    CameraDescription description_;
    CameraFrameCallback callback_;
    bool running_ = false;
    // Touched by the device's thread while running, by start and stop otherwise.
    std::shared_ptr<const std::vector<std::uint8_t>> configuration_;
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::atomic<bool> loggedFailure_{false};
    // Last member: it goes first, waiting for its queue, whose handler uses the members above.
    H264LiveDecoder decoder_;
};

} // namespace

std::unique_ptr<Camera> makeMobileDeviceCamera(std::unique_ptr<MobileDevice> device) {
    if (!device) return nullptr;
    return std::make_unique<MobileDeviceCamera>(std::move(device));
}

} // namespace vtl
