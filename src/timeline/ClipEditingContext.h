#pragma once
// What the clip-editing gestures work on: the composition, the window's editing state (selection
// and playhead), the usage counters and the timeline's geometry (time scale and rows); and the
// pointer as the gestures read it. Plain values; nothing in them is owned: the window controller
// outlives every gesture it starts.

#include "platform/foundation/Geometry.h"
#include "timeline/GestureEvent.h"

#include <functional>

namespace vtl {

class CompositionObjectsContainer;
class EditingState;
class SequencerGeometry;
class UsageStatistics;

struct ClipEditingContext {
    CompositionObjectsContainer* container = nullptr;
    EditingState* editingState = nullptr;
    UsageStatistics* usage = nullptr; // may be null: nothing is counted
    const SequencerGeometry* geometry = nullptr;
    // Commits the inspector's pending edits before a gesture starts (may be empty).
    std::function<void()> takeValuesFromInspector;
};

// Where a forwarded mouse event stands in a gesture; GrabLost: the grab went before the release.
enum class ClipMousePhase { Down, Dragged, Up, GrabLost };

} // namespace vtl
