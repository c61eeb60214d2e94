/*
 * Turns mouse positions during a playhead scrub into ruler times, and decides at its end between
 * resuming playback and showing the menu.
 */
#include "timeline/PlayheadScrub.h"

#include "timeline/TimeRulerPlan.h"

#include <algorithm>

namespace vtl {

bool PlayheadScrub::begin(bool playing, double grabOffsetX) {
    active_ = true;
    wasPlaying_ = playing;
    moved_ = false;
    grabOffsetX_ = grabOffsetX;
    return playing;
}

double PlayheadScrub::handleCentreX(double mouseX) const {
    // Taking off the grab offset gives the handle's left edge, so the handle does not jump when
    // dragging starts.
    return mouseX - grabOffsetX_ + playheadHandleWidth / 2;
}

double PlayheadScrub::dragTo(double mouseX, double visibleX, double pixelsPerSecond) {
    moved_ = true;
    return std::max(0.0, ruler::timeAtX(handleCentreX(mouseX), visibleX, pixelsPerSecond));
}

std::optional<PlayheadScrub::Ending> PlayheadScrub::end() {
    if (!active_) return std::nullopt;
    active_ = false;
    return Ending{moved_ && wasPlaying_, !moved_};
}

} // namespace vtl
