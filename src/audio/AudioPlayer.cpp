/*
 * Plays one sound at a time and counts the requests that arrive meanwhile. A start hands the
 * playback a callback to cleanup(), which stops it and then either starts an owed play or tells
 * the delegate that none is left.
 */
#include "audio/AudioPlayer.h"

#include "platform/foundation/Log.h"

namespace vtl {

AudioPlayer::AudioPlayer(std::string path, std::shared_ptr<AudioHardware> hardware)
    : playback_(std::move(path), std::move(hardware), 0) {}

AudioPlayer::~AudioPlayer() {
    playback_.stop();
}

void AudioPlayer::load() {
    if (auto status = playback_.load(); !status)
        logOnce("audio.player.prepare", "A sound could not be played: " + status.error());
}

void AudioPlayer::prepare() {
    if (auto status = playback_.prepare(); !status)
        logOnce("audio.player.prepare", "A sound could not be played: " + status.error());
}

void AudioPlayer::play(double delaySeconds) {
    if (currentlyPlaying_) {
        ++timesToPlayAfterDone_;
        return;
    }
    if (auto status = playback_.start([this] { cleanup(); }, delaySeconds); !status) {
        logMessage("A sound could not be played: " + status.error());
        return;
    }
    currentlyPlaying_ = true;
}

void AudioPlayer::stopPlaying() {
    if (!currentlyPlaying_) return;
    // Zeroed first, because cleanup() would otherwise start the next owed play.
    timesToPlayAfterDone_ = 0;
    cleanup();
}

void AudioPlayer::cleanup() {
    if (!currentlyPlaying_) return;
    playback_.stop();
    currentlyPlaying_ = false;
    // Three quick play() calls leave 2 owed and the first end takes one; if that start fails, the
    // rest are dropped and the delegate is told.
    if (timesToPlayAfterDone_ > 0) {
        --timesToPlayAfterDone_;
        play();
        if (currentlyPlaying_) return;
        timesToPlayAfterDone_ = 0;
    }
    if (delegate_) delegate_->playerDone(*this);
}

} // namespace vtl
