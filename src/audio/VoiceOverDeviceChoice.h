#pragma once
// Which audio input a voice-over records from: the menu's entries and titles, the input chosen at
// the start (the remembered one, else the default input's first stream) and the choice kept while
// devices come and go. Owned by the voice-over session; main thread.

#include "audio/CompositionAudioRecordDevice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class AudioHardware;

// The input last used for a voice-over, as stored in the user's defaults.
struct RememberedVoiceOverDevice {
    std::string persistentUID;
    std::uint32_t audioStreamID = 0;
};

class VoiceOverDeviceChoice {
public:
    // Reads the inputs of `hardware` and chooses the remembered one or the default.
    VoiceOverDeviceChoice(AudioHardware& hardware,
                          const std::optional<RememberedVoiceOverDevice>& remembered);

    // The menu's title for an entry: its name, with its channel names in parentheses when its
    // device has more than one input stream.
    static std::string title(const CompositionAudioRecordDevice& device);

    const std::vector<CompositionAudioRecordDevice>& entries() const { return entries_; }
    // Index into entries() of the chosen input: the last entry equal to it; none when no entry is.
    std::optional<std::size_t> selectedIndex() const;
    const std::optional<CompositionAudioRecordDevice>& chosen() const { return chosen_; }
    // The user picked an entry of the menu.
    void select(std::size_t index);

    // The device list changed: a device that appeared becomes the choice (the one just plugged
    // in is the one to speak into); a chosen device that went away falls back to the default.
    // Answers whether the menu changed.
    bool devicesChanged();
    // Whether the input is among the entries (as of the last devicesChanged).
    bool isListed(const CompositionAudioRecordDevice& device) const;

    RememberedVoiceOverDevice rememberedForm() const;

private:
    std::optional<CompositionAudioRecordDevice> defaultInput() const;

    AudioHardware& hardware_;
    std::vector<CompositionAudioRecordDevice> entries_;
    std::optional<CompositionAudioRecordDevice> chosen_;
};

} // namespace vtl
