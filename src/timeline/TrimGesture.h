#pragma once
// Dragging a clip's trim handle: media clips move their in or out point within the media, other
// clips their start or end on the timeline. The edge snaps to other clips' edges, keeps the clip
// at least 0.25 s long, never passes 0, and an overlap with a neighbour is hinted as a transition
// that the release makes. The playhead follows the moved edge. One trim is one undo step, opened
// at the press. Owned by the timeline controller for one window; main thread.

#include "editing/EditTransaction.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Result.h"
#include "timeline/ClipEditingContext.h"
#include "timeline/DependentTrim.h"

#include <memory>
#include <optional>

namespace vtl {

inline constexpr double minimumClipSeconds = 0.25;

enum class TrimEdge { Beginning, End };

// Whether an edge may move to a time, and the neighbour it would then blend with or the clip that
// blocks it.
struct EdgeCheck {
    bool allowed = false;
    std::shared_ptr<CompositionBaseObject> other;
};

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

    static EdgeCheck canDragEdge(const CompositionObjectsContainer& container, TrimEdge edge,
                                 const CompositionBaseObject& object, double timeSeconds);

    // Moves one edge towards t as the handle does (media clips within their media, the others by
    // their times; never under the minimum length or across their transitions); t becomes where
    // the edge went, edgeOffset the edge's place in seconds from the start time. Answers whether
    // it moved.
    static bool moveEdge(CompositionBaseObject& object, TrimEdge edge, double& t, double& edgeOffset);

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
    std::optional<DependentTrim> dependents_;
};

} // namespace vtl
