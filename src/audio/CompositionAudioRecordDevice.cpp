/*
 * Describes the input streams of the audio devices as separate recording choices, one entry per
 * stream. recordDevices() builds the full list and works out which of the device's channels belong
 * to each stream; the lookups by UID or device ID search a freshly built list, while the
 * firstStream variants go straight to the hardware's descriptions. Setting the channel range also
 * derives the channel names and, for a single stream with many channels, the reduction to a stereo
 * pair. Entries are plain snapshots and do not follow later changes of the hardware.
 */
#include "audio/CompositionAudioRecordDevice.h"

#include "audio/VTLAudioTools.h"
#include "platform/foundation/Log.h"

#include <cstdio>
#include <functional>

namespace vtl {

namespace {

// Takes the first matching device that has an input stream; a match without inputs is passed over
// and the search goes on. The entry gets its identity and stream count only, so its channel range
// is not worked out as in recordDevices().
std::optional<CompositionAudioRecordDevice>
firstStream(AudioHardware& hardware, const std::function<bool(const AudioDeviceDescription&)>& match) {
    for (const auto& d : hardware.devices()) {
        if (!match(d) || d.inputStreams.empty()) continue;
        return CompositionAudioRecordDevice(d.deviceID, d.name, d.persistentUID,
                                            d.inputStreams.front().streamID,
                                            static_cast<std::uint32_t>(d.inputStreams.size()));
    }
    return std::nullopt;
}

} // namespace

CompositionAudioRecordDevice::CompositionAudioRecordDevice(std::uint32_t deviceID, std::string name,
                                                           std::string persistentDeviceUID,
                                                           std::uint32_t streamID,
                                                           std::uint32_t totalNumberOfStreamsInDevice)
    : deviceID_(deviceID)
    , audioStreamID_(streamID)
    , name_(std::move(name))
    , persistentDeviceUID_(std::move(persistentDeviceUID))
    , totalNumberOfStreamsInDevice_(totalNumberOfStreamsInDevice) {}

std::vector<CompositionAudioRecordDevice>
CompositionAudioRecordDevice::recordDevices(AudioHardware& hardware) {
    std::vector<CompositionAudioRecordDevice> result;
    for (const AudioDeviceDescription& d : hardware.devices()) {
        if (d.inputStreams.empty()) continue;
        // An unknown count becomes 0. The bound below is then 1, no start channel can lie under
        // it, and the device's streams are still listed, but with 0 channels.
        const std::uint32_t deviceChannels = d.inputChannelCount.value_or(0);
        if (!d.inputChannelCount)
            logMessage("could not get number of channels for device " + std::to_string(d.deviceID));
        const auto streamCount = static_cast<std::uint32_t>(d.inputStreams.size());
        // Entries of earlier devices come before this index, so stream k of this device is
        // result[first + k].
        const std::size_t first = result.size();
        for (const auto& stream : d.inputStreams) {
            result.emplace_back(d.deviceID, d.name, d.persistentUID, stream.streamID, streamCount);
            result.back().setDeviceNumberOfChannels(deviceChannels);
        }
        // From the last stream back: each stream reaches up to where the next one starts.
        std::uint32_t bound = deviceChannels + 1;
        // With 8 channels and streams starting at 1, 3 and 5, the bound begins at 9: the last
        // stream gets 9 - 5 = 4 channels, the middle one 5 - 3 = 2 and the first 3 - 1 = 2. No
        // entry is added in this loop, so the reference into result stays valid.
        for (std::size_t k = d.inputStreams.size(); k-- > 0;) {
            CompositionAudioRecordDevice& entry = result[first + k];
            const auto start = d.inputStreams[k].startingChannel;
            // A start that is missing, 0 or not below the bound cannot be measured. The entry gets
            // the whole device's count with first channel 0, and the bound stays put, so the
            // streams before it are measured against the last usable start.
            if (!start || *start == 0 || *start >= bound) {
                entry.setNumberOfChannels(deviceChannels, 0, 0, &d);
                continue;
            }
            entry.setNumberOfChannels(bound - *start, *start, static_cast<std::uint32_t>(k), &d);
            bound = *start;
        }
    }
    return result;
}

std::optional<CompositionAudioRecordDevice>
CompositionAudioRecordDevice::findByPersistentUID(const std::vector<CompositionAudioRecordDevice>& devices,
                                                  const std::string& persistentUID,
                                                  std::uint32_t audioStreamID) {
    // The stream ID counts only when the device has several streams; with one, the UID alone
    // decides and a different stored stream ID still matches. operator== follows the same rule.
    for (const auto& d : devices)
        if (d.persistentDeviceUID() == persistentUID &&
            (d.totalNumberOfStreamsInDevice() == 1 || d.audioStreamID() == audioStreamID))
            return d;
    return std::nullopt;
}

std::optional<CompositionAudioRecordDevice> CompositionAudioRecordDevice::deviceWithPersistentDeviceUID(
    const std::string& persistentUID, std::uint32_t audioStreamID, AudioHardware& hardware) {
    return findByPersistentUID(recordDevices(hardware), persistentUID, audioStreamID);
}

// Unlike the lookup by UID, this needs the stream ID to match even when the device has a single
// stream.
std::optional<CompositionAudioRecordDevice>
CompositionAudioRecordDevice::deviceWithDeviceID(std::uint32_t deviceID, std::uint32_t audioStreamID,
                                                 AudioHardware& hardware) {
    for (const auto& d : recordDevices(hardware))
        if (d.deviceID() == deviceID && d.audioStreamID() == audioStreamID) return d;
    return std::nullopt;
}

std::optional<CompositionAudioRecordDevice>
CompositionAudioRecordDevice::firstStreamOfDeviceWithDevicePersistentUID(const std::string& persistentUID,
                                                                         AudioHardware& hardware) {
    return firstStream(hardware, [&](const auto& d) { return d.persistentUID == persistentUID; });
}

std::optional<CompositionAudioRecordDevice>
CompositionAudioRecordDevice::firstStreamOfDeviceWithDeviceID(std::uint32_t deviceID,
                                                              AudioHardware& hardware) {
    return firstStream(hardware, [&](const auto& d) { return d.deviceID == deviceID; });
}

// Looks the device up again for its names and preferred pair. If it is not found, the range is
// still set, but the names are plain channel numbers and no stereo reduction takes place.
void CompositionAudioRecordDevice::setNumberOfChannels(std::uint32_t numberOfChannels,
                                                       std::uint32_t firstChannel, std::uint32_t streamIndex,
                                                       AudioHardware& hardware) {
    const auto d = VTLAudioTools::device(deviceID_, hardware);
    setNumberOfChannels(numberOfChannels, firstChannel, streamIndex, d ? &*d : nullptr);
}

// Rebuilds everything derived from the range, so repeated calls leave no old names or flag behind.
// The device's own channel count is kept apart and stays as it was.
void CompositionAudioRecordDevice::setNumberOfChannels(std::uint32_t numberOfChannels,
                                                       std::uint32_t firstChannel, std::uint32_t streamIndex,
                                                       const AudioDeviceDescription* device) {
    numberOfChannels_ = numberOfChannels;
    firstChannel_ = firstChannel;
    streamIndex_ = streamIndex;
    channelNames_.clear();
    needsChannelReductionForStereo_ = false;
    // Only a device with a single stream is reduced, and only if it names a preferred pair. With 8
    // channels and the pair 3 and 4, the range becomes 2 channels from channel 3. Without a pair,
    // all 8 stay and the flag goes back to false. This has to come before the naming loop, which
    // then covers just the reduced range.
    if (numberOfChannels_ >= 3 && totalNumberOfStreamsInDevice_ == 1) {
        needsChannelReductionForStereo_ = true;
        if (device && device->preferredStereoPair) {
            const auto [left, right] = *device->preferredStereoPair;
            numberOfChannels_ = 2;
            firstChannel_ = left;
        } else {
            needsChannelReductionForStereo_ = false;
        }
    }
    for (std::uint32_t k = 0; k < numberOfChannels_; ++k) {
        const std::uint32_t channel = firstChannel_ + k;
        std::string label;
        // Channel numbers count from 1 and the name list from 0, so channel 5 reads entry 4. A
        // channel outside the list, or one with an empty name, is shown by its number, which gives
        // each channel of the range one label.
        if (device && channel >= 1 && channel <= device->inputChannelNames.size())
            label = device->inputChannelNames[channel - 1];
        channelNames_.push_back(label.empty() ? std::to_string(channel) : label);
    }
}

bool CompositionAudioRecordDevice::operator==(const CompositionAudioRecordDevice& other) const {
    return persistentDeviceUID_ == other.persistentDeviceUID_ &&
           (audioStreamID_ == other.audioStreamID_ || totalNumberOfStreamsInDevice_ == 1);
}

// The address tells apart entries with equal contents, such as copies of the same stream's entry.
std::string CompositionAudioRecordDevice::description() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(this));
    return "<CompositionAudioRecordDevice " + std::string(buffer) + " \"" + name_ + "\", ID " +
           std::to_string(deviceID_) + ", streamID " + std::to_string(audioStreamID_) + ", " +
           std::to_string(numberOfChannels_) + " channels>";
}

} // namespace vtl
