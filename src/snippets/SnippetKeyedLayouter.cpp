/*
 * Runs the layout cycle for snippets that put keyframes on a copy of a track. A changed value or
 * the end of editing a key leads to the subclass's relayoutSnippet(), which records the keyframes
 * it adds in inserted_. That list is what revertToOriginal() takes off the copy and what, by
 * default, OK moves onto the document's track.
 */
#include "snippets/SnippetKeyedLayouter.h"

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

} // namespace

Rect SnippetKeyedLayouter::trackRectAt(const CompositionBaseObject& track, double time) {
    const VisualCapability* visual = track.asVisual();
    return visual ? visual->rectForTime(time) : Rect{};
}

void SnippetKeyedLayouter::changed(const std::string& key) {
    if (ignoreObservations_) return;
    const std::vector<std::string> keys = settableAttributes();
    // A key the subclass does not list is stored without a new layout; it takes effect at the next
    // relayout.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) relayoutSnippet();
}

void SnippetKeyedLayouter::willStartConfigurationForKey(const std::string& key) {
    configuringKey_ = key;
    const std::vector<std::string> keys = keysForWhichToDisableAnimation();
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
        // Remembered so that doneConfiguringKey() turns animation back on only if it was turned
        // off here.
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
    // Comes after animation is back on, and runs whichever key was edited, listed as settable or
    // not.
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
        // Each keyframe leaves the copy before it gets its new base object; its own undo comes on
        // only once it is on the document's track.
        if (track_) track_->removeState(state);
        state->setBaseObject(&object);
        object.addNewState(state);
        state->setUndoDisabled(false);
    }
    // The keyframes now belong to the document's track, so a later revert must not look for them
    // on the copy.
    inserted_.clear();
    return {};
}

Status SnippetKeyedLayouter::applyToDocument(CompositionDocument& document) {
    const auto context = context_.lock();
    // Checked before anything changes: the track may be gone or sit in another container by now.
    if (!context || context->compositionObjectsContainer() != document.objectsContainer().get())
        return fail("The video track of the zoom is no longer in the composition.");
    return applyStatesToObjectAndFinalize(*context);
}

void SnippetKeyedLayouter::adoptTrack(const std::shared_ptr<CompositionBaseObject>& track) {
    // Must run while track_ is still the old copy, which holds the inserted keyframes.
    revertToOriginal();
    track_ = track;
    if (!track_) return;
    track_->enableAnimations();
    // The fields are set directly, not through the setters, so no layout starts halfway.
    startTime_ = 0;
    duration_ = track_->snapDuration();
    const Rect whole = trackRectAt(*track_, track_->snapStartTime());
    // A 900 by 600 picture at (0, 0) gives a 300 by 200 rect at (300, 200).
    rect_ = Rect{{whole.origin.x + whole.size.width / 3, whole.origin.y + whole.size.height / 3},
                 {whole.size.width / 3, whole.size.height / 3}};
}

} // namespace vtl
