#pragma once
// Carries out what a clip's contextual menu offers: the timeline's own commands (animations on or
// off, remove, masks, dependent tracks, stretch modes, the neighbour moves, an animation at the
// playhead), the document's menu commands, and the requests that open popovers or the renaming.
// Every change is one undo step. An item chosen after an undo took its object or its neighbour
// away, or after the condition that offered it stopped holding, does nothing. Borrows the
// document and the window's editing state, which outlive it. Main thread only.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"
#include "timeline/ClipMenuSpec.h"

#include <functional>
#include <memory>
#include <optional>

namespace vtl {

class CompositionBaseTriggeredState;
class CompositionDocument;
class EditingState;

// What the menu asks of the window for the items that open something.
struct ClipMenuHost {
    std::function<void(const std::shared_ptr<CompositionBaseObject>&)> showClipDetails;
    std::function<void(const std::shared_ptr<CompositionBaseObject>&)> showMaskRelationPopover;
    std::function<void(const std::shared_ptr<CompositionBaseObject>&)> showDependentTrackPopover;
    std::function<void(const std::shared_ptr<CompositionBaseObject>&)> rename;
    std::function<void()> toggleShowFPS;
    // The clip view's frame of an object, for the debugging output; none without a clip.
    std::function<std::optional<Rect>(const CompositionBaseObject&)> clipFrame;
};

enum class ClipMenuResult {
    Performed,
    Skipped, // no longer applies: nothing changed
    Refused, // the model would not take it: nothing changed (the window beeps)
};

// How much a clip overlaps its neighbour after a move with a transition.
inline constexpr double neighbourTransitionSeconds = 0.5;

class ClipMenuActions {
public:
    ClipMenuActions(CompositionDocument& document, EditingState& editing, ClipMenuHost host = {});

    ClipMenuResult perform(const ClipMenuItem& item);

    // Shift: the clip moves until it touches the neighbour; Transition: 0.5 s further, and the
    // overlap becomes a transition; Extend: the clip grows until it touches it.
    ClipMenuResult moveToNeighbour(const std::shared_ptr<CompositionBaseObject>& object, NeighbourSide side,
                                   NeighbourMove move);
    ClipMenuResult removeObjects(const ObjectList& objects);
    ClipMenuResult setStretchMode(const std::shared_ptr<CompositionBaseObject>& object, int tag);
    ClipMenuResult addAnimation(const std::shared_ptr<CompositionBaseObject>& object,
                                const PlistDictionary& animation);

private:
    CompositionObjectsContainer* container() const;
    bool isInComposition(const CompositionBaseObject& object) const;
    // The objects still in the composition, in order.
    ObjectList present(const ObjectList& objects) const;
    ClipMenuResult setAnimationsOfSelection(bool enabled);
    ClipMenuResult removeMask(const std::shared_ptr<CompositionBaseObject>& object);
    ClipMenuResult separateDependentTracks(const ObjectList& owners);
    ClipMenuResult generateSnippet(const ObjectList& objects);
    void printDebugInfo() const;

    CompositionDocument& document_;
    EditingState& editing_;
    ClipMenuHost host_;
};

} // namespace vtl
