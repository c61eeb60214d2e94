#pragma once
// The audio device layer: lists devices, tells the defaults, opens output and input streams.
// Two implementations: PulseAudioHardware (the real one) and NullAudioHardware (fake devices and
// streams clocked by hand, for tests and offline work). The process-wide instance is shared by
// every player and tool; tests may replace it.

#include "platform/audio/AudioDeviceDescription.h"
#include "platform/audio/AudioInputStream.h"
#include "platform/audio/AudioOutputStream.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vtl {

class AudioHardware {
public:
    virtual ~AudioHardware() = default;

    // PulseAudioHardware unless VISTREL_AUDIO=null is set in the environment.
    static std::shared_ptr<AudioHardware> shared();
    // Replaces the process-wide instance; null restores the default on the next shared().
    static void setShared(std::shared_ptr<AudioHardware> hardware);

    // Every device, in the layer's stable order. Empty when the server cannot be reached.
    virtual std::vector<AudioDeviceDescription> devices() = 0;
    // 0 when there is none or the server cannot be reached.
    virtual std::uint32_t defaultOutputDeviceID() = 0;
    virtual std::uint32_t defaultInputDeviceID() = 0;

    // Records the rate chosen for a device. The server resamples, so nothing is forced on it.
    virtual Status setNominalSampleRate(std::uint32_t deviceID, std::uint32_t rate) = 0;

    // Playback at 44.1 kHz, two planar float channels; deviceID 0 is the default output.
    virtual Result<std::unique_ptr<AudioOutputStream>> openOutputStream(std::uint32_t deviceID,
                                                                        AudioRenderCallback callback) = 0;
    // Playback that keeps on rather than answers quickly: a track's sound, which must not break off
    // while the machine is busy; what changes while it plays is heard somewhat later. Here: the same
    // as openOutputStream.
    virtual Result<std::unique_ptr<AudioOutputStream>> openSteadyOutputStream(std::uint32_t deviceID,
                                                                              AudioRenderCallback callback);
    // Capture of `channelCount` channels at `sampleRate` from an input device.
    virtual Result<std::unique_ptr<AudioInputStream>> openInputStream(std::uint32_t deviceID,
                                                                      std::uint32_t channelCount,
                                                                      std::uint32_t sampleRate,
                                                                      AudioCaptureCallback callback) = 0;
    // Capture of what the machine plays (the default output's monitor, "System Audio (Vistrel)"),
    // following the default output. Here: the device of that name.
    virtual Result<std::unique_ptr<AudioInputStream>> openSystemAudioStream(std::uint32_t channelCount,
                                                                            std::uint32_t sampleRate,
                                                                            AudioCaptureCallback callback);

    // The name under which the system's sound is listed.
    static constexpr const char* systemAudioDeviceName = "System Audio (Vistrel)";

    // Devices came or went (inputs and the default input). The observer runs on a thread of the
    // layer and must only hand the news on (to the main queue); it must not call into the layer.
    // After removeDeviceListObserver returns it is not called again (removing itself from inside
    // the call is fine).
    using DeviceListObserverToken = std::uint64_t;
    DeviceListObserverToken addDeviceListObserver(std::function<void()> observer);
    void removeDeviceListObserver(DeviceListObserverToken token);

protected:
    AudioHardware() = default;
    // Calls every device-list observer.
    void notifyDeviceListChanged();
    // The first observer arrived: start watching the devices (the null layer knows its changes).
    virtual void startWatchingDevices() {}

private:
    // Recursive: an observer may remove itself while it is being called.
    std::recursive_mutex observersMutex_;
    std::map<DeviceListObserverToken, std::function<void()>> observers_;
    DeviceListObserverToken nextObserverToken_ = 1;
    bool watching_ = false;
};

} // namespace vtl
