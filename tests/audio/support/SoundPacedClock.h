#pragma once
// Test support: a recording's clock that follows the sound of a real input. The audio layer passes
// devices and streams on to another and counts the frames its inputs hand out; the test moves the
// clock a step at a time once the sound for that step has come. A busy machine then delays the
// recording but leaves no gap in it, where a real clock would have the recorder fill the late
// sound with silence.

#include "platform/audio/AudioHardware.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vtl::test {

class FrameCountingAudioHardware final : public AudioHardware {
public:
    explicit FrameCountingAudioHardware(std::shared_ptr<AudioHardware> inner)
        : inner_(std::move(inner)) {}

    // Frames every input stream opened here has handed out, counted once they were passed on.
    std::uint64_t capturedFrames() const { return frames_->load(); }

    std::vector<AudioDeviceDescription> devices() override { return inner_->devices(); }
    std::uint32_t defaultOutputDeviceID() override { return inner_->defaultOutputDeviceID(); }
    std::uint32_t defaultInputDeviceID() override { return inner_->defaultInputDeviceID(); }
    Status setNominalSampleRate(std::uint32_t deviceID, std::uint32_t rate) override {
        return inner_->setNominalSampleRate(deviceID, rate);
    }
    Result<std::unique_ptr<AudioOutputStream>> openOutputStream(std::uint32_t deviceID,
                                                                AudioRenderCallback callback) override {
        return inner_->openOutputStream(deviceID, std::move(callback));
    }
    Result<std::unique_ptr<AudioOutputStream>> openSteadyOutputStream(std::uint32_t deviceID,
                                                                      AudioRenderCallback callback) override {
        return inner_->openSteadyOutputStream(deviceID, std::move(callback));
    }
    Result<std::unique_ptr<AudioInputStream>> openInputStream(std::uint32_t deviceID,
                                                              std::uint32_t channelCount,
                                                              std::uint32_t sampleRate,
                                                              AudioCaptureCallback callback) override {
        return inner_->openInputStream(deviceID, channelCount, sampleRate, counting(std::move(callback)));
    }
    Result<std::unique_ptr<AudioInputStream>> openSystemAudioStream(std::uint32_t channelCount,
                                                                    std::uint32_t sampleRate,
                                                                    AudioCaptureCallback callback) override {
        return inner_->openSystemAudioStream(channelCount, sampleRate, counting(std::move(callback)));
    }

private:
    AudioCaptureCallback counting(AudioCaptureCallback callback) {
        return [frames = frames_, callback = std::move(callback)](const float* interleaved, std::size_t count,
                                                                  std::uint32_t channels) {
            if (callback) callback(interleaved, count, channels);
            frames->fetch_add(count);
        };
    }

    std::shared_ptr<AudioHardware> inner_;
    std::shared_ptr<std::atomic<std::uint64_t>> frames_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// The clock a recorder is given: it stands still until the test moves it.
class SoundPacedClock {
public:
    SoundPacedClock(const FrameCountingAudioHardware& hardware, double originSeconds, double rate)
        : hardware_(hardware)
        , origin_(originSeconds)
        , rate_(rate)
        , now_(originSeconds) {}

    double now() const { return now_.load(); }
    std::function<double()> function() const {
        return [this] { return now(); };
    }

    // Moves the clock on to `to` in steps of `stepSeconds`, each once the inputs have handed out
    // the sound up to it and `marginSeconds` more (the first buffer only announces an input).
    // `waitUntil` waits for a condition with a deadline and answers whether it came.
    bool moveTo(double to, const std::function<bool(const std::function<bool()>&)>& waitUntil,
                double stepSeconds = 0.05, double marginSeconds = 0.25) {
        while (now() < to) {
            const double next = std::min(to, now() + stepSeconds);
            const double needed = (next - origin_ + marginSeconds) * rate_;
            if (!waitUntil([&] { return static_cast<double>(hardware_.capturedFrames()) >= needed; }))
                return false;
            now_.store(next);
        }
        return true;
    }

private:
    const FrameCountingAudioHardware& hardware_;
    double origin_;
    double rate_;
    std::atomic<double> now_;
};

} // namespace vtl::test
