/*
 * Puts four rectangle states on a track so that the recording grows until a chosen rect fills the
 * canvas, holds there and returns. Taking a track leads straight to a layout. A layout reverts the
 * track before it adds states, so it can be repeated after a change of rect or time.
 */
#include "snippets/SnippetLayouterZoom.h"

#include "document/CompositionDocument.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionRectangularState.h"
#include "model/VisualCapability.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

constexpr double zoomRampSeconds = 0.5;

} // namespace

void SnippetLayouterZoom::setTrack(const std::shared_ptr<CompositionBaseObject>& track) {
    // While the flag is set relayoutSnippet returns at once; it must be cleared before the call
    // below, or that would do nothing too.
    ignoreObservations_ = true;
    adoptTrack(track);
    ignoreObservations_ = false;
    relayoutSnippet();
}

// On a 1000x500 canvas with a recording of that size, a 250x250 rect at (400,100) gives f = min(4,
// 2) = 2 and ox = 275, so x = -550 and the rect is centred at 250 to 750. At x = 0, ox is -125 and
// the origin is held at 0.
Rect SnippetLayouterZoom::zoomedRect(const Rect& a, const Rect& r, Size canvas) {
    const double W = canvas.width;
    const double H = canvas.height;
    const double f = static_cast<float>(std::min(W / r.size.width, H / r.size.height));
    const double ox = r.origin.x + (r.size.width * f - W) / (2 * f);
    const double oy = r.origin.y + (r.size.height * f - H) / (2 * f);
    Rect zoomed{{-f * ox, -f * oy}, {a.size.width * f, a.size.height * f}};
    if (f * ox < 0)
        zoomed.origin.x = 0;
    else if (f * (a.size.width - ox) < W)
        zoomed.origin.x = W - f * a.size.width;
    if (f * oy < 0)
        zoomed.origin.y = 0;
    else if (f * (a.size.height - oy) < H)
        zoomed.origin.y = H - f * a.size.height;
    return zoomed;
}

void SnippetLayouterZoom::relayoutSnippet() {
    if (ignoreObservations_ || !container_ || !track_) return;
    // Comes before the check below, so a zero duration or an empty rect still reverts the track.
    revertToOriginal();
    const double s = startTime_;
    const double d = duration_;
    if (d == 0 || rect_.size.width <= 0 || rect_.size.height <= 0) return;
    const Rect a = trackRectAt(*track_, s);
    const Rect b = trackRectAt(*track_, s + d);
    const Rect zoomed = zoomedRect(a, rect_, container_->canvasSize());
    // State times count from the track's start: s = 12 on a track starting at 10 with d = 4 gives
    // keys at 2, 2.5, 5.5 and 6.
    const double objectStart = s - track_->startTime();
    const std::pair<double, Rect> keys[] = {{objectStart, a},
                                            {objectStart + zoomRampSeconds, zoomed},
                                            {objectStart + d - zoomRampSeconds, zoomed},
                                            {objectStart + d, b}};
    for (const auto& [time, rect] : keys) {
        auto state = std::dynamic_pointer_cast<CompositionRectangularState>(
            track_->createNewStateForTime(time, NewStateValues::Empty));
        if (!state) continue;
        state->setUndoDisabled(true);
        state->setTime(time);
        state->setRect(rect);
        state->setAnimationTimingKind(AnimationTimingKind::EaseInOut);
        track_->addNewState(state);
        inserted_.push_back(state);
    }
}

void SnippetLayouterZoom::enableAnimations() {
    if (track_) track_->enableAnimations();
}

void SnippetLayouterZoom::disableAnimations() {
    if (track_) track_->disableAnimations();
}

} // namespace vtl
