#pragma once
// One voice-over take being captured into its movie file: what the voice-over session drives.
// VoiceOverDeviceTake records from an audio input; tests drive the session with a fake. Owned by
// the session; every listener call arrives on the main thread.

#include "audio/CompositionAudioRecordDevice.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <memory>
#include <string>

namespace vtl {

class VoiceOverTakeListener {
public:
    virtual ~VoiceOverTakeListener() = default;
    // The input delivered its first sound and writing began; `startSeconds` is the file's time 0
    // on the session's clock.
    virtual void takeStartedProducingData(double startSeconds) = 0;
    // The file is complete (or could not be completed: the status says why).
    virtual void takeFinished(Status outcome) = 0;
};

class VoiceOverTake {
public:
    virtual ~VoiceOverTake() = default;
    // Opens the input and starts capturing; writing begins with the first sound.
    virtual Status start() = 0;
    // Ends capture and completes the file; takeFinished follows. Never waits for the writer.
    virtual void stop() = 0;
    // Ends capture and the writer at once and waits for both; no listener call follows. For a
    // window that closes under a take.
    virtual void abort() = 0;
};

using VoiceOverTakeFactory = std::function<std::unique_ptr<VoiceOverTake>(
    const CompositionAudioRecordDevice& device, const std::string& path, VoiceOverTakeListener& listener)>;

} // namespace vtl
