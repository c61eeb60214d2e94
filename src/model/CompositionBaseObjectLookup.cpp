// Keyframe lookup of CompositionBaseObject: the keyframe at a time, the keyframes to interpolate
// between, insertion order and new keyframes. Every lookup holds the keyframe-list lock.

#include "model/CompositionBaseObject.h"
#include "model/EffectFilterDescriptions.h"
#include "model/TimeSortedSearch.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

const char effectGroupPrefix[] = "effect_";
constexpr std::size_t effectGroupPrefixLength = 7;

bool matchesTime(const CompositionBaseState& state, double time, TimeTolerance tolerance) {
    return std::fabs(state.time() - time) <
           (tolerance == TimeTolerance::Exact ? stateExactTimeTolerance : stateTimeTolerance);
}

// The keyframe lookup rule over one list: before the start the first, after the end the last,
// else the first one within the tolerance.
std::shared_ptr<CompositionBaseState> stateForTimeIn(const StateList& list, double time,
                                                     TimeTolerance tolerance, double duration) {
    if (list.empty()) return nullptr;
    if (time < 0) return list.front();
    if (time > duration) return list.back();
    for (const auto& state : list) {
        if (matchesTime(*state, time, tolerance)) return state;
    }
    return nullptr;
}

// Bracketing over one list, after the exact match was ruled out: the last enabled keyframe
// before the time and the first enabled one after it.
StateList bracket(const StateList& list, double time) {
    std::shared_ptr<CompositionBaseState> before;
    for (const auto& state : list) {
        if (state->isDisabled()) continue;
        if (state->time() > time) {
            if (before) return {before, state};
            return {state};
        }
        before = state;
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!(*it)->isDisabled()) return {*it};
    }
    return {};
}

// The index of the first keyframe whose time lies after the time.
std::size_t indexAfter(const StateList& list, double time) {
    return insertionIndexForTime(list.size(), std::nextafter(time, HUGE_VAL),
                                 [&](std::size_t i) { return list[i]->time(); });
}

// The group's keyframe for a setter: before the start the first, after the end the last, else the
// first one within the tolerance; found by a search over the list ascending by time.
template <typename GroupIndex>
std::shared_ptr<CompositionBaseState> groupStateForTimeIn(const StateList& list, double time,
                                                          TimeTolerance tolerance, const std::string& group,
                                                          double duration, const GroupIndex& index) {
    const std::size_t count = list.size();
    if (time < 0 || time > duration) {
        const std::size_t at = time < 0 ? index.first : index.last;
        return at < count ? list[at] : nullptr;
    }
    const double window = tolerance == TimeTolerance::Exact ? stateExactTimeTolerance : stateTimeTolerance;
    for (std::size_t i = indexAfter(list, time - window); i < count && list[i]->time() < time + window; ++i) {
        if (list[i]->carriesAttributeGroup(group) && matchesTime(*list[i], time, tolerance)) return list[i];
    }
    return nullptr;
}

// The bracketing rule of a group (see findStatesToInterpolateForTimeForAttributeGroupNamed) by
// searches around the time in the list and in the group's index instead of a copy of the group's
// keyframes.
template <typename GroupIndex>
CompositionBaseObject::GroupBracket
groupBracketIn(const StateList& list, double time, const std::string& group, double duration,
               const CompositionBaseState* noneState, const GroupIndex& index) {
    using GroupBracket = CompositionBaseObject::GroupBracket;
    GroupBracket result;
    const std::size_t count = list.size();
    if (count == 0) return result;
    if (index.enabled.empty()) {
        result.source = GroupBracket::Source::NoneAnimationState;
        result.from = noneState;
        return result;
    }
    result.source = GroupBracket::Source::Keyframes;
    auto pick = [&](std::size_t i) {
        result.from = list[i].get();
        result.fromIndex = i;
        return result;
    };
    if (time < 0) return pick(index.first);
    if (time > duration) return pick(index.last);
    for (std::size_t i = indexAfter(list, time - stateExactTimeTolerance);
         i < count && list[i]->time() < time + stateExactTimeTolerance; ++i) {
        if (list[i]->carriesAttributeGroup(group) && matchesTime(*list[i], time, TimeTolerance::Exact))
            return pick(i);
    }
    // The last enabled keyframe of the group at or before the time and the first one after it.
    const auto next = std::lower_bound(index.enabled.begin(), index.enabled.end(), indexAfter(list, time));
    if (next == index.enabled.begin()) return pick(*next);
    pick(*(next - 1));
    if (next != index.enabled.end()) {
        result.to = list[*next].get();
        result.toIndex = *next;
    }
    return result;
}

} // namespace

StateList CompositionBaseObject::bracketStatesInList(const StateList& list, double time) const {
    if (list.empty()) return {};
    if (time < 0) return {list.front()};
    if (time > duration()) return {list.back()};
    return bracket(list, time);
}

StateList CompositionBaseObject::statesForEffectNamed(const std::string& effectName,
                                                      NoneAnimationState noneAnimationState) const {
    StateList result;
    if (noneAnimationState == NoneAnimationState::Include && noneAnimationState_ &&
        noneAnimationState_->hasEffectNamed(effectName)) {
        result.push_back(noneAnimationState_);
    }
    RecursiveMutexLock lock(statesMutex_);
    for (const auto& state : states_) {
        if (state->hasEffectNamed(effectName)) result.push_back(state);
    }
    return result;
}

StateList CompositionBaseObject::statesForAttributeGroupNamed(const std::string& group) const {
    if (group.rfind(effectGroupPrefix, 0) == 0) {
        return statesForEffectNamed(group.substr(effectGroupPrefixLength), NoneAnimationState::Exclude);
    }
    StateList result;
    RecursiveMutexLock lock(statesMutex_);
    for (const auto& state : states_) {
        if (state->carriesAttributeGroup(group)) result.push_back(state);
    }
    return result;
}

StateList CompositionBaseObject::statesForTime(double time, TimeTolerance tolerance) const {
    StateList result;
    RecursiveMutexLock lock(statesMutex_);
    for (const auto& state : states_) {
        if (matchesTime(*state, time, tolerance)) result.push_back(state);
    }
    return result;
}

std::shared_ptr<CompositionBaseState> CompositionBaseObject::stateForTime(double time,
                                                                          TimeTolerance tolerance) const {
    RecursiveMutexLock lock(statesMutex_);
    return stateForTimeIn(states_, time, tolerance, duration());
}

std::shared_ptr<CompositionBaseState>
CompositionBaseObject::stateForTimeForEffectNamed(double time, TimeTolerance tolerance,
                                                  const std::string& effectName) const {
    return stateForTimeIn(statesForEffectNamed(effectName, NoneAnimationState::Exclude), time, tolerance,
                          duration());
}

std::shared_ptr<CompositionBaseState>
CompositionBaseObject::stateForTimeForAttributeGroupNamed(double time, TimeTolerance tolerance,
                                                          const std::string& group) const {
    RecursiveMutexLock lock(statesMutex_);
    return groupStateForTimeIn(states_, time, tolerance, group, duration(), groupKeyframes(group));
}

std::shared_ptr<CompositionBaseState>
CompositionBaseObject::stateForWritingAttributeGroupAtTime(double time, TimeTolerance tolerance,
                                                           const std::string& group) {
    std::shared_ptr<CompositionBaseState> other;
    {
        RecursiveMutexLock lock(statesMutex_);
        if (auto own = stateForTimeForAttributeGroupNamed(time, tolerance, group)) return own;
        // Where a new keyframe would go: the time clamped to the object's life.
        const double at = std::min(std::max(time, 0.0), duration());
        const auto found = std::find_if(states_.begin(), states_.end(), [&](const auto& state) {
            return matchesTime(*state, at, TimeTolerance::Exact);
        });
        if (found == states_.end()) return nullptr;
        other = *found;
    }
    // Outside the lock: taking the group on reads the object's values and notifies observers.
    other->enableAnimationsForAnimationProperty(group);
    return other->carriesAttributeGroup(group) ? other : nullptr;
}

std::size_t CompositionBaseObject::firstIndexAfter(double time) const {
    RecursiveMutexLock lock(statesMutex_);
    return indexAfter(states_, time);
}

StateList CompositionBaseObject::findStatesToInterpolateForTime(double time) const {
    if (!animationEnabled_) return {noneAnimationState_};
    RecursiveMutexLock lock(statesMutex_);
    if (states_.empty()) return {};
    if (time < 0) return {states_.front()};
    if (time > duration()) return {states_.back()};
    if (auto exact = stateForTimeIn(states_, time, TimeTolerance::Exact, duration())) return {exact};
    return bracket(states_, time);
}

CompositionBaseObject::GroupBracket
CompositionBaseObject::bracketForAttributeGroup(double time, const std::string& group) const {
    if (!animationEnabled_) {
        GroupBracket result;
        result.source = GroupBracket::Source::NoneAnimationState;
        result.from = noneAnimationState_.get();
        return result;
    }
    RecursiveMutexLock lock(statesMutex_);
    return groupBracketIn(states_, time, group, duration(), noneAnimationState_.get(), groupKeyframes(group));
}

const CompositionBaseObject::GroupKeyframes&
CompositionBaseObject::groupKeyframes(const std::string& group) const {
    if (auto found = groupKeyframes_.find(group); found != groupKeyframes_.end()) return found->second;
    GroupKeyframes made;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (!states_[i]->carriesAttributeGroup(group)) continue;
        if (made.first == GroupBracket::none) made.first = i;
        made.last = i;
        if (!states_[i]->isDisabled()) made.enabled.push_back(i);
    }
    made.enabled.shrink_to_fit();
    return groupKeyframes_.emplace(group, std::move(made)).first->second;
}

void CompositionBaseObject::keyframeGroupsChanged() {
    RecursiveMutexLock lock(statesMutex_);
    forgetGroupKeyframes();
}

StateList
CompositionBaseObject::findStatesToInterpolateForTimeForAttributeGroupNamed(double time,
                                                                            const std::string& group) const {
    RecursiveMutexLock lock(statesMutex_);
    const GroupBracket found = bracketForAttributeGroup(time, group);
    switch (found.source) {
    case GroupBracket::Source::NoKeyframes:
        return {};
    case GroupBracket::Source::NoneAnimationState:
        return {noneAnimationState_};
    case GroupBracket::Source::Keyframes:
        break;
    }
    StateList result{states_[found.fromIndex]};
    if (found.to) result.push_back(states_[found.toIndex]);
    return result;
}

StateList CompositionBaseObject::findStatesToInterpolateForTimeForEffectNamed(double,
                                                                              const std::string&) const {
    return {};
}

std::size_t CompositionBaseObject::indexForState(const CompositionBaseState& state) const {
    RecursiveMutexLock lock(statesMutex_);
    // Before every keyframe at or after its time.
    auto at = std::lower_bound(states_.begin(), states_.end(), state.time(),
                               [](const auto& member, double time) { return member->time() < time; });
    return static_cast<std::size_t>(at - states_.begin());
}

bool CompositionBaseObject::canCreateStateAtTime(double time) const {
    return stateForTime(time, TimeTolerance::Loose) == nullptr;
}

std::shared_ptr<CompositionBaseState> CompositionBaseObject::createNewStateForTime(double time,
                                                                                   NewStateValues values) {
    std::shared_ptr<CompositionBaseState> state = newStateOfStateClass();
    state->setUndoDisabled(undoDisabled());
    const double clamped = std::min(std::max(time, 0.0), duration());
    state->setTime(clamped);
    if (values == NewStateValues::Interpolated)
        fillStateWithInterpolatedValuesForTime(*state, startTime_ + clamped);
    return state;
}

void CompositionBaseObject::fillStateWithInterpolatedValuesForTime(CompositionBaseState& state,
                                                                   double compositionTime) {
    state.setTime(compositionTime - startTime_);
    std::shared_ptr<CompositionBaseState> source;
    if (animationEnabled_) {
        StateList found = findStatesToInterpolateForTime(compositionTime - startTime_);
        if (!found.empty()) source = found.front();
    }
    if (!source) source = noneAnimationState_;
    if (!source || source.get() == &state) return;
    state.setEffects(source->effects());
    // Numeric and colour values of every effect as the object shows them at that time.
    for (const auto& [effectName, values] : source->effectValues()) {
        const PlistDictionary* attributes = values.dictionaryValue();
        if (!attributes) continue;
        for (const auto& [attribute, value] : *attributes) {
            const FilterAttributeDescription* description =
                attributeDescriptionForAttribute(attribute, effectName);
            if (!description) continue;
            if (description->attributeClass == effectAttributeClassNumber) {
                const float interpolated = floatForEffectNamed(effectName, attribute, compositionTime);
                state.storeEffectValue(effectName, attribute,
                                       PropertyList(static_cast<double>(interpolated)));
            } else if (description->attributeClass == effectAttributeClassColor) {
                const RGBAColor interpolated = colorForEffectNamed(effectName, attribute, compositionTime);
                state.storeEffectValue(effectName, attribute, PropertyList(effectColorText(interpolated)));
            }
        }
    }
}

std::shared_ptr<CompositionBaseState> CompositionBaseObject::stateAtTime(double time, const StateList& list,
                                                                         std::size_t* index) {
    std::optional<std::size_t> found =
        indexInEffectAtTime(list.size(), time, [&](std::size_t i) { return list[i]->time(); });
    if (index) *index = found.value_or(0);
    return found ? list[*found] : nullptr;
}

} // namespace vtl
