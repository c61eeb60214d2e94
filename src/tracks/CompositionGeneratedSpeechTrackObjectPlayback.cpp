// CompositionGeneratedSpeechTrackObject: the player of the current language's text, started and
// stopped with the composition's playback.

#include "audio/AudioTrackPlayer.h"
#include "audio/PcmFileOpener.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/VistrelLanguage.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/media/MediaAsset.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/GeneratedSpeech.h"
#include "tracks/PlaybackStartInstant.h"

#include <algorithm>

namespace vtl {

namespace {

using Object = CompositionGeneratedSpeechTrackObject;

// Playback that starts this close to the end starts nothing.
constexpr double endMarginSeconds = 0.05;

} // namespace

// The player is stopped before it is destroyed, and the asset is let go last. languageChanged
// calls this before it builds a new player, so two languages never sound together.
void Object::releasePlayer() {
    if (player_) player_->doStopMoviePreview();
    player_.reset();
    assetMovie_.reset();
}

// Swaps the player for one that plays the current language's speech. The old player goes first, so
// when there is no speech, no path, or a file that fails to open, the object is left with no
// player, and the playback methods that check player_ do nothing.
void Object::languageChanged(const Notification*) {
    CompositionObjectsContainer* container = compositionObjectsContainer();
    std::shared_ptr<GeneratedSpeech> speech =
        container ? speechForLanguageScript(container->languageScript()) : nullptr;
    releasePlayer();
    if (!speech || speech->fullPath().empty()) {
        playerShouldPlay_ = false;
        return;
    }
    Result<std::shared_ptr<const MediaAsset>> asset = MediaAsset::open(speech->fullPath());
    // Only a file with exactly one track is accepted as speech; anything else leaves the object
    // without a player.
    if (!asset || (*asset)->trackCount() != 1) return;
    Result<std::unique_ptr<PcmSource>> source = openPcmFile(speech->fullPath());
    if (!source) {
        logMessage("The speech file cannot be played: " + source.error());
        return;
    }
    assetMovie_ = *asset;
    player_ = std::make_unique<AudioTrackPlayer>(std::move(*source), true);
    player_->setDelegate(this);
    player_->setTrackInternalEndTime(speech->synthesizedDuration());
    player_->setTrackInternalStartTime(0);
}

bool Object::trackEnabled() const {
    const auto& track = containerTrack();
    return !track || !track->isDisabled();
}

bool Object::hasScheduledPlay() const {
    return scheduleTimer_ && scheduleTimer_->isValid();
}

void Object::cancelScheduledPlay() {
    if (scheduleTimer_) scheduleTimer_->cancel();
    scheduleTimer_.reset();
}

void Object::schedulePlay(double delaySeconds) {
    // The timer holds only a weak reference, so a pending start neither keeps the object alive nor
    // runs on a destroyed one.
    std::weak_ptr<CompositionUndoObject> self = weak_from_this();
    scheduleTimer_ = DispatchTimer::scheduleOnce(delaySeconds, [self] {
        if (auto object = std::static_pointer_cast<Object>(self.lock())) object->scheduledPlay();
    });
}

// Works out the playhead from the clock instead of asking the player. If playback started at 4 s
// when the clock read 100, then at clock 101.5 the playhead is 4 + 1.5 = 5.5 s. Both fields must
// be set together, or the difference has no meaning.
double Object::runningPlayhead() const {
    return playStartCurrentTime_ + (monotonicSeconds() - playStartClockSeconds_);
}

void Object::startPlayerAt(double mediaTime, double atPlayhead) {
    // The sound keeps to the playhead as it runs on while the player gets ready.
    player_->doStartMoviePreviewFollowing(
        [this, mediaTime, atPlayhead] { return mediaTime + std::max(0.0, runningPlayhead() - atPlayhead); });
    playerShouldPlay_ = true;
}

void Object::didStartPlay(const Notification& notification) {
    if (!player_ || !trackEnabled() || role() == SpeechRole::SubtitleOnly) return;
    const double* time = notification.value<double>("currentTime");
    const double current = time ? *time : 0.0;
    // The base version is called by name because this class's own override would restart the clock
    // and start or schedule the player itself.
    CompositionBaseObject::setCurrentMovieTime(current);
    playStartCurrentTime_ = current;
    playStartClockSeconds_ = playbackStartClockSeconds(notification);
    cancelScheduledPlay();
    // With an end at 10 s, a start at 9.96 gives 10.01 and is dropped, while a start at 9.9 gives
    // 9.95 and plays.
    if (current + endMarginSeconds >= snapEndTime()) return;
    if (snapStartTime() > current) {
        schedulePlay(snapStartTime() - current);
        return;
    }
    startPlayerAt(current - startTime(), current);
}

void Object::scheduledPlay() {
    // No timer means the start was cancelled after the callback was already on its way.
    if (!scheduleTimer_) return;
    cancelScheduledPlay();
    if (!player_) return;
    // The playhead moved on with the clock since playback (re)started.
    const double current = runningPlayhead();
    CompositionBaseObject::setCurrentMovieTime(current);
    // A timer that fires slightly early would give a negative media time, so it is held at zero.
    startPlayerAt(std::max(0.0, current - startTime()), current);
}

void Object::didStopPlay(const Notification&) {
    forgetPlaybackStart(compositionObjectsContainer());
    cancelScheduledPlay();
    playerShouldPlay_ = false;
    if (player_) player_->doStopMoviePreview();
}

// Moves the playhead and rebases the clock, so runningPlayhead() counts from the new time. Any
// pending start is dropped first because its delay was measured from the old position. The range
// is half open: a time equal to the end starts nothing.
void Object::setCurrentMovieTime(double time) {
    CompositionRectangularObject::setCurrentMovieTime(time);
    if (!player_) return;
    playStartCurrentTime_ = time;
    playStartClockSeconds_ = monotonicSeconds();
    cancelScheduledPlay();
    if (player_->playerRunning()) player_->doStopMoviePreview();
    player_->setTime(time - snapStartTime());
    if (role() == SpeechRole::SubtitleOnly) return;
    if (snapStartTime() <= time && time < snapEndTime()) {
        startPlayerAt(time - snapStartTime(), time);
    } else if (snapStartTime() - time > 0) {
        schedulePlay(snapStartTime() - time);
    }
}

} // namespace vtl
