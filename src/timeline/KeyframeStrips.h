#pragma once
// The keyframe strip of a clip as plain data: track heights when a strip is expanded into one row
// per attribute group, marker places and fading, the rows a strip should have and how to get
// there, the marker drag (clamped, snapping, one undo step) and the row gestures (a double click
// adds a state, a label drag moves an effect).

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionBaseState;
class CompositionObjectsContainer;

namespace keyframestrips {

inline constexpr double contentInset = 10;
inline constexpr double markerWidth = 18;
inline constexpr double markerHeight = 24;
inline constexpr double stripMarkerY = 4;
inline constexpr double rowHeight = 28;
inline constexpr double collapsedTrackHeight = 106;
// A drag snaps onto another state less than this far away.
inline constexpr double snapSeconds = 0.05;
inline constexpr const char* effectPrefix = "effect_";

double expandedTrackHeight(std::size_t groupCount);
// The centre of a state's marker in its container: trimmed media shows its states where they are
// in the media.
double markerCentreX(double stateTime, double movieStartTime, double pixelsPerSecond);
Rect markerFrame(double stateTime, double movieStartTime, double pixelsPerSecond, double markerY);
// Markers in a row sit in its middle.
double rowMarkerY();
// Full inside the container's usable band, fading by 0.2 a point outside it, gone from 5 points;
// a state within a transition into or out of the clip is never more than faint.
inline constexpr double transitionMarkerOpacity = 0.2;
double markerOpacity(double centreX, const Rect& containerBounds, bool duringTransition = false);

// Where an object's keyframes lie within its transitions, in object time: before the end of the
// incoming one, after the start of the outgoing one. Read once per layout instead of per marker.
struct TransitionBounds {
    std::optional<double> incomingEnd;
    std::optional<double> outgoingStart;
    bool contains(double stateTime) const {
        return (incomingEnd && stateTime < *incomingEnd) || (outgoingStart && stateTime > *outgoingStart);
    }
};
TransitionBounds transitionBounds(const CompositionBaseObject& object);

// The part of a strip over the clip's own time: from the content inset, or from the end of an
// incoming transition, to the clip's end. Presses outside it do not toggle the rows.
Rect relevantRect(const CompositionBaseObject& object, const Rect& stripBounds, double pixelsPerSecond);
// The band the hover hint is drawn in, in the strip's top part: its left edge follows the visible
// part of the timeline, so the hint stays readable on a clip scrolled half out of view. Nothing
// when the band is too small to show anything.
inline constexpr double stripHintHeight = 34;
std::optional<Rect> hintBand(const Rect& relevant, std::optional<double> visibleMinX);

struct RowName {
    std::string internalName;  // the group name, "effect_" plus the filter name for effects
    std::string effectiveName; // the filter name for effects, else the group name
    bool isEffect = false;
};
RowName rowName(const std::string& groupName);

// What a strip's rows need to match the object's group names: rows to insert (name and place),
// effect rows to remove, and, when neither, the order the rows take.
struct RowSync {
    std::vector<std::pair<std::string, std::size_t>> toInsert;
    std::vector<std::string> toRemove;
    std::vector<std::string> order;
    bool changesHeight() const { return !toInsert.empty() || !toRemove.empty(); }
};
RowSync syncExpandedAttributes(const std::vector<RowName>& rows, const std::vector<std::string>& names);

// The effect move of a drag on the label of row i to y (row coordinates, outside the row): one
// place down below it unless last, one place up above it when the row above is an effect row.
// Attribute-group rows never move.
std::optional<int> effectMoveForLabelDrag(const std::vector<RowName>& rows, std::size_t i, double y);

// The time a dragged state takes for the pointer at x (container coordinates): clamped to the
// clip's media range, snapped onto another state's time within snapSeconds unless Shift is held
// or the pointer is outside the range. otherStateTimes: in the object's state order.
double markerDragTime(double x, double pixelsPerSecond, double movieStartTime, double snapDuration,
                      const std::vector<double>& otherStateTimes, bool shift);

// The states the strip shows markers for, in time order: the keyframes, and while the object's
// animation is off the none-animation state it shows then, first (it is never moved or selected,
// but its curve can be set).
std::vector<std::shared_ptr<CompositionBaseState>> stripStates(const CompositionBaseObject& object);

// Of `states` (a strip's or a row's, in the order their markers are stacked), those given a
// marker: those whose marker reaches into the visible span of x (all while it is not known), and
// of markers less than a point apart only the last, drawn over the others and taking their
// clicks; `kept` states always (the selected one, one being dragged). The markers are bounded by
// what can be seen, not by the keyframes an object holds: 120,000 took seconds to make and draw.
std::vector<std::shared_ptr<CompositionBaseState>>
shownStates(const std::vector<std::shared_ptr<CompositionBaseState>>& states, double movieStartTime,
            double pixelsPerSecond, std::optional<std::pair<double, double>> visibleX,
            const std::set<const CompositionBaseState*>& kept);

// The states a row shows: never the none-animation state.
std::vector<std::shared_ptr<CompositionBaseState>> rowStates(const CompositionBaseObject& object,
                                                             const std::string& internalName);

// A marker's menu: the four timing curves (the state's own checked), a separator, remove (not
// for the none-animation state, which the object keeps).
struct MarkerMenuItem {
    enum class Kind { TimingCurve, Separator, Remove } kind;
    std::string titleKey;
    uint32_t timingKind = 0;
    bool checked = false;
    bool enabled = true;
};
std::vector<MarkerMenuItem> markerMenu(uint32_t stateTimingKind, bool removable = true);

// The keyframes highlighted as in force at the current time: those within the loose time
// tolerance of it, of every object whose span reaches it within that tolerance; and their objects.
struct CurrentTimeStates {
    std::set<const CompositionBaseState*> states;
    std::set<const CompositionBaseObject*> objects;
};
CurrentTimeStates statesAtCurrentTime(const CompositionObjectsContainer& container, double currentTime);

} // namespace keyframestrips

// A double click in a row: a new eased state for the row's group at the pointer, with the
// object's animation switched on; one undo step. Answers the new state.
std::shared_ptr<CompositionBaseState> addStateFromRow(CompositionObjectsContainer& container,
                                                      CompositionBaseObject& object,
                                                      const std::string& internalName, double rowX,
                                                      double pixelsPerSecond);
// A label drag past the row's edge: the effect moves one place; one undo step.
bool moveEffectFromLabelDrag(CompositionObjectsContainer& container, CompositionBaseObject& object,
                             const std::vector<keyframestrips::RowName>& rows, std::size_t i, double y);
// A marker menu's choice, as one undo step: the keyframe's timing curve, or its removal. Fails,
// changing nothing, when the composition cannot change now.
Status setKeyframeTimingFromMenu(CompositionObjectsContainer& container, CompositionBaseState& state,
                                 uint32_t timingKind);
Status removeKeyframeFromMenu(CompositionObjectsContainer& container, CompositionBaseObject& object,
                              const std::shared_ptr<CompositionBaseState>& state);

} // namespace vtl
