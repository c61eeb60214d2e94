#pragma once
// Makes room in the timeline for a snippet inserted (not laid over) at a time: what runs across
// the time is split there, and everything from the time on moves later by the snippet's duration
// less twice the transition time, but at least 0.1 s. Runs inside its caller's EditTransaction, as
// one of its steps, so the split and the move are part of the caller's one undo step.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Result.h"
#include "snippets/SnippetBuildContext.h"

namespace vtl {

inline constexpr double minimumSnippetInsertionShiftSeconds = 0.1;

// The move for a snippet of that duration and transition time.
double snippetInsertionShift(double durationSeconds, double transitionTimeSeconds);

// Does nothing in overlay mode. Transitions, generated speech and the objects in except are not
// split. Refuses times and durations that are not finite, changing nothing.
Status splitForSnippetInsertionIfNecessary(CompositionObjectsContainer& container, SnippetInsertMode mode,
                                           double transitionTimeSeconds, double durationSeconds,
                                           double timeSeconds, const ObjectList& except);

} // namespace vtl
