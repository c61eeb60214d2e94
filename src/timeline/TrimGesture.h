#pragma once
// Dragging a clip's trim handle: media clips move their in or out point within the media, other
// clips their start or end on the timeline. The edge snaps to other clips' edges, keeps the clip
// at least 0.25 s long, never passes 0, and an overlap with a neighbour is hinted as a transition
// that the release makes. The playhead follows the moved edge. One trim is one undo step, opened
// at the press. Owned by the timeline controller for one window; main thread.

#include "editing/EditTransaction.h"
#include "editing/timeline/ClipEdges.h"
#include "editing/timeline/ClipTrim.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Result.h"
#include "timeline/ClipEditingContext.h"

#include <memory>
#include <optional>

namespace vtl {

// What one accepted drag step did and what to show.
struct TrimStep {
    bool edgeMoved = false;
    // The duration popover appears with the first accepted step of a trim.
    bool openPopover = false;
    double durationSeconds = 0;
    // The transition hint over the body, in seconds from the clip's start time.
    bool showsTransitionHint = false;
    double hintFromSeconds = 0;
    double hintToSeconds = 0;
    std::shared_ptr<CompositionBaseObject> hintOther;
};

class TrimGesture {
public:
    explicit TrimGesture(const ClipEditingContext& context);
    ~TrimGesture();
    TrimGesture(const TrimGesture&) = delete;
    TrimGesture& operator=(const TrimGesture&) = delete;

    bool mouseDown(const std::shared_ptr<CompositionBaseObject>& object, TrimEdge edge,
                   const GestureEvent& pointer);
    // None when the position is refused (the clip stays as at the last accepted one).
    std::optional<TrimStep> mouseDragged(const GestureEvent& pointer);
    // Makes the transition the trim called for and ends the undo step.
    Status mouseUp();
    Status grabLost() { return mouseUp(); }
    // The window closes mid-trim: everything is taken back.
    void cancel();

    bool isTrimming() const { return object_ != nullptr; }
    bool popoverOpened() const { return popoverOpened_; }

private:
    double pixelsPerSecond() const;
    double snapped(double t) const;

    ClipEditingContext context_;
    std::shared_ptr<CompositionBaseObject> object_;
    TrimEdge edge_ = TrimEdge::End;
    double mouseDownTime_ = 0;
    bool popoverOpened_ = false;
    bool changed_ = false;
    std::optional<EditTransaction> transaction_;
    // The model's trim of the clip: its dependent clips follow the edge.
    std::optional<ClipTrim> trim_;
};

} // namespace vtl
