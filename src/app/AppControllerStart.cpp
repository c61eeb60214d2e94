/*
 * Takes a start command from the idle state through its checks to a running countdown and a
 * recorder launch. Each start method sets state_ and the capture details first, then calls
 * startRecord, whose later steps read them. A full-screen start may instead wait for a resolution
 * change and resume from there. With stealth recording and open documents, startRecord leaves
 * early and is called again once the documents have closed. A refused or cancelled start returns
 * through setIdle, which makes the next start possible.
 */
#include "app/AppController.h"
#include "app/AppDefaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace vtl {

// Falls back to the first screen for an index that is negative or no longer attached. The result
// is 0 even with no screens at all, so it must still be checked before it indexes the list.
int AppController::clampedScreenIndex(int index) {
    const std::size_t screens = s_.shell->screenFrames().size();
    return index < 0 || static_cast<std::size_t>(index) >= screens ? 0 : index;
}

void AppController::fullScreenAction(RecordSource) {
    // Until the record window offers its screen chooser, the last recorded screen is recorded.
    if (state_ != VistrelState::Idle) return;
    startRecordFullscreen(static_cast<int>(s_.defaults->integerForKey(app_defaults::videoSourceKey)));
}

void AppController::startRecordFullscreen(int screenIndex) {
    if (state_ != VistrelState::Idle) return;
    showRecordAreaWhileRecording_ = false;
    if (s_.defaults->boolForKey(app_defaults::resolutionChangeTriggersRecord)) {
        screenIndexForLater_ = screenIndex;
        state_ = VistrelState::WaitingForResolutionChange;
        // Without the panel nothing would say why every start command now does nothing.
        s_.shell->showWaitingForScreenResolutionPanel();
        return;
    }
    state_ = VistrelState::FullScreen;
    startRecord(screenIndex);
}

void AppController::startRecordFixedArea(const Rect& rect, int screenIndex, bool showRecordArea) {
    // Unlike the other starts, this one also accepts a state that is already FixedArea.
    if (state_ != VistrelState::Idle && state_ != VistrelState::FixedArea) return;
    state_ = VistrelState::FixedArea;
    captureRect_ = rect;
    showRecordAreaWhileRecording_ = showRecordArea;
    startRecord(screenIndex);
}

void AppController::startRecordSingleWindow(std::uint32_t windowID, const Rect& rect, std::int64_t,
                                            int screenIndex) {
    if (state_ != VistrelState::Idle) return;
    const std::vector<Rect> screens = s_.shell->screenFrames();
    // A bad index is refused here, not clamped: the conversion below needs the height of the
    // window's own screen.
    if (screenIndex < 0 || static_cast<std::size_t>(screenIndex) >= screens.size()) return;
    state_ = VistrelState::SingleWindow;
    recordedWindowNumber_ = windowID;
    // The settings take the rectangle from the screen's top left, as for a fixed area.
    const double screenHeight = screens[static_cast<std::size_t>(screenIndex)].height();
    // A window 300 high at y 200 on a screen 1080 high gets y 1080 - 200 - 300 = 580.
    // recordingSettings applies the same formula again and comes back to 200.
    captureRect_ =
        Rect(rect.origin.x, screenHeight - rect.origin.y - rect.height(), rect.width(), rect.height());
    showRecordAreaWhileRecording_ = false;
    startRecord(screenIndex);
}

void AppController::screenResolutionChanged() {
    // Before the recorder has announced itself a change is ignored, as its settings are only built
    // at that point, from the screens as they are then.
    if (state_ == VistrelState::FullScreen && recorderConnected_) {
        // The recorded screen no longer is what the recording started with.
        stopAction();
        if (!s_.defaults->boolForKey(app_defaults::resolutionChangeTriggersRecord))
            s_.shell->showAlert(localized("_ScreenChange_Title"), localized("_ScreenChange_Msg"));
        return;
    }
    if (state_ == VistrelState::WaitingForResolutionChange) startWaitingRecording();
}

void AppController::cancelWaitingForResolutionChange() {
    if (state_ != VistrelState::WaitingForResolutionChange) return;
    s_.shell->closeWaitingForScreenResolutionPanel();
    setIdle(false);
}

void AppController::initButtonClicked() {
    if (state_ == VistrelState::WaitingForResolutionChange) startWaitingRecording();
}

// Sets the state directly, because startRecordFullscreen would see the trigger option still on and
// begin to wait again.
void AppController::startWaitingRecording() {
    s_.shell->closeWaitingForScreenResolutionPanel();
    state_ = VistrelState::FullScreen;
    startRecord(screenIndexForLater_);
}

// May run twice for one start, so nothing is reset until the documents are out of the way. The
// flags and sentSettings_ must be cleared before the countdown and the launch, which would
// otherwise act on values of the previous recording.
void AppController::startRecord(std::optional<int> screenIndex) {
    // An unreadable disk refuses as a full one does: the recording could not be kept.
    Result<std::uint64_t> free = s_.shell->freeDiskSpaceBytes(storePath().string());
    if (!free || free.value() < minimumFreeBytes) {
        std::string message = localized("Record_Error_DiskSpace_Message_BeforeRecord");
        if (!free) message += "\n" + free.error();
        s_.shell->showAlert(localized("Record_Error_DiskSpace_Title"), message);
        setIdle(false);
        return;
    }
    if (!hideMainWindowAndDocuments(screenIndex)) return;
    prepared_ = startWhenPrepared_ = startSent_ = audioRoutingStarted_ = paused_ = false;
    sentSettings_.reset();
    initRecordWithDisplayIndex(screenIndex);
    const int index = screenIndex.value_or(lastSelectedScreenIndex_);
    // Kept as given, without clamping. The screen is checked again when the recorder announces
    // itself, as it may be gone by then.
    lastSelectedScreenIndex_ = index;
    if (Status stored = s_.defaults->set(app_defaults::videoSourceKey, std::int64_t{index}); !stored)
        logMessage(stored.error());
    updateStopHotKey();
    // The countdown runs while the recorder starts, so the user sees it at once.
    showCountdown();
    startRemoteRecord();
}

// Returns false when the start must not go on now. In that case the callback either calls
// startRecord again or returns to idle.
bool AppController::hideMainWindowAndDocuments(std::optional<int> screenIndex) {
    if (state_ == VistrelState::IOSDevice) return true;
    if (s_.documents->hasOpenDocuments()) {
        if (s_.defaults->boolForKey(app_defaults::recordStealth)) {
            const VistrelState wanted = state_;
            s_.documents->closeAll([this, wanted, screenIndex](bool allClosed) {
                // Closing may take a while, and the start may be given up meanwhile. The start
                // resumes only if the state is still the one it began with, and a state that has
                // since changed is left alone.
                if (!allClosed || state_ != wanted) {
                    if (state_ == wanted) setIdle(false);
                    return;
                }
                startRecord(screenIndex);
            });
            return false;
        }
        s_.documents->miniaturizeAll();
    }
    s_.shell->hideRecordWindow();
    return true;
}

// Clears the names of the last recording and decides on a countdown. An empty countdownSeconds_
// means none, and the recording then starts as soon as the recorder is prepared.
void AppController::initRecordWithDisplayIndex(std::optional<int> screenIndex) {
    movieName_.clear();
    temporaryMovieName_.clear();
    countdownSeconds_.reset();
    const UserDefaults& d = *s_.defaults;
    const bool stealthWithoutStatusItem = d.boolForKey(app_defaults::recordStealth) &&
                                          state_ != VistrelState::IOSDevice &&
                                          !d.boolForKey(app_defaults::showStatusItemKey);
    if (d.boolForKey(app_defaults::enableRecordDelay)) {
        const std::int64_t seconds = d.integerForKey(app_defaults::recordDelaySeconds);
        // 0 counts from 5, as the countdown does; nonsense is clamped to a usable countdown.
        countdownSeconds_ = seconds <= 0 ? 5u : static_cast<unsigned>(std::min<std::int64_t>(seconds, 3600));
    } else if (stealthWithoutStatusItem) {
        // Nothing else would tell the user the recording is about to start.
        countdownSeconds_ = 5;
    }
    if (countdownSeconds_)
        screenIndexForCountdown_ = clampedScreenIndex(screenIndex.value_or(lastSelectedScreenIndex_));
}

// Ends a start or a recording and makes the app ready for the next one. Callers that may have a
// quit pending call finishDeferredQuit afterwards, which does nothing while a recording state is
// set.
void AppController::setIdle(bool keepRecordWindowHidden) {
    if (!keepRecordWindowHidden) {
        s_.shell->activateApplication();
        s_.shell->showRecordWindow();
    }
    s_.shell->enableStartHotKeys(true);
    // Must come before updateStopHotKey, which holds the stop key for as long as the state counts
    // as recording.
    state_ = VistrelState::Idle;
    paused_ = false;
    updateStopHotKey();
}

} // namespace vtl
