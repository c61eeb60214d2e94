#pragma once
// The main application's side of a recording: owns the main application's name on the session
// bus, answers the recorder's `Vistrel` calls (from the recorder program only), starts the
// recorder program and sends it the remote-recorder operations. Owned by the recording control
// of the main application; main thread only.

#include "platform/foundation/PropertyList.h"
#include "platform/ipc/IpcValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vtl {
class BusConnection;
class DistributedNotificationCenter;
class NameOwnerWatcher;
class RemoteObjectProxy;
class RemoteObjectServer;
} // namespace vtl

namespace vtl {

// What the recorder tells the main application. Empty members ignore the call.
struct VistrelCallbacks {
    std::function<void()> remoteRecorderAvailable;
    std::function<void()> showFinishingRecord;
    // nullopt: the recording ended in an error, which follows with setRecordingError.
    std::function<void(const std::optional<PropertyList>& doneInfo)> recordDoneWithInfo;
    std::function<void(std::uint32_t surfaceID)> setSurfaceID;
    std::function<void(bool waiting)> setWaitingForUnpause;
    std::function<void(int errorCode)> setRecordingError;
    std::function<void(const std::string& message)> presentRecordError;
    std::function<void()> disableIOSAudioPreviewFromRecorder;
    std::function<void()> disableIOSVideoPreviewFromRecorder;
    // A later launch of the program hands its files over (`openFiles`, from any caller on the
    // bus): the request's bytes; the answer is an error for the caller or none. Without it the
    // call is refused.
    std::function<std::string(const IpcBytes& request)> openFiles;
};

class RemoteRecorderClient {
public:
    // `bus`: null for the session bus.
    explicit RemoteRecorderClient(VistrelCallbacks callbacks, BusConnection* bus = nullptr);
    ~RemoteRecorderClient();
    RemoteRecorderClient(const RemoteRecorderClient&) = delete;
    RemoteRecorderClient& operator=(const RemoteRecorderClient&) = delete;

    // Takes the main application's name, serves the `Vistrel` operations and listens for the
    // recorder's availability. False with a message when the name has another owner.
    bool vend(std::string& error);
    // Starts the recorder program (no arguments), detached. False with a message when it cannot.
    bool launchRecorder(const std::string& executablePath, std::string& error);
    // The recorder whose calls are taken: the one launchRecorder started, or one a harness started
    // itself (a test with the recorder in its own process). Before either, no call is taken.
    std::int64_t recorderProcessId() const { return recorderProcessId_; }
    void acceptRecorderProcess(std::int64_t pid) { recorderProcessId_ = pid; }
    // Whether a recorder owns its name on the bus.
    bool recorderIsOnBus() const;

    // The remote-recorder operations. Calls wait for the recorder's answer; the one-way ones
    // (pause/resume, stop) only say whether they were sent.
    IpcReply prepareMovieWithInfoDictionary(const PropertyList& settings);
    IpcReply startAudioRouting();
    IpcReply startRecording();
    bool pauseResumeRecord();
    bool stopRecord();
    IpcReply quitWithoutRecording();
    // nullopt when the recorder did not answer.
    std::optional<bool> isPaused();
    IpcReply setPlayIOSAudio(bool on);
    IpcReply setPlayIOSVideo(bool on);

    // The same calls without waiting, for the main thread of a program with windows: `answered`
    // runs later on the main thread with the reply, or with an error once timeoutMilliseconds
    // have passed.
    using Answered = std::function<void(const IpcReply&)>;
    static constexpr int answerTimeoutMilliseconds = 25000;
    void prepareMovieWithInfoDictionaryThen(const PropertyList& settings, Answered answered);
    void startAudioRoutingThen(Answered answered);
    void startRecordingThen(Answered answered);
    void quitWithoutRecordingThen(Answered answered);

    // The broadcast requests to the recorder.
    void postEndRecording();
    void postTerminate();

private:
    VistrelCallbacks callbacks_;
    BusConnection* bus_;
    std::unique_ptr<NameOwnerWatcher> recorderOwner_;
    std::unique_ptr<RemoteObjectServer> server_;
    std::unique_ptr<DistributedNotificationCenter> notifications_;
    std::unique_ptr<RemoteObjectProxy> recorder_;
    std::int64_t recorderProcessId_ = 0;
    bool ownsName_ = false;
};

} // namespace vtl
