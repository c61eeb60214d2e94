/*
 * Turns a test-pattern camera's pictures into H.264 samples and delivers them through a synthetic
 * mobile device. start() builds the encoder, then starts the device and last the camera, whose
 * callback runs picture() for each frame. camera_ also serves as the running flag: start() refuses
 * while it is set and stop() clears it.
 */
#include "recorder/synthetic/TestPatternMobileDevice.h"

#include "platform/capture/Camera.h"
#include "platform/capture/SyntheticMobileDevice.h"
#include "platform/foundation/Log.h"
#include "platform/media/H264SampleEncoder.h"

#include <atomic>

namespace vtl {

namespace {

class TestPatternMobileDevice final : public MobileDevice {
public:
    TestPatternMobileDevice(MobileDeviceDescription description, TestPatternMobileDeviceSettings settings)
        : device_(std::move(description))
        , settings_(settings) {}
    // Stops while encoder_ and device_ still exist, because the camera's callback holds a plain
    // pointer to this object.
    ~TestPatternMobileDevice() override { stop(); }

    const MobileDeviceDescription& description() const override { return device_.description(); }

    Status start(MobileDeviceCallback callback) override {
        if (camera_) return fail("The device is delivering already.");
        // The frame rate is passed a second time as the sync interval in frames, which comes to
        // one second.
        auto encoder = H264SampleEncoder::create(settings_.widthPixels, settings_.heightPixels,
                                                 settings_.framesPerSecond, settings_.framesPerSecond);
        if (!encoder) return encoder.asFailure();
        encoder_ = std::move(encoder).value();
        // Kept once and shared by the samples, so the bytes are not copied for each picture.
        configuration_ = std::make_shared<const std::vector<std::uint8_t>>(encoder_->configuration());
        // Must come before the camera starts, so the receiver is in place when the first picture
        // arrives.
        if (Status started = device_.start(std::move(callback)); !started) return started;
        camera_ = makeTestPatternCamera(settings_.widthPixels, settings_.heightPixels,
                                        settings_.framesPerSecond, description().localizedName);
        if (Status started = camera_->start([this](const CameraFrame& frame) { picture(frame); }); !started) {
            // Undoes the half-finished start; a camera_ left set would make the next start()
            // refuse.
            camera_.reset();
            device_.stop();
            return started;
        }
        return {};
    }

    void stop() override {
        if (camera_) camera_->stop();
        camera_.reset();
        device_.stop();
    }

private:
    // The camera's thread: one picture becomes one sample.
    void picture(const CameraFrame& frame) {
        Result<H264EncodedSample> encoded = encoder_->encode(frame.pixels, frame.bytesPerRow);
        if (!encoded) {
            // exchange() returns the earlier value, so only the first failure is logged. stop()
            // does not reset the flag, so a restarted device stays quiet too.
            if (!loggedFailure_.exchange(true))
                logMessage("The test device's picture is lost: " + encoded.error());
            return;
        }
        MobileDeviceSample sample;
        sample.kind = MobileSampleKind::Video;
        sample.dependsOnOthers = !encoded->sync;
        sample.presentationTimeSeconds = frame.captureTimeSeconds;
        // The nominal length, 1/30 second by default, while the presentation time is the camera's
        // own capture time.
        sample.durationSeconds = 1.0 / settings_.framesPerSecond;
        sample.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(encoded->data));
        sample.widthPixels = frame.widthPixels;
        sample.heightPixels = frame.heightPixels;
        sample.codecConfiguration = configuration_;
        device_.deliver(sample);
    }

    SyntheticMobileDevice device_;
    TestPatternMobileDeviceSettings settings_;
    std::unique_ptr<H264SampleEncoder> encoder_;
    std::shared_ptr<const std::vector<std::uint8_t>> configuration_;
    std::unique_ptr<Camera> camera_;
    std::atomic<bool> loggedFailure_{false};
};

} // namespace

std::unique_ptr<MobileDevice> makeTestPatternMobileDevice(MobileDeviceDescription description,
                                                          TestPatternMobileDeviceSettings settings) {
    return std::make_unique<TestPatternMobileDevice>(std::move(description), settings);
}

} // namespace vtl
