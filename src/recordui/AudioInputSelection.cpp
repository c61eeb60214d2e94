/*
 * Keeps the user's choice of audio inputs and turns the available inputs into table rows. The
 * ticked devices are read from the user defaults at construction, while the available ones come
 * from reloadDevices(), which has to run before rows can be shown or toggled. Each toggle changes
 * the ticked list and writes all of it back at once.
 */
#include "recordui/AudioInputSelection.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace vtl {

namespace {
constexpr const char* audioChoicePersistentUID = "persistentUID";
constexpr const char* audioChoiceStreamID = "audioStreamID";
} // namespace

std::vector<CompositionAudioRecordDevice> audioDevicesToRecord(const UserDefaults& defaults) {
    std::vector<CompositionAudioRecordDevice> devices;
    const std::optional<PlistArray> stored = defaults.arrayForKey(audioDevicesToRecordKey);
    if (!stored) return devices;
    for (const PropertyList& entry : *stored) {
        const PropertyList* uid = entry.get(audioChoicePersistentUID);
        const PropertyList* stream = entry.get(audioChoiceStreamID);
        // An entry without a usable device UID cannot be matched to anything, so it is skipped and
        // the rest are still read.
        if (!uid || !uid->stringValue() || uid->stringValue()->empty()) continue;
        // A missing or non-integer stream ID counts as 0. The value is then limited to 32 bits, so
        // -5 becomes 0 instead of wrapping to a huge number.
        const std::int64_t streamID = stream && stream->integerValue() ? *stream->integerValue() : 0;
        // Stream count 0: a stored choice matches a listed input by its own stream ID only.
        devices.push_back(CompositionAudioRecordDevice::deviceWithName(
            {}, 0, *uid->stringValue(),
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(streamID, 0, 0xffffffff)), 0));
    }
    return devices;
}

// Replaces the whole stored array, so devices left out of the list are forgotten. Only UID and
// stream ID are kept; names and channels are not. A failure is logged, not returned to the caller.
void setAudioDevicesToRecord(UserDefaults& defaults,
                             const std::vector<CompositionAudioRecordDevice>& devices) {
    PlistArray stored;
    for (const CompositionAudioRecordDevice& device : devices)
        stored.push_back(PropertyList::dictionary(
            {{audioChoicePersistentUID, PropertyList(device.persistentDeviceUID())},
             {audioChoiceStreamID, PropertyList(static_cast<std::int64_t>(device.audioStreamID()))}}));
    logIfFailed(defaults.set(audioDevicesToRecordKey, PropertyList(std::move(stored))),
                "The audio devices to record were not kept");
    logIfFailed(defaults.synchronize(), "The audio devices to record were not saved yet");
}

AudioInputSelection::AudioInputSelection(UserDefaults& defaults)
    : defaults_(defaults)
    , ticked_(audioDevicesToRecord(defaults)) {}

// The ticked list is left alone, so a chosen device that is currently absent keeps its tick and is
// written back with the next change.
void AudioInputSelection::reloadDevices(std::vector<CompositionAudioRecordDevice> available) {
    available_ = std::move(available);
}

bool AudioInputSelection::isTicked(const CompositionAudioRecordDevice& device) const {
    return std::any_of(ticked_.begin(), ticked_.end(),
                       [&](const CompositionAudioRecordDevice& t) { return device == t; });
}

// The row counts in the available list, not the ticked one, hence the search by equality. A row
// past the end, as after the list has shrunk, changes nothing.
void AudioInputSelection::enableCapturingChanged(std::size_t row) {
    if (row >= available_.size()) return;
    const CompositionAudioRecordDevice& device = available_[row];
    const auto it = std::find_if(ticked_.begin(), ticked_.end(),
                                 [&](const CompositionAudioRecordDevice& t) { return device == t; });
    if (it != ticked_.end())
        ticked_.erase(it);
    else
        ticked_.push_back(device);
    setAudioDevicesToRecord(defaults_, ticked_);
}

AudioInputRow AudioInputSelection::row(std::size_t index) const {
    AudioInputRow row;
    if (index >= available_.size()) return row;
    const CompositionAudioRecordDevice& device = available_[index];
    row.name = device.name();
    // Devices with any stream count but one list their channel names, so "Left" and "Right" become
    // "Left, Right". A single stream shows Mono for exactly one channel and Stereo otherwise.
    if (device.totalNumberOfStreamsInDevice() != 1) {
        row.channelsText = AudioInputChannelsText::ChannelNames;
        for (const std::string& name : device.channelNames()) {
            if (!row.channelNames.empty()) row.channelNames += ", ";
            row.channelNames += name;
        }
    } else {
        row.channelsText = device.streamNumberOfChannels() == 1 ? AudioInputChannelsText::Mono
                                                                : AudioInputChannelsText::Stereo;
    }
    row.record = isTicked(device);
    return row;
}

// Looks by name among the available devices; whether the system audio is ticked plays no part.
bool AudioInputSelection::systemAudioListed() const {
    return std::any_of(available_.begin(), available_.end(), [](const CompositionAudioRecordDevice& d) {
        return d.name() == AudioHardware::systemAudioDeviceName;
    });
}

} // namespace vtl
