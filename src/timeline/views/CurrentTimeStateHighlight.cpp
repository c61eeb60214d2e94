/*
 * Works out which keyframe states hold at the current time and hands that set to the strip
 * contents of the clips concerned. A change of time or playback runs a pass at once, while changes
 * in the container go through scheduleRedo, which folds a burst into one pass. Between passes
 * states_ keeps the set last worked out and clips_ the objects that had a state in it, so that the
 * next pass can also reach clips that have lost theirs. Until setContainer has given a container,
 * a pass only clears.
 */
#include "timeline/views/CurrentTimeStateHighlight.h"

#include "editing/EditingState.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "timeline/KeyframeStrips.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLClipStripContent.h"
#include "timeline/views/VTLSequencerView.h"

#include <QTimer>

namespace vtl {

CurrentTimeStateHighlight::CurrentTimeStateHighlight(VTLSequencerView& scene, EditingState& editingState,
                                                     QObject* parent)
    : QObject(parent)
    , scene_(scene)
    , editingState_(editingState) {
    editingObservations_.push_back(ScopedKeyObservation::observe(editingState_, EditingState::currentTimeKey,
                                                                 [this](const KeyValueChange&) {
                                                                     // Time changes during playback are skipped, since
                                                                     // the highlights were already taken off when
                                                                     // isPlaying changed.
                                                                     if (!editingState_.isPlaying())
                                                                         redoCurrentTimeStateHighlight();
                                                                 }));
    // Serves both directions: on start the pass ends in clear(), on stop it highlights the states
    // at the time where playback halted.
    editingObservations_.push_back(
        ScopedKeyObservation::observe(editingState_, EditingState::isPlayingKey,
                                      [this](const KeyValueChange&) { redoCurrentTimeStateHighlight(); }));
}

CurrentTimeStateHighlight::~CurrentTimeStateHighlight() = default;

void CurrentTimeStateHighlight::setContainer(CompositionObjectsContainer* container) {
    if (container == container_) return;
    containerObservations_.clear();
    notifications_.clear();
    // The clips of another composition go with it.
    states_.clear();
    clips_.clear();
    container_ = container;
    if (!container_) return;
    // Keyframes added, removed or moved, and clips coming: their markers are made afresh.
    containerObservations_.push_back(ScopedKeyObservation::observe(
        *container_, "objects", [this](const KeyValueChange&) { scheduleRedo(); }));
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : {stateChangedTimeNotification, objectChangedNotificationName})
        notifications_.emplace_back(
            center, center.addObserver(name, container_, [this](const Notification&) { scheduleRedo(); }));
    scheduleRedo();
}

void CurrentTimeStateHighlight::scheduleRedo() {
    if (redoPending_) return;
    redoPending_ = true;
    // The flag drops before the pass runs, so a change arriving during the pass can queue another.
    // With this as the timer's context, nothing fires once the object is destroyed.
    QTimer::singleShot(0, this, [this] {
        redoPending_ = false;
        redoCurrentTimeStateHighlight();
    });
}

void CurrentTimeStateHighlight::clear() {
    // Emptied first, because this same set is what the strips are given below: an empty set leaves
    // them nothing to highlight.
    states_.clear();
    // The container is asked about each pointer before it is dereferenced here, so clips removed
    // since the last pass are skipped.
    for (const CompositionBaseObject* object : clips_)
        if (VTLClipBaseView* clip =
                container_ && container_->containsObject(object) ? scene_.clipItemAsIs(*object) : nullptr)
            if (VTLClipStripContent* content = VTLClipStripContent::of(clip->statesContainerViewIfMade()))
                content->syncHighlightedStates(states_);
    clips_.clear();
}

void CurrentTimeStateHighlight::redoCurrentTimeStateHighlight() {
    if (!container_ || editingState_.isPlaying()) {
        clear();
        return;
    }
    keyframestrips::CurrentTimeStates now =
        keyframestrips::statesAtCurrentTime(*container_, editingState_.currentTime());
    // The clips to tell: those with a state in force now, and those still there that had one.
    std::set<const CompositionBaseObject*> told = now.objects;
    // If clips_ holds A and B and the new pass finds B and C, all three are told. A then receives
    // a set without its own states and drops its highlight.
    for (const CompositionBaseObject* object : clips_)
        if (container_->containsObject(object)) told.insert(object);
    // Moved before the loop because the strips are handed states_. The objects were copied into
    // told, so now.objects is still whole for clips_ at the end.
    states_ = std::move(now.states);
    for (const CompositionBaseObject* object : told)
        if (VTLClipBaseView* clip = scene_.clipItemAsIs(*object))
            if (VTLClipStripContent* content = VTLClipStripContent::of(clip->statesContainerViewIfMade()))
                content->syncHighlightedStates(states_);
    clips_ = std::move(now.objects);
}

} // namespace vtl
