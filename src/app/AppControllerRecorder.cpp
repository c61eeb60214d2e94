#include "app/AppController.h"
#include "app/AppDefaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

void AppController::startRemoteRecord() {
    if (dismissedRecorderRunning_ && !s_.recorder->launchedRecorderIsAlive()) dismissedRecorderEnded();
    // One recorder at a time: the one of a start given up is waited for like a stale one.
    if (dismissedRecorderRunning_ || s_.recorder->recorderIsRunning()) {
        stopRemoteRecorder();
        return;
    }
    remoteRecorderStopCount_ = 0;
    recorderLaunched_ = recorderConnected_ = recorderNameGone_ = recorderProcessGone_ = false;
    finishing_ = connectionLost_ = false;
    if (Status launched = s_.recorder->launchRecorder(); !launched) {
        abandonRecording(localized("Record_Error_RecorderLaunch_Title"), launched.error());
        return;
    }
    recorderLaunched_ = true;
    ++recorderLaunchCount_;
}

void AppController::stopRemoteRecorder() {
    const unsigned n = ++remoteRecorderStopCount_;
    s_.recorder->askStaleRecorderToStop();
    s_.recorder->postTerminate();
    if (n > politeStopTries) {
        s_.recorder->killStaleRecorder();
        // It may not have reached the bus at all.
        if (dismissedRecorderRunning_) s_.recorder->killLaunchedRecorder();
    }
    if (n >= giveUpTry) {
        logMessage("A rogue recorder process could not be terminated the nice way or killed the not so very "
                   "nice way. Giving up.");
        abandonRecording(localized("Record_Error_StaleRecorder_Title"),
                         localized("Record_Error_StaleRecorder_Message"));
        return;
    }
    cancelTimer(retryTimer_);
    retryTimer_ = s_.timers->after(1.0, [this] {
        retryTimer_.reset();
        // The user may have given up meanwhile.
        if (isRecordingState()) startRemoteRecord();
    });
}

void AppController::abandonRecording(const std::string& title, const std::string& message) {
    if (countdown_) {
        countdown_->hide();
        countdown_.reset();
    }
    s_.shell->showAlert(title, message);
    setIdle(false);
    finishDeferredQuit();
}

void AppController::remoteRecorderAvailable() {
    // Only the recorder we launched last announces itself here, and none is launched while a
    // dismissed one runs: this is the dismissed one, late.
    if (dismissedRecorderRunning_) {
        logMessage("The recorder of a start given up announced itself; it is sent away.");
        s_.recorder->quitWithoutRecording();
        return;
    }
    if (recorderConnected_)
        logMessage("remote recorder became available while a reference to another one was still around.");
    if (!isRecordingState() || !recorderLaunched_ || recorderConnected_) {
        logMessage("VistrelRecorder became available without having been started by Vistrel. Ignoring.");
        s_.recorder->quitWithoutRecording();
        return;
    }
    recorderConnected_ = true;
    nameRecordingPackage();
    const int screenIndex = clampedScreenIndex(lastSelectedScreenIndex_);
    sentSettings_ = recordingSettings(screenIndex);
    quitOKEvenThoughRecording_ = sentSettings_->restartGUIApp;
    s_.recorder->prepareMovie(
        sentSettings_->toDictionary(), [this, launch = recorderLaunchCount_](const std::string& error) {
            if (launch != recorderLaunchCount_ || !recorderConnected_ || connectionLost_) return;
            if (!error.empty()) {
                pathToRemoveWhenRecorderGone_ = sentSettings_ ? sentSettings_->recordPath() : std::string();
                s_.recorder->quitWithoutRecording();
                dismissRecorder();
                abandonRecording(localized("Record_Error_Prepare_Title"), error);
                return;
            }
            prepared_ = true;
            if (startWhenPrepared_ && isRecordingState()) sendStartRecording();
        });
    // The countdown has been running since the start; without one the recording starts now.
    if (!countdownSeconds_) delayAnimationFinished(true);
}

void AppController::showCountdown() {
    if (!countdownSeconds_) return;
    const std::vector<Rect> screens = s_.shell->screenFrames();
    const Rect frame = static_cast<std::size_t>(screenIndexForCountdown_) < screens.size()
                           ? screens[static_cast<std::size_t>(screenIndexForCountdown_)]
                           : Rect{};
    countdown_ =
        s_.makeCountdown(frame, screenIndexForCountdown_, *countdownSeconds_, s_.shell->stopHotKeyText());
    if (!countdown_) return;
    countdown_->setTarget([this](bool record) { delayAnimationFinished(record); },
                          [this] {
                              // A recorder not up yet gets the sound routed just before the start.
                              if (recorderConnected_) startAudioRoutingOnce();
                          });
    countdown_->showAndRun();
}

void AppController::startAudioRoutingOnce() {
    if (audioRoutingStarted_) return;
    audioRoutingStarted_ = true;
    s_.recorder->startAudioRouting([](const std::string& error) {
        if (!error.empty()) logMessage("The recorder did not route the sound: " + error);
    });
}

void AppController::delayAnimationFinished(bool record) {
    const bool countdownShown = countdown_ != nullptr;
    if (countdown_) {
        countdown_->hide();
        // The countdown is reporting from its own call: it goes once that has returned.
        std::shared_ptr<CountdownPresenter> finished(std::move(countdown_));
        s_.timers->after(0, [finished] {});
    }
    cancelTimer(countdownGoneTimer_);
    if (!isRecordingState()) return;
    if (record && countdownShown) {
        // Hidden windows leave the screen only once the window system has drawn without them:
        // started at once, the first frames could still show the countdown.
        countdownGoneTimer_ = s_.timers->after(0.1, [this] {
            countdownGoneTimer_.reset();
            delayAnimationFinished(true);
        });
        return;
    }
    if (!record) {
        // Exactly the package the recorder was told to write, once it has gone.
        if (sentSettings_) pathToRemoveWhenRecorderGone_ = sentSettings_->recordPath();
        movieName_.clear();
        temporaryMovieName_.clear();
        startWhenPrepared_ = false;
        cancelTimer(retryTimer_);
        if (recorderLaunched_) s_.recorder->postTerminate();
        // A recorder takes its name and announces itself before it listens for notifications: one
        // that announced itself is also asked directly, which it answers once it has its name.
        if (recorderConnected_) s_.recorder->quitWithoutRecording();
        dismissRecorder();
        setIdle(false);
        finishDeferredQuit();
        return;
    }
    // A countdown that ends before the recorder has its settings starts it once it has them.
    if (!recorderConnected_ || !prepared_) {
        startWhenPrepared_ = true;
        return;
    }
    sendStartRecording();
}

void AppController::sendStartRecording() {
    startWhenPrepared_ = false;
    startSent_ = true;
    if (state_ != VistrelState::IOSDevice) {
        // A composition brought back during the countdown (or opened then) is put away again:
        // hidden with the rest, the window manager would forget it and nothing would bring it back.
        if (s_.documents->hasOpenDocuments()) s_.documents->miniaturizeAll();
        s_.shell->hideApplication();
    }
    // A countdown of one second, or none, never asked for the sound: it must be routed first.
    startAudioRoutingOnce();
    const bool stealth = quitOKEvenThoughRecording_;
    // Released before the recorder is told: its grab at the start would fail while we hold the key.
    recorderHasStopKey_ = true;
    updateStopHotKey();
    s_.recorder->startRecording([this, stealth, launch = recorderLaunchCount_](const std::string& error) {
        if (launch != recorderLaunchCount_) return;
        if (!error.empty()) {
            s_.shell->showAlert(localized("Record_Error_Start_Title"), error);
            stopAction();
            return;
        }
        // Quit only once the recorder has the start: it relaunches us at the end.
        if (stealth && isRecordingState()) terminateNow();
    });
    armHintTimer(maximumDurationSeconds());
}

void AppController::armHintTimer(double maximumSeconds) {
    cancelTimer(hintTimer_);
    const UserDefaults& d = *s_.defaults;
    if (!d.boolForKey(app_defaults::enableRecordDuration) ||
        !d.boolForKey(app_defaults::enableRecordDurationHintSound) || maximumSeconds - 15 <= 0)
        return;
    hintTimer_ = s_.timers->after(maximumSeconds - 15, [this] {
        hintTimer_.reset();
        s_.shell->playRecordWillTerminateSound();
    });
}

void AppController::stopAction() {
    if (countdown_) {
        delayAnimationFinished(false);
        return;
    }
    if (!isRecordingState()) {
        finishDeferredQuit();
        return;
    }
    // Before the start was sent a stop is a cancel: a pending prepare must not start it later.
    if (!startSent_) {
        delayAnimationFinished(false);
        return;
    }
    if (recorderConnected_ && !connectionLost_ && s_.recorder->stopRecord()) return;
    // Nobody to ask: the recorder is told to end, and the recording ends here.
    s_.recorder->postTerminate();
    if (sentSettings_) {
        recordDoneWithInfo(std::nullopt);
    } else {
        cancelTimer(retryTimer_);
        setIdle(false);
        finishDeferredQuit();
    }
}

void AppController::pauseResumeAction() {
    if (isRecordingState() && recorderConnected_ && !countdown_) s_.recorder->pauseResumeRecord();
}

void AppController::remoteRecorderPausedRecording() {
    paused_ = true;
}

void AppController::remoteRecorderResumedRecording() {
    paused_ = false;
}

void AppController::showFinishingRecord() {
    s_.shell->activateApplication();
    finishing_ = true;
}

void AppController::setRecordingError(int code) {
    if (code == 0) return;
    if (code == 1)
        s_.shell->showAlert(localized("Record_Error_DiskSpace_Title"),
                            localized("Record_Error_DiskSpace_Message"));
    else
        s_.shell->showAlert(std::string(), std::string());
}

void AppController::presentRecordError(const std::string& message) {
    stopAction();
    s_.shell->showAlert(localized("Record_Error_Title"), message);
}

void AppController::recorderNameLost() {
    // Only the name of the recorder that announced itself for this recording counts: one not yet
    // announced or dismissed ends through its process, and the late loss of an earlier one's name
    // must not be taken for the new one's.
    if (!recorderConnected_ || recorderNameGone_) return;
    recorderNameGone_ = true;
    if (!finishing_ && isRecordingState() && !connectionLost_) {
        connectionLost_ = true;
        s_.shell->activateApplication();
        s_.shell->showRecordWindow();
        logMessage("The connection to the recorder was lost while recording.");
        if (countdown_) {
            countdown_->hide();
            countdown_.reset();
        }
        // A recorder that lost the bus may still be writing: its package moves once it has ended.
        if (recorderProcessGone_ || !s_.recorder->launchedRecorderIsAlive()) {
            recordDoneWithInfo(std::nullopt);
        } else {
            lostRecorderTimer_ = s_.timers->after(lostRecorderWaitSeconds, [this] {
                lostRecorderTimer_.reset();
                recordDoneWithInfo(std::nullopt);
            });
        }
    }
}

void AppController::recorderProcessEnded() {
    if (dismissedRecorderRunning_) {
        dismissedRecorderEnded();
        // A start that waited for it goes on now.
        if (retryTimer_ && isRecordingState()) {
            cancelTimer(retryTimer_);
            startRemoteRecord();
        }
        return;
    }
    if (recorderProcessGone_ || !recorderLaunched_) return;
    recorderProcessGone_ = true;
    if (lostRecorderTimer_) {
        cancelTimer(lostRecorderTimer_);
        recordDoneWithInfo(std::nullopt);
    }
    if (!recorderConnected_ && isRecordingState()) {
        abandonRecording(localized("Record_Error_RecorderLaunch_Title"),
                         localized("Record_Error_RecorderEnded"));
    }
    // A process that ended no longer owns anything on the bus.
    recorderNameLost();
    recorderEnded();
}

void AppController::dismissRecorder() {
    if (!recorderLaunched_) return;
    if (recorderProcessGone_ || !s_.recorder->launchedRecorderIsAlive()) {
        recorderEnded();
        return;
    }
    dismissedRecorderRunning_ = true;
    forgetRecorder();
}

void AppController::dismissedRecorderEnded() {
    dismissedRecorderRunning_ = false;
    removePackageOfGoneRecorder();
}

void AppController::recorderEnded() {
    removePackageOfGoneRecorder();
    forgetRecorder();
}

void AppController::removePackageOfGoneRecorder() {
    if (pathToRemoveWhenRecorderGone_.empty()) return;
    std::error_code ec;
    fs::remove_all(pathToRemoveWhenRecorderGone_, ec);
    pathToRemoveWhenRecorderGone_.clear();
}

void AppController::forgetRecorder() {
    cancelTimer(hintTimer_);
    recorderLaunched_ = recorderConnected_ = false;
    paused_ = false;
    recorderHasStopKey_ = false;
    updateStopHotKey();
}

void AppController::updateStopHotKey() {
    s_.shell->holdStopHotKey(isRecordingState() && !recorderHasStopKey_);
}

void AppController::finishDeferredQuit() {
    if (!deferredTermination_ || isRecordingState()) return;
    s_.timers->after(0.5, [this] { terminateNow(); });
}

} // namespace vtl
