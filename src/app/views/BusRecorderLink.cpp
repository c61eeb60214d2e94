/*
 * Turns the recorder program's bus calls, broadcasts and exit into calls on the controller, and
 * the controller's requests into calls on the client. vend() comes first: it creates the client,
 * the name watcher and the notification center. launchRecorder() refuses without that client, and
 * creates the process watcher on which the checks and the killing of our own child rest. Replies
 * to the operations sent without waiting are reduced to one string, empty for success. A
 * recorder's end can reach the controller by two routes, the loss of its bus name and the end of
 * its process.
 */
#include "app/views/BusRecorderLink.h"

#include "app/AppController.h"
#include "platform/foundation/Log.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/ipc/NameOwnerWatcher.h"
#include "platform/ipc/VistrelBusNames.h"
#include "platform/mainloop/ProcessEndWatcher.h"
#include "platform/mainloop/Processes.h"
#include "platform/mainloop/StallLog.h"
#include "recordui/RemoteRecorderClient.h"

#include <filesystem>

namespace vtl {

namespace {
// Adapts a callback that wants only an error text to the client's reply. Success gives "", a
// failure gives its error, and a failure without a text gives "No answer.", since an empty string
// would read as success. With an empty callback the reply is dropped.
RemoteRecorderClient::Answered errorOnly(RecorderLink::Answered answered) {
    return [answered = std::move(answered)](const IpcReply& reply) {
        if (answered) answered(reply ? std::string() : (reply.error.empty() ? "No answer." : reply.error));
    };
}
} // namespace

BusRecorderLink::BusRecorderLink(std::string recorderExecutable)
    : recorderExecutable_(std::move(recorderExecutable)) {}

// Defined here because the header only forward-declares the client, watcher and center types, and
// unique_ptr needs the complete types to delete them.
BusRecorderLink::~BusRecorderLink() = default;

Status BusRecorderLink::vend() {
    VistrelCallbacks callbacks;
    // The callbacks look at controller_ when they run, not now, so a call that arrives while no
    // controller is set is dropped.
    callbacks.remoteRecorderAvailable = [this] {
        if (controller_) controller_->remoteRecorderAvailable();
    };
    callbacks.showFinishingRecord = [this] {
        if (controller_) controller_->showFinishingRecord();
    };
    callbacks.recordDoneWithInfo = [this](const std::optional<PropertyList>& info) {
        markStallLog("done report");
        if (controller_) controller_->recordDoneWithInfo(info);
    };
    callbacks.setRecordingError = [this](int code) {
        if (controller_) controller_->setRecordingError(code);
    };
    callbacks.presentRecordError = [this](const std::string& message) {
        if (controller_) controller_->presentRecordError(message);
    };
    // A copy taken now, so setOpenFilesHandler() has to be called before vend() for its handler to
    // be served.
    callbacks.openFiles = openFiles_;
    client_ = std::make_unique<RemoteRecorderClient>(std::move(callbacks));
    std::string error;
    if (!client_->vend(error)) return fail(error);
    BusConnection& bus = BusConnection::session();
    recorderName_ =
        std::make_unique<NameOwnerWatcher>(bus, std::string(recorderServiceName),
                                           [this](const std::string& oldOwner, const std::string& newOwner) {
                                               // Only a loss counts: an owner before and none
                                               // after. The name's first appearance and a direct
                                               // handover from one owner to another are not
                                               // reported.
                                               if (!oldOwner.empty() && newOwner.empty() && controller_)
                                                   controller_->recorderNameLost();
                                           });
    notifications_ = std::make_unique<DistributedNotificationCenter>(bus);
    notifications_->addObserver(std::string(openLastRecordingNotification),
                                [this](const DistributedNotification&) {
                                    if (controller_) controller_->openLastRecording();
                                });
    notifications_->addObserver(std::string(remoteRecorderDidPauseNotification),
                                [this](const DistributedNotification&) {
                                    if (controller_) controller_->remoteRecorderPausedRecording();
                                });
    notifications_->addObserver(std::string(remoteRecorderDidResumeNotification),
                                [this](const DistributedNotification&) {
                                    if (controller_) controller_->remoteRecorderResumedRecording();
                                });
    return {};
}

void BusRecorderLink::postDidLaunch() {
    if (notifications_) notifications_->post(didLaunchNotification);
}

bool BusRecorderLink::recorderIsRunning() {
    // Asks the bus, so this is also true for a recorder left from an earlier run, unlike
    // launchedRecorderIsAlive(), which knows only our own child.
    return BusConnection::session().hasOwner(recorderServiceName);
}

Status BusRecorderLink::launchRecorder() {
    if (!client_) return fail("The application is not on the session bus.");
    std::string error;
    if (!client_->launchRecorder(recorderExecutable_, error)) return fail(error);
    // Replaces the watcher of an earlier launch, so launchedRecorderIsAlive() and
    // killLaunchedRecorder() refer to the latest recorder.
    recorderProcess_ = std::make_unique<ProcessEndWatcher>(client_->recorderProcessId(), [this] {
        if (controller_) controller_->recorderProcessEnded();
    });
    return {};
}

bool BusRecorderLink::launchedRecorderIsAlive() {
    return recorderProcess_ && !recorderProcess_->hasEnded();
}

void BusRecorderLink::prepareMovie(const PropertyList& settings, Answered answered) {
    client_->prepareMovieWithInfoDictionaryThen(settings, errorOnly(std::move(answered)));
}

void BusRecorderLink::startAudioRouting(Answered answered) {
    client_->startAudioRoutingThen(errorOnly(std::move(answered)));
}

void BusRecorderLink::startRecording(Answered answered) {
    client_->startRecordingThen(errorOnly(std::move(answered)));
}

bool BusRecorderLink::stopRecord() {
    return client_ && client_->stopRecord();
}

bool BusRecorderLink::pauseResumeRecord() {
    return client_ && client_->pauseResumeRecord();
}

void BusRecorderLink::quitWithoutRecording() {
    if (client_) client_->quitWithoutRecordingThen({});
}

void BusRecorderLink::postTerminate() {
    if (client_) client_->postTerminate();
}

void BusRecorderLink::askStaleRecorderToStop() {
    // The result is ignored because this is only a request; killStaleRecorder() is the forceful
    // way.
    if (client_) client_->stopRecord();
}

// Goes from the bus name to its owner, then to the owner's process id, and checks that process
// before killing it. True when nobody holds the name or the kill reports success; false when the
// process cannot be identified or is not ours.
bool BusRecorderLink::killStaleRecorder() {
    BusConnection& bus = BusConnection::session();
    const std::string owner = bus.nameOwner(recorderServiceName);
    if (owner.empty()) return true;
    const std::optional<std::uint32_t> pid = bus.unixProcessIdOf(owner);
    if (!pid) return false;
    // Only our own recorder program, run by this user, is ever killed.
    std::error_code ec;
    // Links and dots are resolved so that the two paths can be compared as text. With `ec` a
    // failure does not throw but gives an empty path, which matches no running program.
    const auto ours = std::filesystem::weakly_canonical(recorderExecutable_, ec).string();
    const std::optional<std::string> running = processes::executablePath(*pid);
    // An executable path that cannot be read counts as foreign, just like another user's process.
    if (processes::userOf(*pid) != processes::currentUser() || !running || *running != ours) {
        logMessage("The program holding the recorder's name is not our recorder; it is left running (pid " +
                   std::to_string(*pid) + ").");
        return false;
    }
    return processes::kill(*pid);
}

// Having nothing to kill is success, whether no recorder was launched or the last one has already
// ended.
bool BusRecorderLink::killLaunchedRecorder() {
    // Our own child until it is collected, so its number cannot have passed to another process.
    if (!launchedRecorderIsAlive()) return true;
    return processes::kill(recorderProcess_->pid());
}

} // namespace vtl
