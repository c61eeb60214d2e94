// Time rules and lifecycle of CompositionRectangularObject: when it draws and may be split or
// trimmed, the links to its transitions, whole-lifetime edits, track changes, deletion, teardown,
// copying and loading.

#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "model/MediaTrackCapability.h"
#include "model/TransitionCapability.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTransition.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SinglePrecision.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vtl {

namespace {

using Object = CompositionRectangularObject;
using State = CompositionRectangularState;

const char maskPropertiesPane[] = "MaskProperties.nib";
const char dependentObjectPane[] = "DependentObjectPropertiesView.nib";

// The context of the observations of the two transitions.
const void* transitionContext() {
    // Only the address matters: a static of its own cannot share it with another object, so it
    // identifies these observations.
    static const char context = 0;
    return &context;
}

} // namespace

Object::~CompositionRectangularObject() {
    // The observers call back through a plain this pointer, so they have to be gone before the
    // object is. The transitions are held weakly; one that no longer exists fails to lock and
    // needs no removal.
    if (auto observed = observedFromTransition_.lock()) observed->removeObserver(fromTransitionObservation_);
    if (auto observed = observedToTransition_.lock()) observed->removeObserver(toTransitionObservation_);
}

// Gives null both for no object and for one that is not a transition, so the time rules below need
// a single test.
const TransitionCapability* Object::transitionOf(const std::shared_ptr<CompositionBaseObject>& object) const {
    return object ? object->asTransition() : nullptr;
}

// --- Time rules

void Object::setTimeCantManuallyBeSet(bool locked) {
    setObservedValue("timeCantManuallyBeSet", timeCantManuallyBeSet_, locked);
    invalidate();
}

// An object from 0 to 10 whose from-transition ends at 2 and whose to-transition starts at 8 draws
// itself from 2 to 8. Both bounds are included, and if the transitions leave start later than end,
// the answer is false.
bool Object::needsToDrawAtTime(double compositionTime) const {
    double start = snapStartTime();
    double end = snapEndTime();
    // While a transition covers the object, the transition draws it. A transition whose objects
    // have come apart (it is about to be removed) never stretches the object beyond its own times.
    if (const TransitionCapability* to = transitionOf(toTransition()))
        end = std::min(end, to->transitionStartTimeInGlobalTime());
    if (const TransitionCapability* from = transitionOf(fromTransition()))
        start = std::max(start, from->transitionEndTimeInGlobalTime());
    return start <= compositionTime && compositionTime <= end;
}

bool Object::canBeSplitAtGlobalTime(double compositionTime) const {
    // The transition times compared here are offsets from the object's start. For an object
    // starting at 5 whose from-transition ends at offset 2, a cut at 6 has offset 1 and is
    // refused, while one at 7 passes this test.
    const double time = compositionTime - snapStartTime();
    if (const TransitionCapability* from = transitionOf(fromTransition())) {
        if (time < from->transitionEndTime()) return false;
    }
    if (const TransitionCapability* to = transitionOf(toTransition())) {
        if (time > to->transitionStartTime()) return false;
    }
    // A cut at either end would leave a piece without length.
    return snapStartTime() < compositionTime && compositionTime < snapEndTime();
}

// The start may not pass the earliest end the outgoing transition allows, and at least
// minimumDurationSeconds must remain; exactly that much is accepted. A time that is not a number
// fails the last comparison and is refused.
bool Object::shouldSetStartTime(double compositionTime) const {
    if (const TransitionCapability* to = transitionOf(toTransition())) {
        if (compositionTime > to->earliestGlobalEndTime()) return false;
    }
    return endTime() - compositionTime >= minimumDurationSeconds;
}

// The counterpart of shouldSetStartTime: the incoming transition's latest start is the lower
// limit, and the same minimum length applies.
bool Object::shouldSetEndTime(double compositionTime) const {
    if (const TransitionCapability* from = transitionOf(fromTransition())) {
        if (compositionTime < from->latestGlobalStartTime()) return false;
    }
    return compositionTime - startTime() >= minimumDurationSeconds;
}

void Object::animationStretchModeIgnoringSetEndTime(const TimeMoveKey&, double compositionTime) {
    // The key is not used; the end time is set directly, without a stretch of the animation.
    setEndTimeIgnoringStretchMode(compositionTime);
}

void Object::setEndTimeIgnoringStretchMode(double compositionTime) {
    if (!std::isfinite(compositionTime)) {
        logMessage("Refused an end time that is not a finite number.");
        return;
    }
    if (CompositionUndoManager* manager = registersUndoForChanges() ? undoManager() : nullptr) {
        // The undo entry shares ownership of the object, so it can still be applied after others
        // have let go. It calls this same method, which registers the time it replaces in turn.
        auto self = std::static_pointer_cast<Object>(shared_from_this());
        const double previous = endTime();
        manager->registerUndo(this, [self, previous] { self->setEndTimeIgnoringStretchMode(previous); });
    }
    // Writes the field directly instead of going through setEndTime, so the transitions are not
    // set up from here; the notification below tells observers about the change.
    endTime_ = compositionTime;
    invalidate();
    postObjectNotification(objectChangedTimesExplicitlyWithoutKVCNotification, this);
}

void Object::setStartTime(const TimeMoveKey& key, double startTime) {
    // The base has to store the new time first, because the transitions derive their times from
    // their objects in setupTimes.
    CompositionBaseObject::setStartTime(key, startTime);
    if (auto to = toTransition(); to && to->asTransition()) to->asTransition()->setupTimes();
    if (auto from = fromTransition(); from && from->asTransition()) from->asTransition()->setupTimes();
}

void Object::setEndTime(const TimeMoveKey& key, double endTime) {
    CompositionBaseObject::setEndTime(key, endTime);
    // Both transitions are set up again, not just the one at the changed end, as a new length can
    // matter to either.
    if (auto to = toTransition(); to && to->asTransition()) to->asTransition()->setupTimes();
    if (auto from = fromTransition(); from && from->asTransition()) from->asTransition()->setupTimes();
}

void Object::ownTimesChanged() {
    // A transition's own times are derived from its objects: a move of the transition alone (a
    // container moving everything after a time) is put back.
    if (auto* self = dynamic_cast<CompositionTransition*>(this); self && !self->isInvalidated()) {
        // A transition returns here and does not go on to look for transitions linked to itself.
        self->setupTimes();
        return;
    }
    for (const auto& linked : {toTransition(), fromTransition()}) {
        auto transition = std::dynamic_pointer_cast<CompositionTransition>(linked);
        // An invalidated transition is already on its way out and must not have its times worked
        // out again.
        if (!transition || transition->isInvalidated()) continue;
        // The times are set up before the check whether the objects have come apart, so that check
        // sees the current state.
        transition->setupTimes();
        transition->removeLaterIfApart();
    }
}

bool Object::stateIsDuringTransition(const CompositionBaseState& state) const {
    // Only keyframes of the list (not the none-animation state) lie in time.
    const bool listed = &state != noneAnimationState().get() && listsState(state);
    if (!listed) return false;
    if (const TransitionCapability* from = transitionOf(fromTransition())) {
        // Keyframe times count from the object's start, so the global time is converted first.
        // With a start of 5 and a from-transition ending at 7, keyframes before 2 lie within the
        // transition; one exactly at 2 does not.
        if (state.time() < from->transitionEndTimeInGlobalTime() - startTime()) return true;
    }
    const TransitionCapability* to = transitionOf(toTransition());
    return to && state.time() > to->transitionStartTimeInGlobalTime() - startTime();
}

// --- Whole-lifetime edits

void Object::scaleObjectOverLifeTimeByFactor(double factor) {
    // A factor that is not finite would spread to every keyframe and could not be scaled back out.
    if (!std::isfinite(factor)) {
        logMessage("Refused a scaling factor that is not a finite number.");
        return;
    }
    // The none-animation state is scaled along with the keyframes, so the object keeps its new
    // size when animation is switched off.
    if (auto* state = dynamic_cast<State*>(noneAnimationState().get())) state->scaleStateByFactor(factor);
    for (const auto& member : states()) {
        if (auto* state = dynamic_cast<State*>(member.get())) state->scaleStateByFactor(factor);
    }
    invalidate();
}

void Object::moveObjectOverEntireLifeTimeByPointValue(Point delta) {
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) {
        logMessage("Refused a move that is not a finite distance.");
        return;
    }
    const StateList list = states();
    // The none-animation state moves only when there are no keyframes, unlike in
    // scaleObjectOverLifeTimeByFactor, which always changes it.
    if (list.empty()) {
        if (auto* state = dynamic_cast<State*>(noneAnimationState().get())) state->moveByPointValue(delta);
    }
    for (const auto& member : list) {
        auto* state = dynamic_cast<State*>(member.get());
        // Keyframes that carry neither a rect nor scaling have no position of their own to move.
        if (state && state->hasRectOrScaling()) state->moveByPointValue(delta);
    }
    invalidate();
}

void Object::shiftToCenter() {
    const CompositionObjectsContainer* container = compositionObjectsContainer();
    if (!container) return;
    const Size natural = originalSize();
    const Size canvas = container->canvasSize();
    // Acts only on an object smaller than the canvas in both directions; scaleToFitInCanvas takes
    // the remaining sizes.
    if (!(natural.width < canvas.width && natural.height < canvas.height)) return;
    if (auto* state = dynamic_cast<State*>(noneAnimationState().get())) {
        // This is a move and not a position, so it centres an object whose rect starts at 0, 0.
        // For a size of 1280 by 720 on a canvas of 1920 by 1080 the move is 320 and 180.
        state->moveByPointValue({roundedToFloat(canvas.width - natural.width) / 2.0,
                                 roundedToFloat(canvas.height - natural.height) / 2.0});
    }
    invalidate();
}

void Object::scaleToFitInCanvas() {
    const CompositionObjectsContainer* container = compositionObjectsContainer();
    if (!container) return;
    const Size natural = originalSize();
    const Size canvas = container->canvasSize();
    if (!(natural.width >= canvas.width || natural.height >= canvas.height)) return;
    // One side can be 0 while the other exceeds the canvas, and the factor below divides by both.
    if (!(natural.width > 0 && natural.height > 0)) {
        logMessage("The object has no natural size to fit into the canvas.");
        return;
    }
    // The smaller ratio makes both sides fit. A size of 4000 by 2000 on a canvas of 1920 by 1080
    // gives ratios of 0.48 and 0.54, so the factor is 0.48.
    const float factor =
        roundedToFloat(std::min(canvas.width / natural.width, canvas.height / natural.height));
    setScalingFactor(factor, 0);
    // The rect is read after the scaling factor is set, so that the centring uses the size the
    // object has by then.
    Rect rect = rectForTime(0);
    rect.origin = {(canvas.width - rect.size.width) / 2, (canvas.height - rect.size.height) / 2};
    setRect(rect, 0);
}

void Object::revertAtTime(double compositionTime) {
    if (!std::isfinite(compositionTime)) {
        logMessage("Refused a time that is not a finite number.");
        return;
    }
    std::shared_ptr<CompositionBaseState> target = noneAnimationState();
    // With animation on, only a keyframe at exactly this time is reset, and the rest of the
    // animation keeps its values. With animation off, the none-animation state is reset.
    if (isAnimationEnabled()) {
        const double time = compositionTime - startTime();
        target = stateForTime(time, TimeTolerance::Exact);
        if (!target) {
            // No keyframe sits at this time yet, so one is made and added to the list before it is
            // given the reset values.
            target = CompositionBaseObject::createNewStateForTime(time);
            if (auto* state = dynamic_cast<State*>(target.get()))
                state->setAnimationTimingKind(AnimationTimingKind::EaseInOut);
            addNewState(target);
        }
    }
    if (auto* state = dynamic_cast<State*>(target.get())) {
        const Size natural = originalSize();
        state->setRect(Rect(0, 0, natural.width, natural.height));
        state->setRotation(0);
        state->setOpacity(1);
        state->setXScalingFactor(1);
        state->setYScalingFactor(1);
    }
    invalidate();
}

// --- Transitions

void Object::observeTransition(const std::shared_ptr<CompositionBaseObject>& transition,
                               const std::string& key, ObservableObject::Token& token) {
    // The address of the token tells which side is meant, so the caller must pass one of the two
    // member tokens and not a copy.
    std::weak_ptr<ObservableObject>& observed =
        &token == &fromTransitionObservation_ ? observedFromTransition_ : observedToTransition_;
    // The previous observation has to end before the token is overwritten, since the token is the
    // only means to remove it.
    if (auto previous = observed.lock()) previous->removeObserver(token);
    token = 0;
    observed.reset();
    if (!transition) return;
    // The callback holds a plain this pointer; the weak reference set below lets the destructor
    // remove the observation without keeping the transition alive.
    token = transition->addObserver(key, KeyValueObservingOptions::newValue, transitionContext(),
                                    [this](const KeyValueChange&) { transitionTimesChanged(); });
    observed = transition;
}

void Object::transitionTimesChanged() {
    NotificationCenter::defaultCenter().post(objectTransitionTimesChangedNotification, this);
}

void Object::setFromTransition(const std::shared_ptr<CompositionBaseObject>& transition) {
    // Null is accepted and clears the link; an object that is not a transition is refused before
    // anything changes.
    if (transition && !transition->asTransition()) {
        logMessage("Refused a from-transition that is no transition.");
        return;
    }
    if (refusesChanges("fromTransition")) return;
    willChangeValueForKey("fromTransition");
    fromObjectTransition_ = transition;
    // Observes the end time, because needsToDrawAtTime lets the object draw itself once the
    // from-transition is over. The to-transition is observed by its start time for the same
    // reason.
    observeTransition(transition, "endTime", fromTransitionObservation_);
    didChangeValueForKey("fromTransition");
    transitionTimesChanged();
}

void Object::setToTransition(const std::shared_ptr<CompositionBaseObject>& transition) {
    if (transition && !transition->asTransition()) {
        logMessage("Refused a to-transition that is no transition.");
        return;
    }
    if (refusesChanges("toTransition")) return;
    willChangeValueForKey("toTransition");
    toObjectTransition_ = transition;
    // Replacing the link also drops the observation of the transition linked before, so its later
    // changes no longer reach this object.
    observeTransition(transition, "startTime", toTransitionObservation_);
    didChangeValueForKey("toTransition");
    transitionTimesChanged();
}

// The old transition goes and a new one joins the later piece to the same object, so that undo
// puts back the old one with its links; the new one keeps the old one's global start and settings.
VisualCapability::TransitionHandOver Object::detachOutgoingTransitionForSplit() {
    auto old = std::dynamic_pointer_cast<CompositionTransition>(toTransition());
    // With no outgoing transition the result is an empty hand-over, which the caller must check
    // for before calling it.
    if (!old) return {};
    // All that the new transition needs is read before the old one is invalidated and taken from
    // its objects.
    const std::shared_ptr<CompositionBaseObject> to = old->toObject();
    const double globalStart = old->transitionStartTimeInGlobalTime();
    const double end = old->transitionEndTime();
    const PlistDictionary settings = old->serializedSettings();
    const std::shared_ptr<CompositionObjectsContainerTrack> track = old->containerTrack();
    old->invalidateTransitionAndRemoveFromObjects();
    // The returned function shares ownership of the old transition, so it remains available until
    // the split has produced the later piece.
    return [old, to, globalStart, end, settings,
            track](const std::shared_ptr<CompositionBaseObject>& laterPiece) {
        CompositionObjectsContainer* container = old->compositionObjectsContainer();
        if (container && to && laterPiece) {
            auto fresh = CompositionTransition::transitionWithObjects(laterPiece, to, container);
            fresh->setupTimes();
            // The track is set before the transition is added, because KeepTrack below tells the
            // container to leave it alone.
            fresh->setContainerTrack(track ? track : laterPiece->containerTrack());
            container->addObjectAndAssignFreeTrackID(fresh, TrackAssignment::KeepTrack);
            fresh->configureFromSerializedSettings(settings);
            // The start is an offset from the object the transition leaves, and that object is now
            // the later piece. A global start of 12 with a piece starting at 9 gives 3. The end is
            // taken over unchanged, since it counts from the following object, which the split
            // does not move. Both are set last, after setupTimes and the settings.
            fresh->setTransitionStartTime(globalStart - laterPiece->snapStartTime());
            fresh->setTransitionEndTime(end);
        }
        // The old transition is removed even when no new one could be made.
        old->remove();
    };
}

// --- Lifecycle

// The tracks anchored to this object let go of it, and every side's time becomes settable again.
void Object::unanchor() {
    // Without a container no anchored track can be looked up, and the object's own lock is left as
    // it is too.
    CompositionObjectsContainer* container = compositionObjectsContainer();
    if (!container) return;
    if (auto track = container->objectTrackIsAnchoredToBefore(*this)) {
        if (MediaTrackCapability* media = track->asMediaTrack()) media->setBeforeAnchoredObject(nullptr);
        if (auto* rectangular = dynamic_cast<Object*>(track.get()))
            rectangular->setTimeCantManuallyBeSet(false);
    }
    if (auto track = container->objectTrackIsAnchoredToAfter(*this)) {
        if (MediaTrackCapability* media = track->asMediaTrack()) media->setAfterAnchoredObject(nullptr);
        if (auto* rectangular = dynamic_cast<Object*>(track.get()))
            rectangular->setTimeCantManuallyBeSet(false);
    }
    if (timeCantManuallyBeSet_) setTimeCantManuallyBeSet(false);
}

void Object::setContainerTrack(const std::shared_ptr<CompositionObjectsContainerTrack>& track) {
    // The anchors are released while the object still has its old track. Setting the same track
    // again leaves them in place.
    if (track != containerTrack()) unanchor();
    CompositionBaseObject::setContainerTrack(track);
}

void Object::prepareForDeletion() {
    unanchor();
    CompositionObjectsContainer* container = compositionObjectsContainer();
    // The loop runs over copies of the shared pointers, so a transition stays alive while the
    // container removes it and the link to it is cleared.
    for (const auto& transition : {fromTransition(), toTransition()}) {
        if (transition && container) container->removeObject(transition.get());
    }
    auto self = std::static_pointer_cast<CompositionBaseObject>(shared_from_this());
    if (isAMask() || hasMask()) {
        if (!container) {
            logMessage("tried to deestablish mask-relation while objectscontainer was nil");
        } else {
            // The object can be on either side of a mask relation: here it is the mask and the
            // object it masks is released, and in the line below it gives up its own mask. The
            // container undoes both.
            if (auto masked = maskForObject()) container->establishMaskRelation(nullptr, masked);
            if (hasMask()) container->establishMaskRelation(nullptr, self);
        }
    }
    // The base comes last, after the transitions and mask relations that still need this object's
    // links and container have been dealt with.
    CompositionBaseObject::prepareForDeletion();
}

void Object::tearDown() {
    // Both directions of the mask relation are simply dropped here, without the container that
    // prepareForDeletion goes through.
    maskForObject_.reset();
    maskObject_.reset();
    CompositionBaseObject::tearDown();
}

void Object::setUndoDisabled(bool disabled) {
    CompositionBaseObject::setUndoDisabled(disabled);
    // The none-animation state is switched separately, since it is not one of the keyframes in the
    // list.
    if (auto state = noneAnimationState()) state->setUndoDisabled(disabled);
    for (const auto& state : states())
        state->setUndoDisabled(disabled);
}

void Object::copyValuesInto(CompositionBaseObject& base) const {
    CompositionBaseObject::copyValuesInto(base);
    // Transitions and mask relations belong to the original's place in the composition.
    if (auto* target = dynamic_cast<Object*>(&base)) {
        target->usesGlobalShadow_ = usesGlobalShadow_;
        target->userEffectOrder_ = userEffectOrder_;
        // The cached effect names have to be rebuilt after the copied values are in place, or the
        // copy would keep the names from before.
        target->recacheNamesOfAllUsedEffects();
    }
}

std::shared_ptr<CompositionBaseObject>
Object::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    return makeModelObject<CompositionRectangularObject>(compositionObjectsContainer(), std::move(baseState));
}

void Object::performPostLoadSetup() {
    const auto& panes = propertyNames();
    // The list is searched first so that an object which already has the mask pane does not get it
    // twice. Objects that do not draw in the preview get no mask pane.
    if (drawsInPreviewView() && std::find(panes.begin(), panes.end(), maskPropertiesPane) == panes.end())
        addPropertyName(maskPropertiesPane);
    addPropertyName(dependentObjectPane);
}

std::string Object::description() const {
    std::string text = CompositionBaseObject::description();
    // One buffer serves all the lines; each is appended to the text before the next overwrites it,
    // and snprintf cuts off anything longer than the buffer.
    char buffer[96];
    auto line = [&](const char* format, const void* pointer) {
        std::snprintf(buffer, sizeof buffer, format, pointer);
        text += buffer;
    };
    // Linked objects are shown by address and not by their own descriptions, which could lead back
    // here through objects that refer to each other.
    if (auto from = fromTransition()) line("\n fromTransition: %p", from.get());
    if (auto to = toTransition()) line("\n toTransition:   %p", to.get());
    if (auto mask = maskObject()) line("\n Mask:           %p", mask.get());
    if (auto masked = maskForObject()) line("\n Mask For:       %p", masked.get());
    text += "\n Non-Animation state: ";
    if (auto state = noneAnimationState()) text += state->description();
    if (hasTriggeredStates()) {
        text += "\n Triggered states: ";
        for (const auto& state : triggeredStates()) {
            std::snprintf(buffer, sizeof buffer, "%p ", static_cast<const void*>(state.get()));
            text += buffer;
        }
    }
    return text;
}

} // namespace vtl
