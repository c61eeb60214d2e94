#pragma once
// The application controller's line to the recorder program: launching it, its remote-recorder
// operations, and the stale recorder found on the bus. Nothing here waits for the recorder on the
// main thread: replies come back later through the functions given. The recorder's own calls and
// its end reach the controller through its public operations. Not owned by the controller.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <string>

namespace vtl {

class RecorderLink {
public:
    // Empty: the call succeeded; otherwise why it failed.
    using Answered = std::function<void(const std::string& error)>;
    virtual ~RecorderLink() = default;

    // Whether any program owns the recorder's bus name (a recorder still around).
    virtual bool recorderIsRunning() = 0;
    // Starts our recorder program, detached; its end is reported through the controller.
    virtual Status launchRecorder() = 0;
    // Whether the recorder we launched still runs (its process, not its bus name).
    virtual bool launchedRecorderIsAlive() = 0;

    virtual void prepareMovie(const PropertyList& settings, Answered answered) = 0;
    virtual void startAudioRouting(Answered answered) = 0;
    virtual void startRecording(Answered answered) = 0;
    // One-way: false when it could not be sent.
    virtual bool stopRecord() = 0;
    virtual bool pauseResumeRecord() = 0;
    virtual void quitWithoutRecording() = 0;
    virtual void postTerminate() = 0;

    // The stale recorder: a stop request to whoever owns the recorder's name.
    virtual void askStaleRecorderToStop() = 0;
    // Kills the owner of the recorder's name only when it runs as our user from our recorder
    // program; false (with a log line) otherwise.
    virtual bool killStaleRecorder() = 0;
    // Kills the recorder we launched when it still runs (whether or not it reached the bus).
    virtual bool killLaunchedRecorder() = 0;
};

} // namespace vtl
