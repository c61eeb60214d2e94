#pragma once
// The audio popover's rows and ticks without its widgets: one row per recordable input, in the
// order the device list gives them, and the list of inputs ticked for recording. The ticks are
// stored at once under "persistentIDDictionatiesOfAudioDevicesToRecord" (persistent UID and
// stream ID per input), where the recording settings read them. An input that has gone stays
// ticked until the user unticks it. Owned by the popover; main thread.

#include "audio/CompositionAudioRecordDevice.h"
#include "platform/foundation/UserDefaults.h"

#include <string>
#include <vector>

namespace vtl {

inline constexpr const char* audioDevicesToRecordKey = "persistentIDDictionatiesOfAudioDevicesToRecord";

// What the row's detail line says.
enum class AudioInputChannelsText { ChannelNames, Mono, Stereo };

struct AudioInputRow {
    std::string name;
    AudioInputChannelsText channelsText = AudioInputChannelsText::Stereo;
    std::string channelNames; // joined by ", " for ChannelNames
    bool record = false;
};

// The stored choice (an absent key is none; entries without a UID are skipped).
std::vector<CompositionAudioRecordDevice> audioDevicesToRecord(const UserDefaults& defaults);
void setAudioDevicesToRecord(UserDefaults& defaults,
                             const std::vector<CompositionAudioRecordDevice>& devices);

class AudioInputSelection {
public:
    explicit AudioInputSelection(UserDefaults& defaults);

    // A new device list (read on a worker); the ticks stay.
    void reloadDevices(std::vector<CompositionAudioRecordDevice> available);
    // The row's check box: ticks or unticks it and stores the whole choice.
    void enableCapturingChanged(std::size_t row);

    std::size_t rowCount() const { return available_.size(); }
    AudioInputRow row(std::size_t index) const;
    const std::vector<CompositionAudioRecordDevice>& ticked() const { return ticked_; }
    // The loop-back input of what the machine plays is listed: no driver to install.
    bool systemAudioListed() const;

private:
    bool isTicked(const CompositionAudioRecordDevice& device) const;

    UserDefaults& defaults_;
    std::vector<CompositionAudioRecordDevice> available_;
    std::vector<CompositionAudioRecordDevice> ticked_;
};

} // namespace vtl
