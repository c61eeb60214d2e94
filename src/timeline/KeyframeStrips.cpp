/*
 * Works out where the markers and rows of a clip's keyframe strip go, and turns presses, drags and
 * menu choices on them into changes of the composition. Marker places use one mapping,
 * contentInset plus the state time less the movie start times pixelsPerSecond; the marker drag and
 * the double click run it backwards, so both directions must change together. Group names become
 * rows, a sync compares those rows with the current names, and applying it edits them. Edits to
 * keyframes and effects go through an EditTransaction, which the marker drag holds open from press
 * to release.
 */
#include "timeline/KeyframeStrips.h"

#include "editing/EditTransaction.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionBaseState.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/CompositionRectangularState.h"
#include "model/MediaTrackCapability.h"
#include "model/TransitionCapability.h"
#include "model/VisualCapability.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/Log.h"
#include "timeline/ExpandedRows.h"
#include "timeline/KeyframeMarkerDrag.h"
#include "timeline/StripExpansion.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vtl {

namespace keyframestrips {

namespace {

double stripMovieStartOf(const CompositionBaseObject& object) {
    const MediaTrackCapability* media = object.asMediaTrack();
    return media ? media->movieStartTime() : 0;
}

} // namespace

// Three groups give 106 + 3 * 28 = 190; with none the height equals the collapsed one.
double expandedTrackHeight(std::size_t groupCount) {
    return collapsedTrackHeight + rowHeight * static_cast<double>(groupCount);
}

// With a movie start of 2 s and 100 pixels per second, a state at 5 s is centred at 10 + 3 * 100 =
// 310.
double markerCentreX(double stateTime, double movieStartTime, double pixelsPerSecond) {
    return contentInset + (stateTime - movieStartTime) * pixelsPerSecond;
}

Rect markerFrame(double stateTime, double movieStartTime, double pixelsPerSecond, double markerY) {
    return Rect{markerCentreX(stateTime, movieStartTime, pixelsPerSecond) - markerWidth / 2, markerY,
                markerWidth, markerHeight};
}

double rowMarkerY() {
    return (rowHeight - markerHeight) / 2;
}

double markerOpacity(double centreX, const Rect& containerBounds, bool duringTransition) {
    const double left = containerBounds.minX() + contentInset;
    const double right = containerBounds.maxX() - contentInset;
    // The distance past the nearer edge of the usable band, 0 within it. Three points outside give
    // 1 - 0.6 = 0.4, which the cap during a transition lowers to 0.2.
    const double outside = centreX < left ? left - centreX : centreX > right ? centreX - right : 0;
    const double inBand = std::max(0.0, static_cast<double>(1.0f - 0.2f * static_cast<float>(outside)));
    return duringTransition ? std::min(inBand, transitionMarkerOpacity) : inBand;
}

// Taking off the object's start time makes the bounds comparable with state times. A side without
// a transition stays empty and matches no state.
TransitionBounds transitionBounds(const CompositionBaseObject& object) {
    TransitionBounds bounds;
    const auto* rectangular = dynamic_cast<const CompositionRectangularObject*>(&object);
    if (!rectangular) return bounds;
    const std::shared_ptr<CompositionBaseObject> from = rectangular->fromTransition();
    if (const TransitionCapability* incoming = from ? from->asTransition() : nullptr)
        bounds.incomingEnd = incoming->transitionEndTimeInGlobalTime() - object.startTime();
    const std::shared_ptr<CompositionBaseObject> to = rectangular->toTransition();
    if (const TransitionCapability* outgoing = to ? to->asTransition() : nullptr)
        bounds.outgoingStart = outgoing->transitionStartTimeInGlobalTime() - object.startTime();
    return bounds;
}

Rect relevantRect(const CompositionBaseObject& object, const Rect& stripBounds, double pixelsPerSecond) {
    double left = stripBounds.minX() + contentInset;
    // The right edge is fixed before a transition shifts the left one. In a strip at x 0, 4 s at
    // 50 pixels per second end at 210; a transition ending 1 s after the snap start moves the left
    // edge to 60, leaving a width of 150.
    const double right = left + std::max(0.0, object.snapDuration() * pixelsPerSecond);
    const auto* rectangular = dynamic_cast<const CompositionRectangularObject*>(&object);
    const std::shared_ptr<CompositionBaseObject> from = rectangular ? rectangular->fromTransition() : nullptr;
    if (const TransitionCapability* transition = from ? from->asTransition() : nullptr)
        left += (transition->transitionEndTimeInGlobalTime() - object.snapStartTime()) * pixelsPerSecond;
    // The clip's end bounds it: the part after a transition is shorter, not moved.
    left = std::min(left, right);
    return Rect{left, stripBounds.minY(), right - left, stripBounds.height()};
}

std::optional<Rect> hintBand(const Rect& relevant, std::optional<double> visibleMinX) {
    Rect band{relevant.minX(), 5, relevant.width(), stripHintHeight - 10};
    // Only the left edge moves: a part from 10 to 210 seen from 150 on keeps 60 points. A view
    // starting past the end gives a negative width, which the test below rejects too.
    if (visibleMinX && *visibleMinX > band.minX())
        band = Rect{*visibleMinX, band.minY(), band.maxX() - *visibleMinX, band.height()};
    if (relevant.width() < 10 || band.width() < 10) return std::nullopt;
    return band;
}

RowName rowName(const std::string& groupName) {
    const std::string prefix = effectPrefix;
    // "effect_Blur" is shown as "Blur", while internalName keeps the prefix because the sync
    // compares that name with the group names.
    if (groupName.starts_with(prefix)) return {groupName, groupName.substr(prefix.size()), true};
    return {groupName, groupName, false};
}

RowSync syncExpandedAttributes(const std::vector<RowName>& rows, const std::vector<std::string>& names) {
    RowSync sync;
    auto hasRow = [&](const std::string& name) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const RowName& row) { return row.internalName == name; });
    };
    // Only effect rows are dropped; an attribute row stays even when its name is gone from the
    // list.
    for (const RowName& row : rows)
        if (row.isEffect && std::find(names.begin(), names.end(), row.internalName) == names.end())
            sync.toRemove.push_back(row.internalName);
    // The index is the place in the full list of names: rows A and C against names A, B, C put B
    // at 1.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!hasRow(names[i])) sync.toInsert.emplace_back(names[i], i);
    // The order is worked out only when no row comes or goes, so a pass that inserts or removes
    // leaves it empty.
    if (sync.changesHeight()) return sync;
    for (const std::string& name : names) {
        if (!hasRow(name)) break;
        sync.order.push_back(name);
    }
    return sync;
}

std::optional<int> effectMoveForLabelDrag(const std::vector<RowName>& rows, std::size_t i, double y) {
    if (i >= rows.size() || !rows[i].isEffect) return std::nullopt;
    if (y >= 0) return i + 1 < rows.size() ? std::optional<int>(1) : std::nullopt;
    // With rows opacity, effect_Blur and effect_Glow, dragging Glow up gives -1, but Blur gets
    // nothing because an attribute row lies above it.
    if (i >= 1 && rows[i - 1].isEffect) return -1;
    return std::nullopt;
}

double markerDragTime(double x, double pixelsPerSecond, double movieStartTime, double snapDuration,
                      const std::vector<double>& otherStateTimes, bool shift) {
    // The negated comparison refuses NaN along with zero and negative scales, before the division.
    if (!(pixelsPerSecond > 0)) return movieStartTime;
    const double t = (x - contentInset) / pixelsPerSecond + movieStartTime;
    const double lo = movieStartTime;
    const double hi = movieStartTime + snapDuration;
    const double clamped = std::min(hi, std::max(lo, t));
    // Tests the unclamped time, so a pointer beyond either end pins the state to that end and not
    // to a neighbour near it.
    if (shift || t < lo || t > hi) return clamped;
    // The first state within the window wins, not the nearest, so the result depends on the order
    // passed in. At 5 s a state at 5.03 s attracts the marker.
    for (double other : otherStateTimes)
        if (other > clamped - snapSeconds && other < clamped + snapSeconds) return other;
    return clamped;
}

std::vector<std::shared_ptr<CompositionBaseState>> stripStates(const CompositionBaseObject& object) {
    std::vector<std::shared_ptr<CompositionBaseState>> states = object.states();
    const std::shared_ptr<CompositionBaseState> none = object.noneAnimationState();
    // The list may already hold the none-animation state, and a second entry would give it two
    // markers.
    if (none && !object.isAnimationEnabled() && std::find(states.begin(), states.end(), none) == states.end())
        states.insert(states.begin(), none);
    return states;
}

std::vector<std::shared_ptr<CompositionBaseState>> rowStates(const CompositionBaseObject& object,
                                                             const std::string& internalName) {
    std::vector<std::shared_ptr<CompositionBaseState>> states =
        object.statesForAttributeGroupNamed(internalName);
    const std::shared_ptr<CompositionBaseState> none = object.noneAnimationState();
    std::erase(states, none);
    return states;
}

std::vector<std::shared_ptr<CompositionBaseState>>
shownStates(const std::vector<std::shared_ptr<CompositionBaseState>>& states, double movieStartTime,
            double pixelsPerSecond, std::optional<std::pair<double, double>> visibleX,
            const std::set<const CompositionBaseState*>& kept) {
    // Flags by index, because a marker already accepted can still lose its place to a later one;
    // the last loop then copies out in input order.
    std::vector<bool> shown(states.size(), false);
    std::unordered_map<std::int64_t, std::size_t> lastInColumn;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const CompositionBaseState* state = states[i].get();
        if (!state) continue;
        // Kept states are not entered in the column map, so they neither hide a neighbour nor are
        // hidden by one.
        if (kept.count(state)) {
            shown[i] = true;
            continue;
        }
        const double x = markerCentreX(state->time(), movieStartTime, pixelsPerSecond);
        // A NaN would pass through the clamp below, and converting it to an integer is undefined
        // behaviour.
        if (!std::isfinite(x)) continue;
        // Half a marker is allowed for on each side: with a span starting at 100, a centre at 92
        // reaches 101 and stays, one at 90 reaches 99 and goes.
        if (visibleX && (x + markerWidth / 2 < visibleX->first || x - markerWidth / 2 > visibleX->second))
            continue;
        // Far beyond any strip's width the columns need not be told apart.
        const auto column = static_cast<std::int64_t>(std::floor(std::clamp(x, -1e15, 1e15)));
        // Columns are whole points: centres at 310.2 and 310.9 share column 310, so the later
        // replaces the earlier, while 311.0 starts its own.
        auto [last, first] = lastInColumn.try_emplace(column, i);
        if (!first) {
            shown[last->second] = false;
            last->second = i;
        }
        shown[i] = true;
    }
    std::vector<std::shared_ptr<CompositionBaseState>> out;
    for (std::size_t i = 0; i < states.size(); ++i)
        if (shown[i]) out.push_back(states[i]);
    return out;
}

std::vector<MarkerMenuItem> markerMenu(uint32_t stateTimingKind, bool removable) {
    static const char* const titles[] = {
        "CompositionAnimationTimingFuctionLinear", "CompositionAnimationTimingFuctionEaseInOut",
        "CompositionAnimationTimingFuctionEaseIn", "CompositionAnimationTimingFuctionEaseOut"};
    std::vector<MarkerMenuItem> items;
    // The kind is also the index into titles, so that array has to follow the order of the timing
    // values. A state kind above 3 leaves no curve checked.
    for (uint32_t kind = 0; kind < 4; ++kind)
        items.push_back({MarkerMenuItem::Kind::TimingCurve, titles[kind], kind, kind == stateTimingKind});
    items.push_back({MarkerMenuItem::Kind::Separator, {}, 0, false});
    items.push_back(
        {MarkerMenuItem::Kind::Remove, "_SequencerView_RemoveStateMenuTitle", 0, false, removable});
    return items;
}

CurrentTimeStates statesAtCurrentTime(const CompositionObjectsContainer& container, double currentTime) {
    CurrentTimeStates found;
    for (const auto& object : container.cachedOnlyObjects()) {
        // The span is widened by the tolerance at both ends, so a state at a clip's very edge is
        // still found when the time is just past it.
        if (!object || object->snapStartTime() > currentTime + stateTimeTolerance ||
            object->snapEndTime() < currentTime - stateTimeTolerance)
            continue;
        // States are looked up in object time, and an object is recorded only when at least one of
        // its states matches.
        for (const auto& state :
             object->statesForTime(currentTime - object->startTime(), TimeTolerance::Loose)) {
            found.states.insert(state.get());
            found.objects.insert(object.get());
        }
    }
    return found;
}

} // namespace keyframestrips

bool ExpandedRows::expand(const std::vector<std::string>& names) {
    if (isExpanded()) return false;
    for (const std::string& name : names)
        rows_.push_back(keyframestrips::rowName(name));
    return true;
}

void ExpandedRows::insert(const std::string& name, std::size_t index) {
    // A place past the end appends instead of forming an iterator out of range.
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(std::min(index, rows_.size())),
                 keyframestrips::rowName(name));
}

bool ExpandedRows::remove(const std::string& internalName) {
    auto found = std::find_if(rows_.begin(), rows_.end(), [&](const keyframestrips::RowName& row) {
        return row.internalName == internalName;
    });
    if (found == rows_.end()) {
        logMessage("could not find the container to be removed");
        return false;
    }
    rows_.erase(found);
    return true;
}

bool ExpandedRows::apply(const keyframestrips::RowSync& sync) {
    // The sync lists insertions by ascending place, so each place counts on the earlier ones being
    // in already.
    for (const auto& [name, index] : sync.toInsert)
        insert(name, index);
    for (const std::string& name : sync.toRemove)
        remove(name);
    // After an insertion or removal the order list is empty, so the rows are not rearranged in the
    // same pass.
    if (sync.changesHeight()) return true;
    std::vector<keyframestrips::RowName> ordered;
    for (const std::string& name : sync.order)
        ordered.push_back(keyframestrips::rowName(name));
    // A name without a row stopped the ordering: the rest keep their places.
    if (ordered.size() == rows_.size()) rows_ = std::move(ordered);
    return false;
}

namespace {

void setStripTrackHeight(CompositionBaseObject& object, double height) {
    if (const auto& track = object.containerTrack()) track->setHeightInSequencer(static_cast<float>(height));
}

void recomputeStripTrackHeights(CompositionBaseObject& object) {
    if (CompositionObjectsContainer* container = object.compositionObjectsContainer())
        container->recomputeAllTrackHeights();
}

// An object without visual capability counts no groups, so expanding it leaves its track at the
// collapsed height.
std::size_t stripGroupCount(const CompositionBaseObject& object) {
    const VisualCapability* visual = object.asVisual();
    return visual ? visual->namesOfGroupedAnimationAttributes().size() : 0;
}

} // namespace

namespace {

void collapseTrack(const std::shared_ptr<CompositionObjectsContainerTrack>& track) {
    if (!track) return;
    track->setHeightInSequencer(static_cast<float>(keyframestrips::collapsedTrackHeight));
    if (CompositionObjectsContainer* container = track->objectsContainer())
        container->recomputeAllTrackHeights();
}

} // namespace

// Closes whatever strip is open, then opens the clicked one unless it was the open one. Switching
// from one strip to another fills both fields of the change.
StripExpansion::Change StripExpansion::toggle(CompositionBaseObject& clicked) {
    Change change;
    CompositionBaseObject* previous = expanded_;
    if (previous) {
        // The remembered track and the one the object is on now differ if the clip changed tracks
        // while expanded, so both get the collapsed height.
        collapseTrack(expandedTrack_.lock());
        setStripTrackHeight(*previous, keyframestrips::collapsedTrackHeight);
        change.collapsed = previous;
        expanded_ = nullptr;
        expandedTrack_.reset();
    }
    if (previous != &clicked) {
        setStripTrackHeight(clicked, keyframestrips::expandedTrackHeight(stripGroupCount(clicked)));
        // This is a plain pointer that a later toggle or collapse dereferences, so the object has
        // to live until then. The track is held weakly and may go earlier.
        expanded_ = &clicked;
        expandedTrack_ = clicked.containerTrack();
        change.expanded = &clicked;
    }
    recomputeStripTrackHeights(clicked);
    return change;
}

StripExpansion::Change StripExpansion::collapse() {
    Change change;
    if (!expanded_) return change;
    collapseTrack(expandedTrack_.lock());
    setStripTrackHeight(*expanded_, keyframestrips::collapsedTrackHeight);
    recomputeStripTrackHeights(*expanded_);
    change.collapsed = expanded_;
    expanded_ = nullptr;
    expandedTrack_.reset();
    return change;
}

KeyframeMarkerDrag::KeyframeMarkerDrag(CompositionObjectsContainer& container,
                                       std::shared_ptr<CompositionBaseObject> object,
                                       std::shared_ptr<CompositionBaseState> state, const GestureEvent& press,
                                       double pixelsPerSecond, Hooks hooks)
    : container_(container)
    , object_(std::move(object))
    , state_(std::move(state))
    , pixelsPerSecond_(pixelsPerSecond)
    , hooks_(std::move(hooks)) {
    if (!object_ || !state_) return;
    // Runs before the test for movability, so pressing a state that cannot move still brings the
    // current time to it, unless Option is held.
    if (!press.option && hooks_.setCurrentTime) hooks_.setCurrentTime(object_->startTime() + state_->time());
    if (!object_->canMoveState(state_)) return;
    edit_ = std::make_unique<EditTransaction>(container_, "Move Keyframe");
    if (!edit_->isOpen()) {
        // A null edit_ makes the drag inert: dragged and released test it and return.
        edit_.reset();
        return;
    }
    if (hooks_.selectState) hooks_.selectState(state_);
}

KeyframeMarkerDrag::~KeyframeMarkerDrag() {
    // A drag dropped without a release ends here and commits the changes made so far; after a
    // release this does nothing.
    released();
}

void KeyframeMarkerDrag::dragged(const GestureEvent& event) {
    if (!edit_) return;
    std::vector<double> others;
    // The dragged state is left out, otherwise it would snap to its own time and small moves would
    // stick.
    for (const auto& other : object_->states())
        if (other != state_) others.push_back(other->time());
    const double movieStart = keyframestrips::stripMovieStartOf(*object_);
    const double time = keyframestrips::markerDragTime(event.location.x, pixelsPerSecond_, movieStart,
                                                       object_->snapDuration(), others, event.shift);
    // A drag that never changes the time makes no step, and changed_ stays false, so the release
    // rolls back instead of committing.
    if (time != state_->time()) {
        edit_->step([&] {
            state_->setTime(time);
            object_->invalidate();
            return Status{};
        });
        changed_ = true;
    }
    if (!event.option && hooks_.setCurrentTime) hooks_.setCurrentTime(object_->startTime() + state_->time());
}

void KeyframeMarkerDrag::released() {
    if (!edit_) return;
    if (changed_) {
        // The state is taken out and put back once, at the end of the drag, and before the commit
        // that closes the edit.
        object_->removeAndReinsertState(state_);
        logIfFailed(edit_->commit(), "The keyframe was not moved");
    } else {
        edit_->rollback();
    }
    edit_.reset();
}

std::shared_ptr<CompositionBaseState> addStateFromRow(CompositionObjectsContainer& container,
                                                      CompositionBaseObject& object,
                                                      const std::string& internalName, double rowX,
                                                      double pixelsPerSecond) {
    auto* rectangular = dynamic_cast<CompositionRectangularObject*>(&object);
    if (!rectangular || !(pixelsPerSecond > 0)) return nullptr;
    // The reverse of markerCentreX: x 310 at 100 pixels per second with a movie start of 2 s gives
    // 5 s.
    const double time =
        (rowX - keyframestrips::contentInset) / pixelsPerSecond + keyframestrips::stripMovieStartOf(object);
    // Declared outside the step so the lambda can hand the new state out; it stays null when
    // creation fails.
    std::shared_ptr<CompositionBaseState> state;
    EditTransaction edit(container, "Add Keyframe");
    edit.step([&]() -> Status {
        state = rectangular->createNewStateForTime(time, internalName, NewStateValues::Interpolated);
        if (!state) return fail("The state could not be made.");
        if (auto* keyframe = dynamic_cast<CompositionRectangularState*>(state.get()))
            keyframe->setAnimationTimingKind(AnimationTimingKind::EaseInOut);
        if (!object.isAnimationEnabled()) object.enableAnimations();
        object.addNewState(state);
        return {};
    });
    if (!edit.commit()) return nullptr;
    return state;
}

bool moveEffectFromLabelDrag(CompositionObjectsContainer& container, CompositionBaseObject& object,
                             const std::vector<keyframestrips::RowName>& rows, std::size_t i, double y) {
    auto* rectangular = dynamic_cast<CompositionRectangularObject*>(&object);
    const std::optional<int> delta = keyframestrips::effectMoveForLabelDrag(rows, i, y);
    // A delta exists only when i is in range and names an effect row, which makes rows[i] valid in
    // the step.
    if (!rectangular || !delta) return false;
    EditTransaction edit(container, "Move Effect");
    edit.step([&] {
        rectangular->moveEffectBy(rows[i].internalName, *delta);
        return Status{};
    });
    return edit.commit().ok();
}

Status setKeyframeTimingFromMenu(CompositionObjectsContainer& container, CompositionBaseState& state,
                                 uint32_t timingKind) {
    // Tested before the transaction opens, so a state of another kind fails without starting an
    // edit.
    auto* keyframe = dynamic_cast<CompositionRectangularState*>(&state);
    if (!keyframe) return fail("The keyframe has no timing curve.");
    EditTransaction edit(container, "Keyframe Timing");
    edit.step([&] {
        // The number is cast without a range test, so callers must pass a kind that markerMenu
        // offers, 0 to 3.
        keyframe->setAnimationTimingKind(static_cast<AnimationTimingKind>(timingKind));
        return Status{};
    });
    return edit.commit();
}

Status removeKeyframeFromMenu(CompositionObjectsContainer& container, CompositionBaseObject& object,
                              const std::shared_ptr<CompositionBaseState>& state) {
    // Whether the state may be removed is not tested here; the menu item's enabled flag carries
    // that.
    EditTransaction edit(container, "Delete Keyframe");
    edit.step([&] {
        object.removeState(state);
        return Status{};
    });
    return edit.commit();
}

} // namespace vtl
