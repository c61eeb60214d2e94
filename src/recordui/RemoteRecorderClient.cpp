/*
 * Carries a recording's traffic between the main application and a separate recorder process over
 * a message bus. Inbound calls reach server_, pass a caller check against the process id kept by
 * launchRecorder, are unpacked and go to the matching callback. Outbound operations go through the
 * recorder_ proxy and either wait for the reply or hand it to a function later. Broadcasts use
 * notifications_ in both directions. Inbound calls need a successful vend, whereas outbound
 * operations use only what the constructor sets up or what they create on demand.
 */
#include "recordui/RemoteRecorderClient.h"

#include "platform/foundation/Log.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/ipc/NameOwnerWatcher.h"
#include "platform/ipc/RemoteObjectProxy.h"
#include "platform/ipc/RemoteObjectServer.h"
#include "platform/ipc/VistrelBusNames.h"
#include "platform/mainloop/Processes.h"

namespace vtl {

RemoteRecorderClient::RemoteRecorderClient(VistrelCallbacks callbacks, BusConnection* bus)
    : callbacks_(std::move(callbacks))
    , bus_(bus ? bus : &BusConnection::session()) {
    recorder_ = std::make_unique<RemoteObjectProxy>(*bus_, std::string(recorderServiceName),
                                                    std::string(remoteRecorderInterface));
}

RemoteRecorderClient::~RemoteRecorderClient() {
    // The server goes first, because its handlers capture this and its caller check holds a plain
    // pointer to recorderOwner_. The remaining members then die in reverse order of declaration,
    // so notifications_, whose observer uses recorderOwner_, is gone before the watcher.
    server_.reset();
    if (ownsName_) bus_->releaseName(mainApplicationServiceName);
}

// Builds the method table, puts the caller check in front of it and only then asks for the name,
// so a caller that finds the name also finds the operations. A refused name takes the server down
// again, and the notification observer is added only once both steps have worked.
bool RemoteRecorderClient::vend(std::string& error) {
    // Wraps a handler that takes no arguments and gives no answer. f is captured by copy, since
    // the reference parameter is bound to a temporary that is gone once the table entry has been
    // built.
    auto call = [](const std::function<void()>& f) {
        return [f](const IpcArguments&) {
            if (f) f();
            return IpcReply{};
        };
    };
    std::vector<IpcMethod> methods = {
        {"showFinishingRecord", "", "", false, call([this] {
             if (callbacks_.showFinishingRecord) callbacks_.showFinishingRecord();
         })},
        {"recordDoneWithInfo", "ay", "", false,
         [this](const IpcArguments& a) {
             const auto& bytes = std::get<IpcBytes>(a.at(0));
             std::optional<PropertyList> info;
             // An empty array stands for no dictionary.
             if (!bytes.empty()) {
                 Result<PropertyList> parsed = PropertyList::fromBytes(std::span<const std::uint8_t>(bytes));
                 // Unreadable bytes are answered with an error and the callback is skipped;
                 // passing nullopt instead would tell it that the recording had failed.
                 if (!parsed) {
                     IpcReply reply;
                     reply.error = "The done info cannot be read: " + parsed.error();
                     return reply;
                 }
                 info = std::move(parsed.value());
             }
             if (callbacks_.recordDoneWithInfo) callbacks_.recordDoneWithInfo(info);
             return IpcReply{};
         }},
        {"setSurfaceID", "u", "", false,
         [this](const IpcArguments& a) {
             if (callbacks_.setSurfaceID) callbacks_.setSurfaceID(std::get<std::uint32_t>(a.at(0)));
             return IpcReply{};
         }},
        {"setWaitingForUnpause", "b", "", false,
         [this](const IpcArguments& a) {
             if (callbacks_.setWaitingForUnpause) callbacks_.setWaitingForUnpause(std::get<bool>(a.at(0)));
             return IpcReply{};
         }},
        {"setRecordingError", "i", "", false,
         [this](const IpcArguments& a) {
             if (callbacks_.setRecordingError) callbacks_.setRecordingError(std::get<std::int32_t>(a.at(0)));
             return IpcReply{};
         }},
        {"presentRecordError", "s", "", false,
         [this](const IpcArguments& a) {
             if (callbacks_.presentRecordError) callbacks_.presentRecordError(std::get<std::string>(a.at(0)));
             return IpcReply{};
         }},
        {"disableIOSAudioPreviewFromRecorder", "", "", false, call([this] {
             if (callbacks_.disableIOSAudioPreviewFromRecorder)
                 callbacks_.disableIOSAudioPreviewFromRecorder();
         })},
        {"disableIOSVideoPreviewFromRecorder", "", "", false, call([this] {
             if (callbacks_.disableIOSVideoPreviewFromRecorder)
                 callbacks_.disableIOSVideoPreviewFromRecorder();
         })},
    };
    IpcMethod openFiles{"openFiles", "ay", "", false, [this](const IpcArguments& a) {
                            IpcReply reply;
                            // The text returned by the callback becomes the reply's error, so an
                            // empty string means the request was accepted. An unset callback is
                            // answered with a refusal, unlike the notices above, which are then
                            // ignored.
                            reply.error = callbacks_.openFiles
                                              ? callbacks_.openFiles(std::get<IpcBytes>(a.at(0)))
                                              : "This program opens no files.";
                            return reply;
                        }};
    // 2 << 20 is 2,097,152 bytes, a limit set for this method alone.
    openFiles.maximumArgumentBytes = std::size_t{2} << 20;
    openFiles.anyCaller = true;
    methods.push_back(std::move(openFiles));
    recorderOwner_ = std::make_unique<NameOwnerWatcher>(*bus_, std::string(recorderServiceName));
    NameOwnerWatcher* recorderOwner = recorderOwner_.get();
    // The check answers through decided and not by a return value, so the verdict need not be
    // ready when the lambda returns. recorderProcessId_ is read at each call, which lets
    // launchRecorder run after vend.
    server_ = RemoteObjectServer::create(
        *bus_, std::string(vistrelInterface), std::move(methods),
        [this, recorderOwner](const std::string& caller, IpcCallerDecision decided) {
            // The recorder's name is free whenever nothing records: only the recorder this program
            // started may call (openFiles, open to every caller, aside).
            recorderOwner->judgeCaller(caller, recorderProcessId_, std::move(decided));
        },
        error);
    if (!server_) return false;
    if (!bus_->requestName(mainApplicationServiceName, error)) {
        server_.reset();
        return false;
    }
    ownsName_ = true;
    notifications_ = std::make_unique<DistributedNotificationCenter>(*bus_);
    notifications_->addObserver(
        std::string(remoteRecorderAvailableNotification), [this](const DistributedNotification& n) {
            // Only the owner of the recorder's name announces a recorder.
            recorderOwner_->judgeCaller(n.senderBusName, recorderProcessId_,
                                        [this](bool allowed, const std::string&) {
                                            if (allowed && callbacks_.remoteRecorderAvailable)
                                                callbacks_.remoteRecorderAvailable();
                                        });
        });
    return true;
}

// The process id kept here is what later lets the recorder's calls and announcements through. A
// failed start leaves the previous id in place, and true means only that the process was started:
// the recorder may not have reached the bus yet.
bool RemoteRecorderClient::launchRecorder(const std::string& executablePath, std::string& error) {
    // Not forked from this process: copying a large application's memory map stalls its window.
    std::optional<std::int64_t> pid = processes::spawnDetached(executablePath, error);
    if (!pid) return false;
    recorderProcessId_ = *pid;
    return true;
}

bool RemoteRecorderClient::recorderIsOnBus() const {
    return bus_->hasOwner(recorderServiceName);
}

// The settings travel as a binary property list in one byte array. If they cannot be converted,
// the error comes back in the same reply type as a failed call and nothing is sent.
IpcReply RemoteRecorderClient::prepareMovieWithInfoDictionary(const PropertyList& settings) {
    Result<PlistBytes> bytes = settings.toBytes(PropertyListFormat::Binary);
    if (!bytes) {
        IpcReply reply;
        reply.error = "The recording settings cannot be written: " + bytes.error();
        return reply;
    }
    return recorder_->call("prepareMovieWithInfoDictionary", {bytes.value()});
}

IpcReply RemoteRecorderClient::startAudioRouting() {
    return recorder_->call("startAudioRouting");
}

IpcReply RemoteRecorderClient::startRecording() {
    return recorder_->call("startRecording");
}

bool RemoteRecorderClient::pauseResumeRecord() {
    return recorder_->send("pauseResumeRecord");
}

bool RemoteRecorderClient::stopRecord() {
    return recorder_->send("stopRecord");
}

IpcReply RemoteRecorderClient::quitWithoutRecording() {
    return recorder_->call("quitWithoutRecording");
}

// Three cases collapse into nullopt: a failed call, a reply without a value, and a value that is
// not a bool. Callers must not read nullopt as "not paused".
std::optional<bool> RemoteRecorderClient::isPaused() {
    IpcReply reply = recorder_->call("isPaused");
    if (!reply || !reply.value) return std::nullopt;
    if (const bool* paused = std::get_if<bool>(&*reply.value)) return *paused;
    return std::nullopt;
}

IpcReply RemoteRecorderClient::setPlayIOSAudio(bool on) {
    return recorder_->call("setPlayIOSAudio", {on});
}

IpcReply RemoteRecorderClient::setPlayIOSVideo(bool on) {
    return recorder_->call("setPlayIOSVideo", {on});
}

// If the settings cannot be converted, answered runs before this function returns, so a caller
// must have its own state ready before calling. Otherwise answered is moved into the pending call.
void RemoteRecorderClient::prepareMovieWithInfoDictionaryThen(const PropertyList& settings,
                                                              Answered answered) {
    Result<PlistBytes> bytes = settings.toBytes(PropertyListFormat::Binary);
    if (!bytes) {
        IpcReply reply;
        reply.error = "The recording settings cannot be written: " + bytes.error();
        if (answered) answered(reply);
        return;
    }
    recorder_->callThen("prepareMovieWithInfoDictionary", {bytes.value()}, answerTimeoutMilliseconds,
                        std::move(answered));
}

void RemoteRecorderClient::startAudioRoutingThen(Answered answered) {
    recorder_->callThen("startAudioRouting", {}, answerTimeoutMilliseconds, std::move(answered));
}

void RemoteRecorderClient::startRecordingThen(Answered answered) {
    recorder_->callThen("startRecording", {}, answerTimeoutMilliseconds, std::move(answered));
}

void RemoteRecorderClient::quitWithoutRecordingThen(Answered answered) {
    recorder_->callThen("quitWithoutRecording", {}, answerTimeoutMilliseconds, std::move(answered));
}

// The center is made on demand, so the broadcast works without a prior vend. When vend has run,
// its center, with the observer on it, is reused.
void RemoteRecorderClient::postEndRecording() {
    if (!notifications_) notifications_ = std::make_unique<DistributedNotificationCenter>(*bus_);
    notifications_->post(remoteRecorderEndNotification);
}

void RemoteRecorderClient::postTerminate() {
    if (!notifications_) notifications_ = std::make_unique<DistributedNotificationCenter>(*bus_);
    notifications_->post(remoteRecorderTerminateNotification);
}

} // namespace vtl
