#include "snippets/SnippetLayouterZoom.h"

#include "document/CompositionDocument.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionRectangularState.h"
#include "model/VisualCapability.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// A new keyframe of the layouter within this of an existing one takes its place.
constexpr double replacedKeyframeWindow = 0.1;
constexpr double zoomRampSeconds = 0.5;

} // namespace

Rect SnippetKeyedLayouter::trackRectAt(const CompositionBaseObject& track, double time) {
    const VisualCapability* visual = track.asVisual();
    return visual ? visual->rectForTime(time) : Rect{};
}

void SnippetKeyedLayouter::changed(const std::string& key) {
    if (ignoreObservations_) return;
    const std::vector<std::string> keys = settableAttributes();
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) relayoutSnippet();
}

void SnippetKeyedLayouter::willStartConfigurationForKey(const std::string& key) {
    configuringKey_ = key;
    const std::vector<std::string> keys = keysForWhichToDisableAnimation();
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
        animationsCurrentlyDisabled_ = true;
        disableAnimations();
    }
}

void SnippetKeyedLayouter::doneConfiguringKey(const std::string&) {
    configuringKey_.reset();
    if (animationsCurrentlyDisabled_) {
        animationsCurrentlyDisabled_ = false;
        enableAnimations();
    }
    relayoutSnippet();
}

void SnippetKeyedLayouter::revertToOriginal() {
    if (track_)
        for (const auto& state : inserted_)
            track_->removeState(state);
    inserted_.clear();
}

Status SnippetKeyedLayouter::applyStatesToObjectAndFinalize(CompositionBaseObject& object) {
    // The copy was laid out animated; the track shows the zoom only when it animates too.
    if (!inserted_.empty() && !object.isAnimationEnabled()) object.enableAnimations();
    for (const auto& state : inserted_) {
        // Keyframes the track already has at these times give way to the zoom's.
        for (const auto& existing : object.states())
            if (std::abs(existing->time() - state->time()) < replacedKeyframeWindow)
                object.removeState(existing);
        if (track_) track_->removeState(state);
        state->setBaseObject(&object);
        object.addNewState(state);
        state->setUndoDisabled(false);
    }
    inserted_.clear();
    return {};
}

Status SnippetKeyedLayouter::applyToDocument(CompositionDocument& document) {
    const auto context = context_.lock();
    if (!context || context->compositionObjectsContainer() != document.objectsContainer().get())
        return fail("The video track of the zoom is no longer in the composition.");
    return applyStatesToObjectAndFinalize(*context);
}

void SnippetKeyedLayouter::adoptTrack(const std::shared_ptr<CompositionBaseObject>& track) {
    revertToOriginal();
    track_ = track;
    if (!track_) return;
    track_->enableAnimations();
    startTime_ = 0;
    duration_ = track_->snapDuration();
    const Rect whole = trackRectAt(*track_, track_->snapStartTime());
    rect_ = Rect{{whole.origin.x + whole.size.width / 3, whole.origin.y + whole.size.height / 3},
                 {whole.size.width / 3, whole.size.height / 3}};
}

void SnippetLayouterZoom::setTrack(const std::shared_ptr<CompositionBaseObject>& track) {
    ignoreObservations_ = true;
    adoptTrack(track);
    ignoreObservations_ = false;
    relayoutSnippet();
}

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
    revertToOriginal();
    const double s = startTime_;
    const double d = duration_;
    if (d == 0 || rect_.size.width <= 0 || rect_.size.height <= 0) return;
    const Rect a = trackRectAt(*track_, s);
    const Rect b = trackRectAt(*track_, s + d);
    const Rect zoomed = zoomedRect(a, rect_, container_->canvasSize());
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
