/*
 * Turns the nudge and delete keys into undoable edits of the current selection. Both kinds of move
 * ask the timeline model for a check before committing, so a refused move opens no transaction.
 * Deleting handles one kind of selection per key press: a triggered state goes before a keyframe
 * state, and clips are removed only when neither is selected.
 */
#include "timeline/KeyboardEditing.h"

#include "editing/EditTransaction.h"
#include "editing/EditingState.h"
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionBaseState.h"
#include "model/CompositionBaseTriggeredState.h"

#include <cmath>

namespace vtl {

bool KeyboardEditing::commitMove(const ObjectList& clips, int32_t trackDelta, double timeDelta) const {
    EditTransaction edit(*context_.container, "Move");
    edit.step([&] {
        return TimelineModel(*context_.container)
            .move(ClipMove{clips, trackDelta, timeDelta, MoveSnapped::No});
    });
    return static_cast<bool>(edit.commit());
}

bool KeyboardEditing::moveSelectedObjectsByTimeDelta(double deltaSeconds) const {
    if (!context_.container || !context_.editingState) return false;
    const ObjectList clips = context_.editingState->selectedObjects();
    if (clips.empty()) return false;
    // The selected clips' dependent clips keep time with them, as in a drag: the model checks them too.
    const DragCheck check = TimelineModel(*context_.container).check(ClipMove{clips, 0, deltaSeconds});
    if (!check.objectsInTheWay.empty() || !check.allowed) return false;
    // A nudge of 1/60 s that reports a space of 0.0167 is under the tolerance and goes through as
    // it is. A space of 0.0333 turns the shift of 0.0167 into -0.0167, which takes the clip back
    // to the neighbour's edge; copysign makes the same correction work to the left.
    if (!check.wouldCreateTransition || check.minimumAvailableSpace < nudgeOverlapToleranceSeconds)
        return commitMove(clips, 0, deltaSeconds);
    // Far into a neighbour: stop at its edge instead of making a transition.
    return commitMove(clips, 0, deltaSeconds - std::copysign(check.minimumAvailableSpace, deltaSeconds));
}

TrackMove KeyboardEditing::moveSelectedObjectsByTrackDelta(int32_t trackDelta) const {
    TrackMove result;
    if (!context_.container || !context_.editingState) return result;
    const ObjectList clips = context_.editingState->selectedObjects();
    if (clips.empty()) return result;
    // Their dependent clips change tracks with them, as in a drag.
    const DragCheck check = TimelineModel(*context_.container).check(ClipMove{clips, trackDelta, 0});
    // Stricter than a nudge in time: an overlap that a transition could join also refuses the
    // move. In that case the list of clips to shake can be empty, so callers must read moved to
    // learn the outcome.
    if (check.allowed && !check.wouldCreateTransition && check.objectsInTheWay.empty()) {
        result.moved = commitMove(clips, trackDelta, 0);
        return result;
    }
    result.shake = check.objectsInTheWay;
    return result;
}

bool KeyboardEditing::deleteBackward() const {
    if (!context_.container || !context_.editingState) return false;
    EditingState& editing = *context_.editingState;
    if (const auto triggered = editing.selectedTriggeredState()) {
        CompositionBaseObject* object = triggered->object();
        // A selected state without an object ends the key press here; the selected clips are not
        // deleted in its place.
        if (!object) return false;
        EditTransaction edit(*context_.container, "Delete");
        edit.step([&] {
            object->removeTriggeredState(triggered.get());
            return Status{};
        });
        // The selection changes only after the commit succeeds, so a refused deletion leaves the
        // state selected.
        if (!edit.commit()) return false;
        // A removed state stays selected no longer.
        editing.setSelectedTriggeredState(nullptr);
        return true;
    }
    if (const auto state = editing.selectedState()) {
        CompositionBaseObject* object = state->baseObject();
        if (!object) return false;
        EditTransaction edit(*context_.container, "Delete");
        edit.step([&] {
            object->removeState(state);
            object->invalidate();
            return Status{};
        });
        if (!edit.commit()) return false;
        editing.setSelectedState(nullptr);
        return true;
    }
    const ObjectList selected = editing.selectedObjects();
    if (selected.empty()) return false;
    EditTransaction edit(*context_.container, "Delete");
    if (!edit.status()) return false;
    // The loop below runs over its own list taken beforehand, so emptying the selection does not
    // shorten it.
    editing.setSelectedObjects({});
    edit.step([&] {
        for (const auto& object : selected) {
            // Transitions go with the clips they join.
            if (!object || object->isTransition()) continue;
            if (const auto owner = object->owningTrack()) owner->removeSubtrack(object.get());
            context_.container->removeObject(object.get());
        }
        return Status{};
    });
    return static_cast<bool>(edit.commit());
}

} // namespace vtl
