/*
 * Holds the playhead, the playing flag and the selections, and tells observers of a key when its
 * value changes. The time setters bring a time into range before comparing it with the stored one.
 * Selecting objects, chapter marks or a triggered state by default clears the other selections
 * first, and choosing a state or triggered state goes on to select the object it belongs to.
 * Deleting and pruning build a reduced list and pass it through setSelectedObjects, so the same
 * rules hold for them. resetWithoutNotifying writes the fields directly and bypasses the
 * notifications.
 */
#include "editing/EditingState.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionBaseState.h"
#include "model/CompositionBaseTriggeredState.h"
#include "model/CompositionChapterMark.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// Keeps the first of equal elements and their order: [a, b, a] becomes [a, b]. Each element is
// searched for in the output, so the cost grows with the square of the length.
template <class T> std::vector<T> withoutDuplicates(const std::vector<T>& list) {
    std::vector<T> out;
    out.reserve(list.size());
    for (const T& element : list)
        if (std::find(out.begin(), out.end(), element) == out.end()) out.push_back(element);
    return out;
}

// The shared owner of an object a state points to; null when nothing owns it any more.
std::shared_ptr<CompositionBaseObject> owned(CompositionBaseObject* object) {
    if (!object) return nullptr;
    return std::static_pointer_cast<CompositionBaseObject>(object->weak_from_this().lock());
}

} // namespace

// Built once, on first use. The objects go through a lambda because a pointer to
// setSelectedObjects could not supply its default scope; setting them by key therefore clears the
// other selections.
const KeyValueCodingTable<EditingState>& EditingState::keyValueTable() {
    static const auto table =
        KeyValueCodingTable<EditingState>()
            .property(currentTimeKey, &EditingState::currentTime, &EditingState::setCurrentTime)
            .property(isPlayingKey, &EditingState::isPlaying, &EditingState::setIsPlaying)
            .property(
                selectedObjectsKey, &EditingState::selectedObjects,
                [](EditingState& state, const ObjectList& objects) { state.setSelectedObjects(objects); })
            .property(selectedChaptermarksKey, &EditingState::selectedChaptermarks,
                      &EditingState::setSelectedChaptermarks)
            .property(selectedStateKey, &EditingState::selectedState, &EditingState::setSelectedState)
            .property(selectedTriggeredStateKey, &EditingState::selectedTriggeredState,
                      &EditingState::setSelectedTriggeredState);
    return table;
}

void EditingState::setCurrentTime(double seconds) {
    if (!std::isfinite(seconds)) {
        assertionFailure(__FILE__, __LINE__, "setCurrentTime: the time is not a finite number");
        return;
    }
    // Taken before the comparison, so setting the same time again still makes previousTime equal
    // to currentTime, though no observer is told.
    previousTime_ = currentTime_;
    const double time = std::max(seconds, 0.0);
    if (time == currentTime_) return;
    setObservedValue(currentTimeKey, currentTime_, time);
}

void EditingState::addTimeInterval(double deltaSeconds, double upperSeconds) {
    if (!std::isfinite(deltaSeconds) || !std::isfinite(upperSeconds)) {
        assertionFailure(__FILE__, __LINE__, "addTimeInterval: the interval is not a finite number");
        return;
    }
    // A negative upper bound counts as 0, since std::clamp needs its bounds in order. From 9, a
    // delta of 3 with an upper bound of 10 gives 10; a playhead already at 12 also comes back to
    // 10.
    const double time = std::clamp(currentTime_ + deltaSeconds, 0.0, std::max(upperSeconds, 0.0));
    if (time == currentTime_) return;
    setObservedValue(currentTimeKey, currentTime_, time);
}

void EditingState::setMaxTime(double seconds) {
    if (!std::isfinite(seconds)) {
        assertionFailure(__FILE__, __LINE__, "setMaxTime: the time is not a finite number");
        return;
    }
    // Lowering the end does not move the playhead; clampCurrentTimeToMaxTime does that when
    // called.
    maxTime_ = std::max(seconds, 0.0);
}

void EditingState::clampCurrentTimeToMaxTime() {
    if (currentTime_ <= maxTime_) return;
    setObservedValue(currentTimeKey, currentTime_, maxTime_);
}

void EditingState::setIsPlaying(bool playing) {
    if (playing == playing_) return;
    setObservedValue(isPlayingKey, playing_, playing);
}

void EditingState::stopPlaying(const std::function<void()>& beforeObservers) {
    if (!playing_) return;
    willChangeValueForKey(isPlayingKey);
    // Cleared before the clamp, so an observer of currentTime already reads isPlaying as false,
    // and a nested stopPlaying returns at once.
    playing_ = false;
    clampCurrentTimeToMaxTime();
    if (beforeObservers) beforeObservers();
    didChangeValueForKey(isPlayingKey);
}

void EditingState::setSelectedObjects(const ObjectList& objects, SelectionScope scope) {
    if (objects == selectedObjects_) return;
    // The objects are replaced below: clearing them first would tell observers of an empty
    // selection that never stood.
    if (scope == SelectionScope::DeselectEverythingElse) clearSelections(ClearObjects::No);
    ObjectList unique = withoutDuplicates(objects);
    // A list that differs from the selection only by repeats, such as [a, a] over [a], passes the
    // first comparison and ends here without notifying observers of the objects.
    if (unique == selectedObjects_) return;
    setObservedValue(selectedObjectsKey, selectedObjects_, std::move(unique));
}

void EditingState::setSelectedChaptermarks(const ChapterMarkList& marks) {
    if (marks == selectedChaptermarks_) return;
    // This empties the old chapter marks too, so observers of that key may hear of an empty list
    // before the new one.
    deselectEverything();
    setObservedValue(selectedChaptermarksKey, selectedChaptermarks_, withoutDuplicates(marks));
}

void EditingState::setSelectedState(const std::shared_ptr<CompositionBaseState>& state) {
    if (state != selectedState_) setObservedValue(selectedStateKey, selectedState_, state);
    // The default scope would clear the state stored just above, so the other selections are kept.
    // This runs even when the state is unchanged, which selects its object again; a null state
    // leaves the objects as they are.
    if (auto object = state ? owned(state->baseObject()) : nullptr)
        setSelectedObjects({object}, SelectionScope::KeepOtherSelections);
}

void EditingState::setSelectedTriggeredState(const std::shared_ptr<CompositionBaseTriggeredState>& state) {
    if (state != selectedTriggeredState_) {
        // Must come before the new value is stored, or it would clear that as well. Changing to
        // null therefore leaves nothing selected.
        deselectEverything();
        setObservedValue(selectedTriggeredStateKey, selectedTriggeredState_, state);
    }
    if (auto object = state ? owned(state->object()) : nullptr)
        setSelectedObjects({object}, SelectionScope::KeepOtherSelections);
}

void EditingState::deselectEverything() {
    clearSelections(ClearObjects::Yes);
}

void EditingState::clearSelections(ClearObjects objects) {
    // Observers run while the selections are being cleared and may ask for the same again; the
    // flag turns such a nested call into a no-op.
    if (deselecting_) return;
    deselecting_ = true;
    if (!selectedChaptermarks_.empty())
        setObservedValue(selectedChaptermarksKey, selectedChaptermarks_, ChapterMarkList{});
    if (objects == ClearObjects::Yes && !selectedObjects_.empty())
        setObservedValue(selectedObjectsKey, selectedObjects_, ObjectList{});
    if (selectedState_) setObservedValue(selectedStateKey, selectedState_, nullptr);
    if (selectedTriggeredState_)
        setObservedValue(selectedTriggeredStateKey, selectedTriggeredState_, nullptr);
    deselecting_ = false;
}

void EditingState::objectWillBeDeleted(const CompositionBaseObject* object) {
    if (!object) {
        setSelectedObjects({});
        return;
    }
    const auto found = std::find_if(selectedObjects_.begin(), selectedObjects_.end(),
                                    [object](const auto& selected) { return selected.get() == object; });
    if (found == selectedObjects_.end()) return;
    // Edited as a copy: erasing from selectedObjects_ itself would make setSelectedObjects find
    // the lists equal and tell nobody.
    ObjectList kept = selectedObjects_;
    kept.erase(kept.begin() + (found - selectedObjects_.begin()));
    setSelectedObjects(kept);
}

void EditingState::keepSelectedObjectsAmong(const ObjectList& present) {
    ObjectList kept;
    for (const auto& object : selectedObjects_)
        if (std::find(present.begin(), present.end(), object) != present.end()) kept.push_back(object);
    // kept is the selection with some entries left out, so equal sizes mean equal lists.
    if (kept.size() != selectedObjects_.size()) setSelectedObjects(kept);
}

void EditingState::resetWithoutNotifying() {
    // maxTime_ and playing_ keep their values.
    currentTime_ = 0;
    previousTime_ = 0;
    selectedObjects_.clear();
    selectedChaptermarks_.clear();
    selectedState_.reset();
    selectedTriggeredState_.reset();
}

} // namespace vtl
