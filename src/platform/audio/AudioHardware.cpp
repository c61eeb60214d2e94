/*
 * Holds the process-wide audio backend, gives backends default ways to open steady and
 * system-sound streams, and keeps the device-list observers. A global mutex guards the instance,
 * and a mutex in each object guards its observers. The first observer makes the backend start
 * watching; notifyDeviceListChanged then passes changes on.
 */
#include "platform/audio/AudioHardware.h"

#include "platform/audio/NullAudioHardware.h"
#include "platform/audio/PulseAudioHardware.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

namespace vtl {

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AudioHardware>& sharedInstance() {
    static std::shared_ptr<AudioHardware> instance;
    return instance;
}

} // namespace

std::shared_ptr<AudioHardware> AudioHardware::shared() {
    std::lock_guard lock(sharedMutex());
    auto& instance = sharedInstance();
    if (!instance) {
        // The environment is read only when an instance has to be made, so a later change has no
        // effect until setShared(nullptr) clears it.
        const char* backend = std::getenv("VISTREL_AUDIO");
        if (backend && std::string_view(backend) == "null")
            instance = std::make_shared<NullAudioHardware>();
        else
            instance = std::make_shared<PulseAudioHardware>();
    }
    return instance;
}

Result<std::unique_ptr<AudioOutputStream>>
AudioHardware::openSteadyOutputStream(std::uint32_t deviceID, AudioRenderCallback callback) {
    return openOutputStream(deviceID, std::move(callback));
}

Result<std::unique_ptr<AudioInputStream>>
AudioHardware::openSystemAudioStream(std::uint32_t channelCount, std::uint32_t sampleRate,
                                     AudioCaptureCallback callback) {
    // The name alone is not enough: a device without input streams is passed over.
    for (const AudioDeviceDescription& device : devices())
        if (device.name == systemAudioDeviceName && !device.inputStreams.empty())
            return openInputStream(device.deviceID, channelCount, sampleRate, std::move(callback));
    return fail("The system's sound cannot be recorded: there is no output to listen to.");
}

AudioHardware::DeviceListObserverToken AudioHardware::addDeviceListObserver(std::function<void()> observer) {
    bool first = false;
    DeviceListObserverToken token = 0;
    {
        std::lock_guard lock(observersMutex_);
        token = nextObserverToken_++;
        observers_.emplace(token, std::move(observer));
        first = !watching_;
        watching_ = true;
    }
    // Called after the lock is released; watching_ was set under it, so just one caller gets here.
    // Removing the last observer does not reset it.
    if (first) startWatchingDevices();
    return token;
}

void AudioHardware::removeDeviceListObserver(DeviceListObserverToken token) {
    std::lock_guard lock(observersMutex_);
    observers_.erase(token);
}

void AudioHardware::notifyDeviceListChanged() {
    // Held through all calls, so a removal from another thread waits until the round ends.
    std::lock_guard lock(observersMutex_);
    // A copy: an observer may remove itself (or another) while called.
    const auto observers = observers_;
    // The lookup skips observers removed earlier in this round; ones added during it wait for the
    // next.
    for (const auto& [token, observer] : observers)
        if (observers_.count(token) && observer) observer();
}

void AudioHardware::setShared(std::shared_ptr<AudioHardware> hardware) {
    std::lock_guard lock(sharedMutex());
    sharedInstance() = std::move(hardware);
}

} // namespace vtl
