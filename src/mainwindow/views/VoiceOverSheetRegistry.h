#pragma once
// Where the program registers, at start-up, how the composition window opens its voice-over sheet
// (CompositionAudioRecorder::factory(), on the machine's audio hardware). Without one the command
// stays disabled. Main thread only.

#include <QWidget>
#include <functional>

namespace vtl {

class CompositionDocument;

struct VoiceOverSheetFactory {
    // Whether the machine has any audio input to record from.
    std::function<bool()> hasAudioInput;
    // Shows the sheet on the window, recording to be inserted at the time. `done` runs once when
    // the sheet has closed; the window then lets the sheet go. Deleting the sheet earlier ends a
    // take under way cleanly.
    std::function<QWidget*(QWidget& window, CompositionDocument& document, double insertTimeSeconds,
                           std::function<void()> done)>
        show;
};

void setVoiceOverSheetFactory(VoiceOverSheetFactory factory);
const VoiceOverSheetFactory& voiceOverSheetFactory();

} // namespace vtl
