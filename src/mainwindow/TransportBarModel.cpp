/*
 * Decides, for each event from the bar, whether the clock changes and to what. The events share
 * the display mode, the end time and the moment of the last clock update.
 */
#include "mainwindow/TransportBarModel.h"

#include <cmath>

namespace vtl {

// Relative time is negative before the end: 4 s of 10 s gives -6.
double TransportBarModel::shown(double currentTime) const {
    return mode_ == TimeDisplayMode::Elapsed ? currentTime : currentTime - maxTime_;
}

std::optional<double> TransportBarModel::currentTimeChanged(double time, double now) {
    if (mode_ == TimeDisplayMode::FrameRate || !std::isfinite(time)) return std::nullopt;
    // The hundredths flicker past unread at the frame rate; the clock follows less often.
    if (playing_ && lastClockActualization_ && now - *lastClockActualization_ < clockIntervalSeconds)
        return std::nullopt;
    // Skipped ticks leave this stamp alone. After an update at 1.00, a tick at 1.05 is dropped and
    // one at 1.10 passes.
    lastClockActualization_ = now;
    return shown(time);
}

std::optional<double> TransportBarModel::playingChanged(bool playing, double currentTime, double now) {
    playing_ = playing;
    if (playing) return std::nullopt;
    // Stopping answers regardless of the interval, so the clock ends on the final position even if
    // the last tick was dropped.
    lastClockActualization_ = now;
    return mode_ == TimeDisplayMode::Elapsed ? currentTime : currentTime - maxTime_;
}

std::optional<double> TransportBarModel::setMaxTime(double seconds, double currentTime) {
    if (!std::isfinite(seconds)) return std::nullopt;
    maxTime_ = seconds;
    // A new end time alters what is shown only when time is counted from the end.
    if (mode_ != TimeDisplayMode::RelativeToEnd) return std::nullopt;
    return currentTime - maxTime_;
}

std::optional<double> TransportBarModel::setPlaybackFPS(double framesPerSecond) const {
    if (mode_ != TimeDisplayMode::FrameRate || !std::isfinite(framesPerSecond)) return std::nullopt;
    return framesPerSecond;
}

std::optional<double> TransportBarModel::chooseDisplayMode(TimeDisplayMode mode, double currentTime,
                                                           double now) {
    mode_ = mode;
    lastClockActualization_ = now;
    return shown(currentTime);
}

} // namespace vtl
