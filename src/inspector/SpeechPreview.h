#pragma once
// A preview of a voice or a text: synthesized into a temporary sound file on the speech thread,
// then played through the audio layer's sound-file playback. Stopping, or the end, deletes the
// file. One preview per speech-text group; the program counts the previews that play, so a group
// starts none while another plays. Main thread only.

#include "platform/foundation/Result.h"

#include <functional>
#include <memory>
#include <string>

namespace vtl {

class SpeechPreview {
public:
    virtual ~SpeechPreview() = default;

    // Starts the synthesis; `finished` runs once on the main thread when the sound has been heard
    // or could not be made, never after stop().
    virtual Status start(const std::string& text, const std::string& voice,
                         std::function<void()> finished) = 0;
    // Stops at once; `finished` does not run.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// The preview of the program: the speech synthesizer, then the default output.
std::unique_ptr<SpeechPreview> makeSoundSpeechPreview();

} // namespace vtl
