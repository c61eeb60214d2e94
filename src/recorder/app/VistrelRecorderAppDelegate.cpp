/*
 * Runs the recorder as a bus service: remote calls enter through a table of handlers and drive one
 * RecordingCoordinator, whose callbacks go out through a proxy to the main application.
 * awakeFromNib has to run before applicationDidFinishLaunching, because it creates the owner
 * watcher that sender checks depend on. The ways of ending the program meet in scheduleQuit, which
 * queues the actual quit once. Replies, timers and queued tasks hold a weak_ptr to lifetime_ and
 * do nothing once it has expired.
 */
#include "recorder/app/VistrelRecorderAppDelegate.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/Log.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/ipc/NameOwnerWatcher.h"
#include "platform/ipc/RemoteObjectProxy.h"
#include "platform/ipc/RemoteObjectServer.h"
#include "platform/ipc/VistrelBusNames.h"
#include "recorder/format/PackageSideFiles.h"

#include <filesystem>

namespace vtl {

namespace {

// A missing value and a failed encoding both become an empty byte array, so the call that carries
// the result still goes out; only the failure is logged.
IpcBytes bytesOf(const std::optional<PropertyList>& value) {
    if (!value) return {};
    Result<PlistBytes> encoded = value->toBytes(PropertyListFormat::Binary);
    if (!encoded) {
        logMessage("The done info cannot be written as a property list: " + encoded.error());
        return {};
    }
    return encoded.value();
}

IpcReply noValue() {
    return {};
}

} // namespace

// bus_ is taken from services_ because the parameter has already been moved from. This relies on
// services_ being declared before bus_ in the class.
VistrelRecorderAppDelegate::VistrelRecorderAppDelegate(Services services)
    : services_(std::move(services))
    , bus_(services_.bus ? services_.bus : &BusConnection::session()) {}

// The coordinator is reset by hand because members are destroyed in reverse order of declaration:
// guiApp_ and the hot key controller would otherwise be gone before it. unique_ptr::reset clears
// the pointer before deleting, so a callback during the wind-down finds coordinator_ null, which
// the methods here check for.
VistrelRecorderAppDelegate::~VistrelRecorderAppDelegate() {
    if (cancelRelaunchWait_) cancelRelaunchWait_();
    // The coordinator calls back into this object while it winds down.
    coordinator_.reset();
    hotKeysController_.reset();
}

// Builds things in the order in which a client may use them: the owner watcher that judges
// callers, the server, the well-known name, and last the announcement.
Status VistrelRecorderAppDelegate::awakeFromNib() {
    // std::get throws when the argument holds another type, so this is used only by methods whose
    // argument signature is "b".
    auto argumentBool = [](const IpcArguments& a) { return std::get<bool>(a.at(0)); };
    // The two strings after each name are the argument and result signatures: "ay" is a byte
    // array, "b" a boolean, and empty means none. A handler reads a.at(0) only where its signature
    // promises an argument.
    std::vector<IpcMethod> methods = {
        {"prepareMovieWithInfoDictionary", "ay", "", false,
         [this](const IpcArguments& a) {
             const auto& bytes = std::get<IpcBytes>(a.at(0));
             Result<PropertyList> settings = PropertyList::fromBytes(std::span<const std::uint8_t>(bytes));
             IpcReply reply;
             if (!settings) {
                 reply.error = "The recording settings cannot be read: " + settings.error();
                 logMessage(reply.error);
                 return reply;
             }
             // A refused preparation travels back as the reply's error text; on success the reply
             // stays empty.
             if (Status prepared = prepareMovieWithInfoDictionary(settings.value()); !prepared)
                 reply.error = prepared.error();
             return reply;
         }},
        {"startAudioRouting", "", "", false,
         [this](const IpcArguments&) {
             startAudioRouting();
             return noValue();
         }},
        {"startRecording", "", "", false,
         [this](const IpcArguments&) {
             startRecording();
             return noValue();
         }},
        {"pauseResumeRecord", "", "", true,
         [this](const IpcArguments&) {
             pauseResumeRecord();
             return noValue();
         }},
        {"stopRecord", "", "", true,
         [this](const IpcArguments&) {
             stopRecord();
             return noValue();
         }},
        {"quitWithoutRecording", "", "", false,
         [this](const IpcArguments&) {
             quitWithoutRecording();
             return noValue();
         }},
        {"isPaused", "", "b", false,
         [this](const IpcArguments&) {
             IpcReply reply;
             reply.value = isPaused();
             return reply;
         }},
        {"setPlayIOSAudio", "b", "", false,
         [this, argumentBool](const IpcArguments& a) {
             setPlayIOSAudio(argumentBool(a));
             return noValue();
         }},
        {"setPlayIOSVideo", "b", "", false,
         [this, argumentBool](const IpcArguments& a) {
             setPlayIOSVideo(argumentBool(a));
             return noValue();
         }},
    };
    // Followed from here on, so the main application's calls are judged from their sender alone.
    mainApplication_ =
        std::make_unique<NameOwnerWatcher>(*bus_, std::string(mainApplicationServiceName),
                                           [this](const std::string&, const std::string& newOwner) {
                                               // Changes before the launch has finished are
                                               // ignored, since applicationDidFinishLaunching
                                               // checks for itself whether the name has an owner.
                                               if (launched_) mainApplicationOwnerChanged(newOwner);
                                           });
    // The server's caller check keeps this raw pointer. It stays valid because server_ is declared
    // after mainApplication_ and is therefore destroyed before it.
    NameOwnerWatcher* mainApplication = mainApplication_.get();
    std::string error;
    server_ = RemoteObjectServer::create(
        *bus_, std::string(remoteRecorderInterface), std::move(methods),
        [mainApplication, starter = services_.starterProcessId](const std::string& caller,
                                                                IpcCallerDecision decided) {
            // Whoever holds the main application's name is not enough: a name is free to take
            // whenever the program is not running.
            mainApplication->judgeCaller(caller, starter, std::move(decided));
        },
        error);
    if (!server_) return fail(error);
    // Requested once the server exists, so a client that finds the name also finds the methods. If
    // the name is refused, the server is dropped again before the error is returned.
    if (!bus_->requestName(recorderServiceName, error)) {
        server_.reset();
        return fail(error);
    }
    notifications_ = std::make_unique<DistributedNotificationCenter>(*bus_);
    // Posted last: a listener that calls back at once finds the name already taken by this
    // process.
    notifications_->post(remoteRecorderAvailableNotification);
    return {};
}

bool VistrelRecorderAppDelegate::applicationDidFinishLaunching() {
    if (!bus_->hasOwner(mainApplicationServiceName)) {
        logMessage("Vistrel not running. Quitting.");
        scheduleQuit();
        return false;
    }
    // Normally made by awakeFromNib; created here when that step did not get so far.
    if (!notifications_) notifications_ = std::make_unique<DistributedNotificationCenter>(*bus_);
    notifications_->addObserver(
        std::string(remoteRecorderEndNotification), [this](const DistributedNotification& n) {
            fromMainApplication(n.senderBusName, Sender::Starter, [this] { endRecording(); });
        });
    notifications_->addObserver(
        std::string(remoteRecorderTerminateNotification), [this](const DistributedNotification& n) {
            fromMainApplication(n.senderBusName, Sender::Starter, [this] { terminate(); });
        });
    // From now on a change of the main application's owner can end the program.
    launched_ = true;
    return true;
}

bool VistrelRecorderAppDelegate::knowsMainApplication() const {
    return mainApplication_ && mainApplication_->ownerKnown();
}

// The action runs only from the watcher's verdict callback, so callers must not expect it to have
// happened when this returns. Without a watcher the notification is dropped.
void VistrelRecorderAppDelegate::fromMainApplication(const std::string& senderBusName, Sender sender,
                                                     std::function<void()> action) {
    if (!mainApplication_) return;
    std::weak_ptr<int> alive = lifetime_;
    auto judged = [alive, senderBusName, action = std::move(action)](bool allowed, const std::string& why) {
        // The action usually captures a bare `this`, so it must not run after the delegate is
        // gone.
        if (!alive.lock()) return;
        if (allowed)
            action();
        else
            logMessage("A notification from " + senderBusName + " is ignored: " + why + ".");
    };
    if (sender == Sender::Starter)
        mainApplication_->judgeCaller(senderBusName, services_.starterProcessId, std::move(judged));
    else
        mainApplication_->judgeCaller(senderBusName, std::move(judged));
}

// With a proxy, any owner other than the remembered one counts as a loss, even a direct handover:
// if ":1.5" was connected and ":1.9" takes the name, the connection is given up. Without a proxy
// only an empty owner matters.
void VistrelRecorderAppDelegate::mainApplicationOwnerChanged(const std::string& newOwner) {
    if (guiApp_) {
        if (newOwner != guiAppOwner_) guiConnectionLost();
        return;
    }
    // Not connected yet: with the main application gone there is nobody to record for.
    if (newOwner.empty() && !restartGUIApp_ && !quitScheduled_ && !recordingInProgress()) {
        logMessage("Vistrel is gone before a recording started. Quitting.");
        quitWithoutRecording();
    }
}

// `stopping` counts as in progress because the package is not finished yet; `prepared` and `done`
// do not, so quitting is then allowed at once.
bool VistrelRecorderAppDelegate::recordingInProgress() const {
    if (!coordinator_) return false;
    RecordingCoordinator::State state = coordinator_->state();
    return state == RecordingCoordinator::State::started || state == RecordingCoordinator::State::running ||
           state == RecordingCoordinator::State::stopping;
}

// Works once per process: after a success every further call fails. The new coordinator stays in a
// local until it has accepted the settings, so a failed attempt leaves coordinator_ null and the
// main application may try again.
Status VistrelRecorderAppDelegate::prepareMovieWithInfoDictionary(const PropertyList& settings) {
    if (coordinator_) return fail("A recording has already been prepared by this recorder.");
    auto coordinator = std::make_unique<RecordingCoordinator>(*this, services_.coordinatorServices);
    if (Status prepared = coordinator->prepareWithInfoDictionary(settings); !prepared) return prepared;
    coordinator_ = std::move(coordinator);
    const RecordingSettings& read = coordinator_->settings();

    hotKeys_ = read.hotkeys;
    // Only created here; startRecording registers the keys.
    hotKeysController_ = std::make_unique<HotKeysController>(
        hotKeys_, [this] { stopRecord(); }, [this] { pauseResumeRecord(); });
    restartGUIApp_ = read.restartGUIApp;
    // Only the main application installed with the recorder is ever started; a path received
    // with the settings is not run.
    guiAppPath_ = services_.installedMainApplicationPath;
    if (restartGUIApp_ && !read.GUIAppPath.empty() && read.GUIAppPath != guiAppPath_)
        logMessage("The main application to restart is the installed one, not " + read.GUIAppPath + ".");
    // In stealth mode guiApp_ stays null, so the forwarding methods send nothing and the result
    // goes through a file instead (see doneRecordingWithInfo).
    if (!restartGUIApp_) {
        // Remembered so that mainApplicationOwnerChanged can tell this owner from a later one.
        guiAppOwner_ = mainApplication_ ? mainApplication_->owner() : std::string();
        if (guiAppOwner_.empty()) {
            logMessage("Vistrel is not on the bus; the recording's result cannot be delivered.");
        } else {
            // Addressed to the owner's own bus name: a later owner of the well-known name gets nothing.
            guiApp_ = std::make_unique<RemoteObjectProxy>(*bus_, guiAppOwner_, std::string(vistrelInterface));
        }
    }
    moviePath_ = read.path;
    // The recording goes ahead without what cannot be recorded, and the main application hears
    // what that is (one-way, so the prepare call it waits for is answered meanwhile).
    const std::vector<std::string>& unrecorded = coordinator_->unrecordedRequests();
    if (!unrecorded.empty()) {
        // The sentences are joined by single spaces: "A." and "B." become "A. B.".
        std::string message;
        for (const std::string& sentence : unrecorded)
            message += (message.empty() ? "" : " ") + sentence;
        presentRecordError(message);
    }
    return {};
}

void VistrelRecorderAppDelegate::startAudioRouting() {
    if (coordinator_) coordinator_->startAudioRouting();
}

void VistrelRecorderAppDelegate::startRecording() {
    if (!coordinator_) return;
    // Read before the call below, which may change the state. A repeated start finds another state
    // and does not register the keys again.
    const bool wasPrepared = coordinator_->state() == RecordingCoordinator::State::prepared;
    coordinator_->startRecording();
    // Grabbed only at the start: until then the main application holds the stop key, where it
    // cancels. A key another program holds is logged there; the recording goes on without it.
    if (wasPrepared && hotKeysController_)
        logIfFailed(hotKeysController_->registerHotkeys(), "The recording goes on without its stop key");
}

void VistrelRecorderAppDelegate::pauseResumeRecord() {
    if (coordinator_) coordinator_->pauseResumeRecord();
}

// Asks for the opposite of the current pause state, whereas pauseResumeRecord leaves the choice to
// the coordinator.
void VistrelRecorderAppDelegate::pauseRecord() {
    if (coordinator_) coordinator_->promotePaused(!coordinator_->isPaused());
}

void VistrelRecorderAppDelegate::stopRecord() {
    if (coordinator_) coordinator_->stopRecording();
}

void VistrelRecorderAppDelegate::endRecording() {
    stopRecord();
}

bool VistrelRecorderAppDelegate::isPaused() const {
    return coordinator_ && coordinator_->isPaused();
}

void VistrelRecorderAppDelegate::quitWithoutRecording() {
    // Meant for before the start; a recording already under way is finished rather than lost.
    if (recordingInProgress()) {
        terminate();
        return;
    }
    if (coordinator_) {
        coordinator_->stopObservingAndSession();
        // A package that was prepared and never started holds no frame: nothing is left of it.
        coordinator_->discardPreparedRecording();
    }
    scheduleQuit();
}

// During a recording this only requests the stop. The quit follows later, from
// doneRecordingWithInfo, once the result has been delivered or the relaunch has been dealt with.
void VistrelRecorderAppDelegate::terminate() {
    if (recordingInProgress()) {
        // The package is finished and closed first; the program ends with the result.
        stopRecord();
        return;
    }
    scheduleQuit();
}

void VistrelRecorderAppDelegate::setPlayIOSAudio(bool on) {
    if (coordinator_) coordinator_->setPlayIOSAudio(on);
}

void VistrelRecorderAppDelegate::setPlayIOSVideo(bool on) {
    if (coordinator_) coordinator_->setPlayIOSVideo(on);
}

// The proxy is cleared first, so nothing more is sent to the lost owner. If a recording is then
// stopped, doneRecordingWithInfo finds no proxy, deliverResult runs its completion at once, and
// the program quits without waiting for a reply.
void VistrelRecorderAppDelegate::guiConnectionLost() {
    guiApp_.reset();
    guiAppOwner_.clear();
    // In stealth mode the main application is expected to be absent, and a scheduled quit needs no
    // second decision.
    if (restartGUIApp_ || quitScheduled_) return;
    if (coordinator_ && coordinator_->state() == RecordingCoordinator::State::done) {
        scheduleQuit();
    } else if (recordingInProgress()) {
        logMessage(
            "Vistrel died while recording. Recording will be stopped, the movie will be closed and saved.");
        stopRecord();
    } else {
        logMessage("Vistrel is gone before the recording started. Quitting.");
        quitWithoutRecording();
    }
}

bool VistrelRecorderAppDelegate::hasGuiApp() const {
    return guiApp_ != nullptr;
}

void VistrelRecorderAppDelegate::showFinishingRecord() {
    if (guiApp_) guiApp_->send("showFinishingRecord");
}

// Passes error 0, so no setRecordingError call follows, and gives no completion, so this path does
// not end the program.
void VistrelRecorderAppDelegate::recordDoneWithInfo(const std::optional<PropertyList>& doneInfo) {
    deliverResult(doneInfo, 0);
}

void VistrelRecorderAppDelegate::deliverResult(const std::optional<PropertyList>& doneInfo, int error,
                                               std::function<void()> delivered) {
    // The completion still runs, directly from here; otherwise the quit that hangs on it would
    // never be scheduled.
    if (!guiApp_) {
        if (delivered) delivered();
        return;
    }
    // Neither call waits: the recorder keeps answering while the main application takes the
    // result. The error goes once the result was answered, so it always arrives second, and
    // `delivered` runs once the last call is answered or given up on.
    std::weak_ptr<int> alive = lifetime_;
    auto sendError = [this, alive, error, delivered](const IpcReply& reply) {
        if (!alive.lock()) return;
        if (!reply) logMessage("Vistrel did not take the recording's result: " + reply.error);
        // guiApp_ is tested again because guiConnectionLost may have reset it while the reply was
        // awaited. A failed first reply alone does not keep the error from being sent.
        if (error == 0 || !guiApp_) {
            if (delivered) delivered();
            return;
        }
        // Each call gets the full timeout: with the default of 10000 ms, an unresponsive main
        // application can hold up `delivered` for about 20 seconds.
        guiApp_->callThen("setRecordingError", {static_cast<std::int32_t>(error)},
                          services_.doneReplyTimeoutMilliseconds, [alive, delivered](const IpcReply& answer) {
                              // `delivered` may capture the delegate as well, so it is skipped
                              // once the delegate is gone.
                              if (!alive.lock()) return;
                              if (!answer)
                                  logMessage("Vistrel did not take the recording's error: " + answer.error);
                              if (delivered) delivered();
                          });
    };
    guiApp_->callThen("recordDoneWithInfo", {bytesOf(doneInfo)}, services_.doneReplyTimeoutMilliseconds,
                      std::move(sendError));
}

void VistrelRecorderAppDelegate::setSurfaceID(std::uint32_t surfaceID) {
    if (guiApp_) guiApp_->send("setSurfaceID", {surfaceID});
}

void VistrelRecorderAppDelegate::setWaitingForUnpause(bool waiting) {
    if (guiApp_) guiApp_->send("setWaitingForUnpause", {waiting});
}

void VistrelRecorderAppDelegate::presentRecordError(const std::string& message) {
    if (guiApp_) guiApp_->send("presentRecordError", {message});
}

void VistrelRecorderAppDelegate::disableIOSAudioPreviewFromRecorder() {
    if (guiApp_) guiApp_->send("disableIOSAudioPreviewFromRecorder");
}

void VistrelRecorderAppDelegate::disableIOSVideoPreviewFromRecorder() {
    if (guiApp_) guiApp_->send("disableIOSVideoPreviewFromRecorder");
}

// Can be called repeatedly. With the controller gone, a later startRecording registers no keys.
void VistrelRecorderAppDelegate::unregisterHotkeys() {
    if (hotKeysController_) hotKeysController_->unregisterHotkeys();
    hotKeysController_.reset();
    hotKeys_ = {};
}

// Where a finished recording leads to the end of the program, by one of two routes: stealth mode
// writes the result to a file and relaunches the main application, the normal mode sends it over
// the bus and then quits.
void VistrelRecorderAppDelegate::doneRecordingWithInfo(const std::optional<PropertyList>& doneInfo) {
    if (restartGUIApp_) {
        // Written before the relaunch, so the file is in place when the main application starts. A
        // missing result or a failed write does not prevent the relaunch.
        if (doneInfo && coordinator_) {
            Status written = writeStealthRecordingInfo(coordinator_->recordPath(), *doneInfo);
            if (!written) logMessage("The recording's result cannot be left for Vistrel: " + written.error());
        }
        restartGUIApp();
        return;
    }
    // The program ends once the main application has the result.
    deliverResult(doneInfo, coordinator_ ? coordinator_->errorToShow() : 0, [this] { scheduleQuit(); });
}

// The observer and the timeout are both set up before the launch, so an early announcement is not
// missed and the wait has a limit from the beginning.
void VistrelRecorderAppDelegate::restartGUIApp() {
    if (!notifications_) notifications_ = std::make_unique<DistributedNotificationCenter>(*bus_);
    notifications_->addObserver(std::string(didLaunchNotification), [this](const DistributedNotification& n) {
        fromMainApplication(n.senderBusName, Sender::AnyMainApplication, [this] { restartedGUIApp(); });
    });
    std::weak_ptr<int> alive = lifetime_;
    // Shared with cancelRelaunchWait_, which keeps the timer reachable after this method returns.
    std::shared_ptr<DispatchTimer> wait =
        DispatchTimer::scheduleOnce(services_.relaunchWaitSeconds, [this, alive] {
            if (!alive.lock()) return;
            logMessage("Vistrel did not announce its start; the recorder quits.");
            scheduleQuit();
        });
    cancelRelaunchWait_ = [wait] { wait->cancel(); };
    // An empty path, no launch function and a failed launch all end here the same way;
    // scheduleQuit also cancels the timer just armed.
    if (guiAppPath_.empty() || !services_.launchApplication || !services_.launchApplication(guiAppPath_)) {
        logMessage("Vistrel cannot be started again from " +
                   (guiAppPath_.empty() ? std::string("nowhere") : guiAppPath_) + ".");
        scheduleQuit();
    }
}

void VistrelRecorderAppDelegate::restartedGUIApp() {
    if (notifications_) notifications_->post(openLastRecordingNotification);
    // Ends once the bus has passed the notification on, without waiting inside its delivery.
    std::weak_ptr<int> alive = lifetime_;
    bus_->flushThen([this, alive] {
        if (alive.lock()) scheduleQuit();
    });
}

// The first call wins and later ones return at once, so several reasons to quit lead to one
// quitApplication call.
void VistrelRecorderAppDelegate::scheduleQuit() {
    if (quitScheduled_) return;
    // Set before the queued task runs, so guiConnectionLost and mainApplicationOwnerChanged
    // already hold back in between.
    quitScheduled_ = true;
    if (cancelRelaunchWait_) {
        cancelRelaunchWait_();
        // Cleared so that the destructor does not cancel again and the timer reference is
        // released.
        cancelRelaunchWait_ = nullptr;
    }
    std::weak_ptr<int> alive = lifetime_;
    // Queued rather than called directly, so the remote call or callback that led here can return
    // first.
    DispatchQueue::mainQueue()->async([this, alive] {
        if (alive.lock() && services_.quitApplication) services_.quitApplication();
    });
}

} // namespace vtl
