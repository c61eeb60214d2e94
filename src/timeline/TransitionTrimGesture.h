#pragma once
// Dragging a transition clip's own handles: the beginning handle moves where the blend starts, the
// end handle where it ends, within the overlap of the two clips (the transition's span stays). The
// handle keeps the distance to the pointer it had at the press, and a pointer past either limit
// holds the edge at that limit. One drag is one undo step, opened at the press and left out when
// nothing moved. Owned by the clip interaction for one window; main thread.

#include "editing/EditTransaction.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Result.h"
#include "timeline/ClipEditingContext.h"

#include <memory>
#include <optional>

namespace vtl {

class TransitionTrimGesture {
public:
    explicit TransitionTrimGesture(const ClipEditingContext& context);
    ~TransitionTrimGesture();
    TransitionTrimGesture(const TransitionTrimGesture&) = delete;
    TransitionTrimGesture& operator=(const TransitionTrimGesture&) = delete;

    // False for anything but a transition. Pointer locations are timeline coordinates.
    bool mouseDown(const std::shared_ptr<CompositionBaseObject>& transition, bool beginning,
                   const GestureEvent& pointer);
    // Whether the blend's edge moved.
    bool mouseDragged(const GestureEvent& pointer);
    Status mouseUp();
    // The window closes mid-drag: everything is taken back.
    void cancel();

    bool isTrimming() const { return transition_ != nullptr; }

private:
    double pixelsPerSecond() const;
    double edgeTime() const;

    ClipEditingContext context_;
    std::shared_ptr<CompositionBaseObject> transition_;
    bool beginning_ = true;
    // Pointer time minus the edge's time at the press.
    double pressOffsetSeconds_ = 0;
    bool changed_ = false;
    std::optional<EditTransaction> transaction_;
};

} // namespace vtl
