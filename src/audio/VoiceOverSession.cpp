/*
 * Runs a voice-over from choosing an input through recording to inserting or discarding the take,
 * as a state machine that tells its delegate of each change. Button presses, cancelling, device
 * changes and the take's own reports act according to the present state. A normal take passes
 * through Starting, Recording, StoppingAfterStop and Recorded; a cancel while recording goes by
 * StoppingAfterCancel and closes once the file is finished. All takes share one path, so the file
 * is deleted before a new take, on discard, and on destruction unless an insert has claimed it.
 */
#include "audio/VoiceOverSession.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"

#include <filesystem>
#include <system_error>

namespace vtl {

// devices_ and countdown_ read setup_, not the moved-from parameter. This relies on setup_ being
// declared, and so initialised, before them.
VoiceOverSession::VoiceOverSession(VoiceOverSessionSetup setup, AudioHardware& hardware,
                                   VoiceOverSessionDelegate& delegate)
    : setup_(std::move(setup))
    , delegate_(delegate)
    , devices_(hardware, setup_.rememberedDevice)
    , countdown_(setup_.chapterMarks, setup_.insertTimeSeconds) {
    if (!setup_.clockSeconds) setup_.clockSeconds = [] { return monotonicSeconds(); };
    resetDisplay();
}

VoiceOverSession::~VoiceOverSession() {
    shutdown();
    if (!keepTakeFile_) deleteTakeFile();
}

double VoiceOverSession::now() const {
    return setup_.clockSeconds();
}

void VoiceOverSession::setState(VoiceOverState state) {
    if (state == state_) return;
    const VoiceOverState previous = state_;
    // Stored before the delegate is told, so buttonEnabled() and cancelEnabled() already answer
    // for the new state inside that call.
    state_ = state;
    delegate_.voiceOverStateChanged(previous, state);
}

bool VoiceOverSession::buttonEnabled() const {
    switch (state_) {
    case VoiceOverState::ChoosingInput:
        return devices_.chosen().has_value();
    case VoiceOverState::Recording:
    case VoiceOverState::Recorded:
        return true;
    default:
        return false;
    }
}

bool VoiceOverSession::cancelEnabled() const {
    switch (state_) {
    // These are the states in which cancel() returns without doing anything.
    case VoiceOverState::Starting:
    case VoiceOverState::StoppingAfterCancel:
    case VoiceOverState::StoppingAfterStop:
        return false;
    default:
        return !closed_;
    }
}

void VoiceOverSession::resetDisplay() {
    countdown_ = VoiceOverChapterCountdown(setup_.chapterMarks, setup_.insertTimeSeconds);
    display_ = {};
    display_.compositionTimeSeconds = setup_.insertTimeSeconds;
    // Inserting at 10 s with the end at 60 s gives -50; the value rises towards 0 as the take goes
    // on and turns positive past the end.
    display_.timeToEndSeconds = setup_.insertTimeSeconds - setup_.maxTimeSeconds;
    if (const VoiceOverChapterMark* mark = countdown_.nextMark()) {
        display_.nextMarkName = mark->name;
        display_.nextMarkCountdownSeconds = countdown_.countdownSeconds(display_.compositionTimeSeconds);
    }
}

void VoiceOverSession::recordStopOK() {
    if (closed_) return;
    delegate_.voiceOverTimeJumped();
    switch (state_) {
    case VoiceOverState::ChoosingInput:
        startTake();
        break;
    case VoiceOverState::Recording:
        setState(VoiceOverState::StoppingAfterStop);
        stopTake();
        break;
    case VoiceOverState::Recorded:
        delegate_.voiceOverStopReview();
        insertTake();
        break;
    default:
        break;
    }
}

void VoiceOverSession::startTake() {
    const std::optional<CompositionAudioRecordDevice>& device = devices_.chosen();
    if (!device || !setup_.takeFactory) return;
    delegate_.voiceOverStopReview();
    inputStopped_ = false;
    // Kept as a copy, so devicesChanged() can look for the input in use whatever is chosen by
    // then.
    recordingDevice_ = *device;
    // Set before the take starts, because takeStartedProducingData() ignores a first sound that
    // arrives in a different state.
    setState(VoiceOverState::Starting);
    delegate_.voiceOverRememberDevice(devices_.rememberedForm());
    // A take that was discarded left nothing behind; a stray file of the same name would only
    // confuse the writer.
    deleteTakeFile();
    take_ = setup_.takeFactory(*device, setup_.takePath, *this);
    if (!take_) {
        fail("The input could not be prepared.");
        return;
    }
    if (Status started = take_->start(); !started) {
        // Dropped before fail(), which would otherwise call abort() on a take that never started.
        take_.reset();
        fail(started.error());
    }
}

void VoiceOverSession::stopTake() {
    if (take_) take_->stop();
}

void VoiceOverSession::takeStartedProducingData(double startSeconds) {
    if (state_ != VoiceOverState::Starting) return;
    recordStartSeconds_ = startSeconds;
    setState(VoiceOverState::Recording);
    // Shows the first times at once instead of at the timer's next tick. The state must be
    // Recording by now, or advanceTime() would return.
    advanceTime();
}

void VoiceOverSession::advanceTime() {
    if (state_ != VoiceOverState::Recording) return;
    // Kept from going below zero should the clock read earlier than the start. With a start at 100
    // s, now at 102.5 s, an insert time of 10 s and the end at 60 s, elapsed is 2.5, the
    // composition time 12.5 and the time to the end -47.5.
    const double elapsed = std::max(0.0, now() - recordStartSeconds_);
    display_.elapsedSeconds = elapsed;
    display_.compositionTimeSeconds = setup_.insertTimeSeconds + elapsed;
    display_.timeToEndSeconds = display_.compositionTimeSeconds - setup_.maxTimeSeconds;
    countdown_.advance(display_.compositionTimeSeconds);
    if (const VoiceOverChapterMark* mark = countdown_.nextMark()) {
        display_.nextMarkName = mark->name;
        display_.nextMarkCountdownSeconds = countdown_.countdownSeconds(display_.compositionTimeSeconds);
    } else {
        display_.nextMarkName.reset();
        display_.nextMarkCountdownSeconds.reset();
    }
    delegate_.voiceOverDisplayChanged(display_);
}

void VoiceOverSession::takeFinished(Status outcome) {
    // A device take may be destroyed during its own report: the main-queue task that calls here
    // holds nothing of the take but the shared flag.
    take_.reset();
    if (!outcome) {
        fail(outcome.error());
        return;
    }
    switch (state_) {
    case VoiceOverState::StoppingAfterStop:
        setState(VoiceOverState::Recorded);
        // devicesChanged() leads to this state too; the flag tells a lost input from a stop by the
        // user.
        if (inputStopped_) delegate_.voiceOverInputStopped();
        delegate_.voiceOverReviewTake(setup_.takePath);
        break;
    case VoiceOverState::StoppingAfterCancel:
        setState(VoiceOverState::CancelledAfterStopping);
        // cancel() now reaches its default branch and closes. The state had to change first, since
        // in StoppingAfterCancel cancel() returns at once.
        cancel();
        break;
    default:
        fail("The recording ended unexpectedly.");
        break;
    }
}

// Aborts a take that is still there before the delegate hears of the failure, so no report from it
// can follow. The session then rests in Failed, where the button is disabled and cancel() closes
// the sheet.
void VoiceOverSession::fail(const std::string& message) {
    if (take_) {
        take_->abort();
        take_.reset();
    }
    logMessage("Voice-over: " + message);
    setState(VoiceOverState::Failed);
    delegate_.voiceOverFailed(message);
}

void VoiceOverSession::cancel() {
    switch (state_) {
    case VoiceOverState::Starting:
    case VoiceOverState::StoppingAfterCancel:
    // The file is being finished; it is kept for review once done, so nothing is cut off.
    case VoiceOverState::StoppingAfterStop:
        return;
    case VoiceOverState::Recording:
        // Set before the take is stopped, because takeFinished() picks its branch by the state:
        // here it closes instead of offering a review.
        setState(VoiceOverState::StoppingAfterCancel);
        stopTake();
        return;
    default:
        close();
        return;
    }
}

void VoiceOverSession::close() {
    if (closed_) return;
    // Set before the delegate calls, so that a cancel() made from inside them does not close a
    // second time.
    closed_ = true;
    delegate_.voiceOverStopReview();
    delegate_.voiceOverClose();
}

void VoiceOverSession::insertTake() {
    // The sheet ends before the insert, yet setup_ and delegate_ are read afterwards, so the
    // session must stay alive until this method returns.
    close();
    const int made = delegate_.voiceOverInsert(setup_.takePath, setup_.insertTimeSeconds);
    // The document refers to the file from now on; with nothing made the user keeps the take.
    keepTakeFile_ = true;
    if (made == 0) delegate_.voiceOverInsertMadeNothing(setup_.takePath);
}

void VoiceOverSession::discardAndRedo() {
    if (state_ != VoiceOverState::Recorded || closed_) return;
    setState(VoiceOverState::ChoosingInput);
    delegate_.voiceOverStopReview();
    deleteTakeFile();
    inputStopped_ = false;
    // Back to the insert time before the delegate is told of the jump, since the viewer goes to
    // the display's time.
    resetDisplay();
    delegate_.voiceOverTimeJumped();
    delegate_.voiceOverDisplayChanged(display_);
}

void VoiceOverSession::devicesChanged() {
    if (!devices_.devicesChanged()) return;
    // recordingDevice_ stays set after a take has ended; the switch below lets a vanished input
    // matter just while a take is starting or recording.
    if (!recordingDevice_ || devices_.isListed(*recordingDevice_)) return;
    switch (state_) {
    case VoiceOverState::Recording:
        // Finish what was recorded rather than lose the narration.
        inputStopped_ = true;
        setState(VoiceOverState::StoppingAfterStop);
        stopTake();
        break;
    case VoiceOverState::Starting:
        // Nothing was recorded yet: back to choosing an input.
        if (take_) take_->abort();
        take_.reset();
        deleteTakeFile();
        setState(VoiceOverState::ChoosingInput);
        delegate_.voiceOverInputStopped();
        break;
    default:
        break;
    }
}

// Leaves the state as it is and tells the delegate nothing. The destructor calls it again, which
// does no harm once the take is gone.
void VoiceOverSession::shutdown() {
    if (take_) {
        take_->abort();
        take_.reset();
    }
}

void VoiceOverSession::deleteTakeFile() {
    if (setup_.takePath.empty()) return;
    std::error_code error;
    // A failure lands in `error` instead of being thrown, which matters because the destructor
    // comes through here. A file that does not exist is no error.
    std::filesystem::remove(setup_.takePath, error);
}

} // namespace vtl
