/*
 * Edits one effect unit of an audio track and makes each change a single undo step. The group
 * remembers the player and chain generation it was made for, and unit finds the unit afresh on
 * each call, only while both still match. Parameter and preset changes run inside a gesture: begin
 * takes a snapshot of the chain's configurations and stops the player's own recording, end resumes
 * it and records the snapshot if something changed. Moving and removing go through edit by effect
 * name.
 */
#include "inspector/AudioUnitPropertiesViewController.h"

#include "audio/AudioEffectUnit.h"
#include "audio/AudioTrackPlayer.h"
#include "audio/AudioUnitParameterInfo.h"
#include "inspector/AudioGroupSupport.h"
#include "inspector/CompositionObjectPropertiesViewController.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <algorithm>
#include <cmath>

namespace vtl {

using detail::asAudioTrack;

AudioUnitPropertiesViewController::AudioUnitPropertiesViewController(InspectorGroupSpec spec)
    : InspectorGroupViewController(std::move(spec)) {
    // The handle holds a plain pointer back to the group and may outlive it, so detach has to
    // clear it before the group is gone.
    handle_->group_ = this;
}

AudioUnitPropertiesViewController::~AudioUnitPropertiesViewController() {
    detach();
}

// Runs from both tearDown and the destructor; a second run finds no gesture and only clears the
// pointers again. The player is still reachable after group_ is cleared, because player goes
// through the track and not through the handle.
void AudioUnitPropertiesViewController::detach() {
    handle_->group_ = nullptr;
    if (gesture_) {
        // Ended under a drag (the pane rebuilt): the player listens again, nothing is recorded.
        gesture_.reset();
        if (AudioTrackPlayer* shown = player()) shown->registerPropertyListenerCallback();
        logMessage("inspector: an effect's drag ended with its group; its change has no undo step");
    }
    madeForPlayer_ = nullptr;
}

void AudioUnitPropertiesViewController::tearDown() {
    detach();
}

std::shared_ptr<CompositionAudioTrackObject> AudioUnitPropertiesViewController::track() const {
    return asAudioTrack(currentObject());
}

AudioTrackPlayer* AudioUnitPropertiesViewController::player() const {
    std::shared_ptr<CompositionAudioTrackObject> shown = track();
    return shown ? shown->player() : nullptr;
}

void AudioUnitPropertiesViewController::currentObjectChanged() {
    // The group is made for the chain the track has now; any later chain is another group's.
    AudioTrackPlayer* shown = player();
    // Set before the base class is called, so that whatever is read through unit from there on is
    // checked against the new chain.
    madeForPlayer_ = shown;
    madeForGeneration_ = shown ? shown->chainGeneration() : 0;
    InspectorGroupViewController::currentObjectChanged();
}

AudioEffectUnit* AudioUnitPropertiesViewController::unit() const {
    if (!handle_->group_ || !madeForPlayer_) return nullptr;
    AudioTrackPlayer* shown = player();
    // Catches a null player too, since madeForPlayer_ is not null here. That pointer is only
    // compared, never followed, so it may outlast its player. A group made at generation 4 answers
    // null once the player reports 5, even if a unit still sits at the same index.
    if (shown != madeForPlayer_ || shown->chainGeneration() != madeForGeneration_) return nullptr;
    return shown->unitAtIndex(unitIndex());
}

void AudioUnitPropertiesViewController::takeValuesFromObjectIsPlaying(bool) {
    std::shared_ptr<CompositionAudioTrackObject> shown = track();
    values_.enabled = shown != nullptr;
    values_.hasUnitView = unit() != nullptr;
    values_.note.clear();
    if (!shown || values_.hasUnitView) return;
    // Without a unit there are two cases: a player that exists but has no matching unit, and no
    // player at all.
    values_.note = localizedString(shown->player() ? "Inspector_AudioEffectUnavailable"
                                                   : "Inspector_AudioEffectWithoutMedia");
}

void AudioUnitPropertiesViewController::beginParameterGesture() {
    AudioTrackPlayer* shown = player();
    // A second begin is ignored, so the snapshot stays the one from the start of the drag.
    if (gesture_ || !shown || !unit()) return;
    gesture_ = Gesture{shown->chainGeneration(), shown->unitConfigurations()};
    // While the drag lasts the player records nothing itself: the release records one step.
    shown->unregisterPropertyListenerCallback();
}

void AudioUnitPropertiesViewController::endParameterGesture() {
    if (!gesture_) return;
    const Gesture gesture = std::move(*gesture_);
    // Cleared before the edit below, so that the gesture already counts as ended while the step is
    // recorded.
    gesture_.reset();
    std::shared_ptr<CompositionAudioTrackObject> shown = track();
    AudioTrackPlayer* shownPlayer = shown ? shown->player() : nullptr;
    if (!shownPlayer) return;
    // Comes before the remaining returns, because each of them would otherwise leave the player
    // without its listener.
    shownPlayer->registerPropertyListenerCallback();
    // A chain replaced under the drag took the dragged unit with it: nothing of it to record.
    if (shownPlayer->chainGeneration() != gesture.generation) return;
    // A press and release that changed nothing leaves no empty undo step.
    if (shownPlayer->unitConfigurations() == gesture.previous) return;
    // The new values are already in the unit; the edit only registers the configuration from
    // before the drag.
    const Status recorded = edit("Audio Effect", [&](CompositionBaseObject&) -> Status {
        shown->registerForUndoWithPreviousConfiguration(gesture.previous);
        return {};
    });
    logIfFailed(recorded, "The effect's change cannot be undone");
}

Status AudioUnitPropertiesViewController::setParameter(std::uint32_t parameterID, float value) {
    AudioEffectUnit* edited = unit();
    if (!edited) return fail("The effect is no longer on the track.");
    // Inside a drag the open gesture collects the change, so three calls make one step at the
    // release; outside one, this call opens and closes its own. The result is checked only after
    // closing, so a refused parameter still gives the player its listener back.
    const bool ownGesture = !gesture_;
    if (ownGesture) beginParameterGesture();
    const bool changed = edited->setParameter(parameterID, value);
    if (ownGesture) endParameterGesture();
    return changed ? Status() : Status(fail("The effect has no such setting."));
}

Status AudioUnitPropertiesViewController::choosePreset(std::int32_t presetNumber) {
    std::shared_ptr<CompositionAudioTrackObject> shown = track();
    if (!shown || !unit()) return fail("The effect is no longer on the track.");
    // Container and index are read up front, as the notification at the end may destroy this
    // group; nothing of it may be used after that. If a drag is open, begin does nothing and end
    // closes the drag, so both changes share one step.
    CompositionObjectsContainer* composition = container();
    const std::size_t index = unitIndex();
    beginParameterGesture();
    shown->setPresetForUnitAtIndex(presetNumber, index);
    endParameterGesture();
    // The pane shows the chosen preset by building the groups again, this one among them.
    NotificationCenter::defaultCenter().post(effectPresetChangedNotification, composition);
    return {};
}

std::vector<InspectorGroupViewController::TitleBarPreset>
AudioUnitPropertiesViewController::titleBarPresets() const {
    std::vector<TitleBarPreset> items;
    std::shared_ptr<CompositionAudioTrackObject> shown = track();
    if (!shown || !unit()) return items;
    const auto presets = shown->presetsOfUnitAtIndex(unitIndex());
    if (!presets) return items;
    // An index outside the list leaves every item unchecked.
    const int checked = shown->indexOfCurrentlySelectedPresetForUnitAtIndex(unitIndex());
    for (std::size_t i = 0; i < presets->size(); ++i)
        items.push_back({(*presets)[i].presetName, int(i) == checked});
    return items;
}

void AudioUnitPropertiesViewController::titleBarPresetChosen(std::size_t index) {
    std::shared_ptr<CompositionAudioTrackObject> shown = track();
    if (!shown) return;
    const auto presets = shown->presetsOfUnitAtIndex(unitIndex());
    // The presets are fetched anew and may differ from those the menu showed, so the index is
    // checked again. What is passed on is the preset's own number, not its place in the list.
    if (!presets || index >= presets->size()) return;
    logIfFailed(choosePreset((*presets)[index].presetNumber), "The effect's preset was not chosen");
}

void AudioUnitPropertiesViewController::moveEffectUp() {
    moveBy(-1);
}

void AudioUnitPropertiesViewController::moveEffectDown() {
    moveBy(+1);
}

void AudioUnitPropertiesViewController::moveBy(int delta) {
    const std::string group = "effect_" + unitName();
    const Status moved = edit("Move Effect", [&](CompositionBaseObject& object) -> Status {
        auto* shown = dynamic_cast<CompositionAudioTrackObject*>(&object);
        if (!shown) return fail("The object has no sound.");
        const auto& names = shown->namesOfAllUsedEffects();
        const auto found = std::find(names.begin(), names.end(), group);
        if (found == names.end()) return fail("The effect is no longer on the track.");
        // Signed, so that moving the first effect up gives -1 and is refused instead of wrapping
        // round. With three effects, moving the last one down gives 3, which is refused as well.
        const long index = long(found - names.begin()) + delta;
        if (index < 0 || index >= long(names.size())) return fail("The effect is already at that end.");
        shown->moveEffect(group, std::size_t(index));
        return {};
    });
    logIfFailed(moved, "The effect was not moved");
}

void AudioUnitPropertiesViewController::removeEffect() {
    // The edit works with this local name alone, because the group may be dropped while the
    // removal is still running.
    const std::string group = "effect_" + unitName();
    // The track announces the removal and the pane drops this group on the way.
    const Status removed = edit("Remove Effect", [&](CompositionBaseObject& object) -> Status {
        object.removeEffect(group);
        return {};
    });
    logIfFailed(removed, "The effect was not removed");
}

} // namespace vtl
