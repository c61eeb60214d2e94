#pragma once
// The document's side of a clip's hover action menu: its answers to what can be done to an object
// at the playhead, and the commands the menu's items run. Each command is one undo step; an item
// chosen after its object left the composition (an undo in between) does nothing. Borrows the
// document and the window's editing state, which outlive it. Main thread only.

#include "timeline/ClipActionMenu.h"

#include <functional>
#include <memory>

namespace vtl {

class CompositionBaseObject;
class CompositionBaseTriggeredState;
class CompositionDocument;
class EditingState;

class ClipActionCommands final : public ClipActionQueries {
public:
    // Receives the smart-zoom phase just added, to open its inspector.
    using ShowTriggeredState = std::function<void(const std::shared_ptr<CompositionBaseTriggeredState>&)>;

    ClipActionCommands(CompositionDocument& document, EditingState& editing,
                       ShowTriggeredState showTriggeredState = {});

    bool canSplitObject(const CompositionBaseObject& object, double globalTime) const override;
    bool canAddAnimationMarker(const CompositionBaseObject& object, double globalTime) const override;
    bool canAddMutePhase(const CompositionBaseObject& object, double objectTime) const override;
    bool canAddSmartZoom(const CompositionBaseObject& object, double objectTime) const override;

    // Runs the item's command on the object at the playhead.
    void perform(ClipAction action, const std::shared_ptr<CompositionBaseObject>& object);

private:
    bool isInComposition(const CompositionBaseObject& object) const;

    CompositionDocument& document_;
    EditingState& editing_;
    ShowTriggeredState showTriggeredState_;
};

} // namespace vtl
