#pragma once
// Records the screen and sound of a connected iOS device into "iOSDevice.mov": picture samples
// as the device encoded them, sound as AAC. The recording starts at the first sync sample (time 0);
// a resume waits for the next sync sample and leaves no gap; silence is added where the picture
// runs ahead of the sound by more than 20 sound buffers; samples wait in two lists for the movie's
// own thread, and live previews are switched off when more than 21 wait. Owned by the recording
// coordinator; the device's threads deliver.

#include "platform/capture/MobileDevice.h"
#include "platform/foundation/Result.h"
#include "recorder/IOSDeviceMovieInputs.h"
#include "recorder/IOSLivePicture.h"
#include "recorder/IOSRecorderCoordinator.h"
#include "recorder/RecorderDelegate.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace vtl {

class VTLiOSDeviceRecorder final : public Recorder {
public:
    static constexpr std::size_t previewQueueLimit = 21;
    static constexpr int missingAudioBuffers = 20;
    static constexpr int appendsPerSample = 3;

    // The device delivers from now on. `livePicture` may be null (no live picture here).
    static Result<std::unique_ptr<VTLiOSDeviceRecorder>> create(std::unique_ptr<MobileDevice> device,
                                                                std::unique_ptr<IOSDeviceMovieInputs> inputs,
                                                                std::unique_ptr<IOSLivePicture> livePicture,
                                                                IOSRecorderCoordinator& coordinator,
                                                                bool previewVideo, bool previewAudio);
    ~VTLiOSDeviceRecorder() override;

    const MobileDevice& device() const { return *device_; }
    void setForwardVideo(bool on);
    void setForwardAudio(bool on);
    bool forwardVideo() const { return forwardVideo_.load(); }
    bool forwardAudio() const { return forwardAudio_.load(); }

    void setWriteToMovie() override { writeToMovie_.store(true); }
    void setPaused(bool paused) override;
    void stopRecord() override;
    void finishPendingFrames() override;
    void finalizeRecord() override;

    // A device thread: one sample.
    void captureOutput(const MobileDeviceSample& sample);

    std::size_t queuedVideo() const;
    std::size_t queuedAudio() const;

private:
    struct Entry {
        MobileDeviceSample sample;
        double timeSeconds = 0;
    };

    VTLiOSDeviceRecorder(std::unique_ptr<MobileDevice> device, std::unique_ptr<IOSDeviceMovieInputs> inputs,
                         std::unique_ptr<IOSLivePicture> livePicture, IOSRecorderCoordinator& coordinator);
    void appendSilenceSamples(int count);
    // Appends up to `limit` entries from the front while the input takes them.
    void pump(std::deque<Entry>& list, MobileSampleKind kind, int limit);
    void previewNextSampleBuffer(const MobileDeviceSample& sample);

    std::unique_ptr<MobileDevice> device_;
    std::unique_ptr<IOSDeviceMovieInputs> inputs_;
    std::unique_ptr<IOSLivePicture> livePicture_;
    IOSRecorderCoordinator& coordinator_;

    std::atomic<bool> forwardVideo_{false};
    std::atomic<bool> forwardAudio_{false};
    std::atomic<bool> writeToMovie_{false};
    std::atomic<bool> pauseWanted_{false};
    std::atomic<bool> stopped_{false};

    // The device's threads deliver one after another per kind; one lock orders both kinds.
    mutable std::mutex mutex_;
    std::deque<Entry> videoSamplesQueue_;
    std::deque<Entry> audioSamplesQueue_;
    bool paused_ = false;
    bool rememberTimeStampForPauseStart_ = false;
    double pauseStartTime_ = 0;
    bool hasNotifiedAboutData_ = false;
    bool writing_ = false;
    double decrementTimeStamp_ = 0;
    double lastAudioSampleTime_ = 0;
    std::optional<MobileDeviceSample> typicalAudioBuffer_;
    double missingAudioThreshold_ = 0.01;
    bool encounteredFirstKeyFrame_ = false;
    int decompressionWidth_ = 0;
    int decompressionHeight_ = 0;
};

} // namespace vtl
