#pragma once
// A voice-over take from an audio input into a QuickTime movie with one AAC sound track, through
// the device recorder and a movie writer of its own. The writer's thread hands the first sound and
// the finished file to the main queue and never waits for the main thread. Owned by the voice-over
// session.

#include "audio/VTLAudioDeviceRecorder.h"
#include "audio/VoiceOverTake.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace vtl {

class AudioHardware;
class MovieWriterQueue;

struct VoiceOverDeviceTakeOptions {
    std::shared_ptr<AudioHardware> hardware; // the shared one unless set
    // Receives the input's levels on the writer's thread; not owned.
    PeakDelegate* peakDelegate = nullptr;
    // The session's clock; the monotonic clock unless set.
    std::function<double()> clockSeconds;
    double drainIntervalSeconds = 0.02;
};

class VoiceOverDeviceTake final : public VoiceOverTake, private VTLAudioDeviceRecorderDelegate {
public:
    VoiceOverDeviceTake(CompositionAudioRecordDevice device, std::string path,
                        VoiceOverTakeListener& listener, VoiceOverDeviceTakeOptions options);
    ~VoiceOverDeviceTake() override;

    static VoiceOverTakeFactory factory(VoiceOverDeviceTakeOptions options);

    Status start() override;
    void stop() override;
    void abort() override;

private:
    bool recorderStartedProducingData(VTLAudioDeviceRecorder& recorder) override;
    void recorderDone(VTLAudioDeviceRecorder&) override {}
    void recorderFailed(VTLAudioDeviceRecorder& recorder, const std::string& message) override;
    enum class TakeReport { Progress, Final };
    // Runs the task on the main thread unless the take has gone or ended by then.
    void onMainThread(std::function<void(VoiceOverTakeListener&)> task, TakeReport report);

    CompositionAudioRecordDevice device_;
    std::string path_;
    VoiceOverTakeListener& listener_;
    VoiceOverDeviceTakeOptions options_;
    std::shared_ptr<MovieWriterQueue> writer_;
    std::unique_ptr<VTLAudioDeviceRecorder> recorder_;
    // Main-queue tasks check it: after abort() or destruction nothing reaches the listener.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    bool stopping_ = false;
};

} // namespace vtl
