#pragma once
// The rules of the transport bar under the preview: which quantity its clock shows (elapsed time,
// time relative to the end, playback frame rate), how often it follows the playhead while playing,
// and which buttons are enabled. The bar's widgets apply what it answers. Owned by the bar; main
// thread only.

#include <optional>

namespace vtl {

enum class TimeDisplayMode { Elapsed = 0, RelativeToEnd = 1, FrameRate = 2 };

class TransportBarModel {
public:
    // While playing the clock follows the playhead at most this often.
    static constexpr double clockIntervalSeconds = 0.08;

    TimeDisplayMode displayMode() const { return mode_; }
    bool currentlyPlaying() const { return playing_; }
    double maxTime() const { return maxTime_; }

    // Each answers the seconds the clock now shows, or nothing when it stays. `now`: monotonic
    // seconds.
    std::optional<double> currentTimeChanged(double time, double now);
    std::optional<double> playingChanged(bool playing, double currentTime, double now);
    std::optional<double> setMaxTime(double seconds, double currentTime);
    std::optional<double> setPlaybackFPS(double framesPerSecond) const;
    std::optional<double> chooseDisplayMode(TimeDisplayMode mode, double currentTime, double now);

    // Step, begin and end buttons, and the editing buttons' enabling.
    bool transportButtonsEnabled() const { return !playing_; }
    bool playButtonEnabled() const { return !generatingSpeech_; }
    void setGeneratingSpeech(bool generating) { generatingSpeech_ = generating; }

private:
    double shown(double currentTime) const;

    TimeDisplayMode mode_ = TimeDisplayMode::Elapsed;
    bool playing_ = false;
    bool generatingSpeech_ = false;
    double maxTime_ = 0;
    std::optional<double> lastClockActualization_;
};

} // namespace vtl
