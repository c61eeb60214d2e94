/*
 * Keeps a snapshot of the inputs and a chosen one among them. entries_ is filled at construction
 * and replaced only by devicesChanged, so the owner has to call that when the hardware changes.
 * Choices are looked up in the snapshot, and defaultInput fills in when a lookup fails, so there
 * is a choice whenever an input is listed.
 */
#include "audio/VoiceOverDeviceChoice.h"

#include "platform/audio/AudioHardware.h"

#include <algorithm>

namespace vtl {

namespace {

// The entry of the list that stands for `device` (the listed one carries its channels).
std::optional<CompositionAudioRecordDevice>
listedEntry(const std::vector<CompositionAudioRecordDevice>& entries,
            const std::optional<CompositionAudioRecordDevice>& device) {
    if (!device) return std::nullopt;
    for (const auto& entry : entries)
        if (entry == *device) return entry;
    return std::nullopt;
}

} // namespace

VoiceOverDeviceChoice::VoiceOverDeviceChoice(AudioHardware& hardware,
                                             const std::optional<RememberedVoiceOverDevice>& remembered)
    : hardware_(hardware)
    , entries_(CompositionAudioRecordDevice::recordDevices(hardware)) {
    // A remembered input that is not present leaves chosen_ empty, and the default takes its
    // place.
    if (remembered)
        chosen_ = CompositionAudioRecordDevice::findByPersistentUID(entries_, remembered->persistentUID,
                                                                    remembered->audioStreamID);
    if (!chosen_) chosen_ = defaultInput();
}

std::string VoiceOverDeviceChoice::title(const CompositionAudioRecordDevice& device) {
    std::string out = device.name();
    // Entries of such a device can share its name, and the channels tell them apart: a device
    // "Mixer" with channels "In 1" and "In 2" in this entry reads "Mixer (In 1, In 2)".
    if (device.totalNumberOfStreamsInDevice() > 1) {
        std::string channels;
        for (const std::string& name : device.channelNames())
            channels += (channels.empty() ? "" : ", ") + name;
        out += " (" + channels + ")";
    }
    return out;
}

std::optional<std::size_t> VoiceOverDeviceChoice::selectedIndex() const {
    if (!chosen_) return std::nullopt;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i] == *chosen_) found = i;
    return found;
}

void VoiceOverDeviceChoice::select(std::size_t index) {
    // An index out of range leaves the choice as it was.
    if (index < entries_.size()) chosen_ = entries_[index];
}

std::optional<CompositionAudioRecordDevice> VoiceOverDeviceChoice::defaultInput() const {
    const std::uint32_t id = hardware_.defaultInputDeviceID();
    std::optional<CompositionAudioRecordDevice> found =
        listedEntry(entries_, CompositionAudioRecordDevice::firstStreamOfDeviceWithDeviceID(id, hardware_));
    // Without a default input the first one listed will do rather than none.
    if (!found && !entries_.empty()) found = entries_.front();
    return found;
}

bool VoiceOverDeviceChoice::devicesChanged() {
    std::vector<CompositionAudioRecordDevice> fresh = CompositionAudioRecordDevice::recordDevices(hardware_);
    const bool changed =
        fresh.size() != entries_.size() ||
        !std::equal(fresh.begin(), fresh.end(), entries_.begin(), [](const auto& a, const auto& b) {
            // ID and name are compared besides equality, so a renamed device or one back under a
            // new ID counts as a change. A different order does too.
            return a == b && a.deviceID() == b.deviceID() && a.name() == b.name();
        });
    if (!changed) return false;
    std::optional<std::string> arrived;
    // Compares device UIDs with the old list, so a further stream on a known device is not an
    // arrival. If several devices appeared, the first listed wins.
    for (const auto& entry : fresh) {
        const bool known = std::any_of(entries_.begin(), entries_.end(), [&](const auto& old) {
            return old.persistentDeviceUID() == entry.persistentDeviceUID();
        });
        if (!known) {
            arrived = entry.persistentDeviceUID();
            break;
        }
    }
    // Replaced only after the comparison with the old list, and before the lookups below, which
    // must search the new one.
    entries_ = std::move(fresh);
    if (arrived) {
        chosen_ = listedEntry(
            entries_,
            CompositionAudioRecordDevice::firstStreamOfDeviceWithDevicePersistentUID(*arrived, hardware_));
    } else {
        // Looks the choice up again even if it is still present, so that chosen_ carries the new
        // entry's ID and name. A device that has gone gives nothing, and the default follows.
        chosen_ = listedEntry(entries_, chosen_);
    }
    if (!chosen_) chosen_ = defaultInput();
    return true;
}

bool VoiceOverDeviceChoice::isListed(const CompositionAudioRecordDevice& device) const {
    return listedEntry(entries_, device).has_value();
}

RememberedVoiceOverDevice VoiceOverDeviceChoice::rememberedForm() const {
    // Without a choice the form has an empty UID and stream 0.
    if (!chosen_) return {};
    return {chosen_->persistentDeviceUID(), chosen_->audioStreamID()};
}

} // namespace vtl
