#pragma once
// The mouse handling of a clip body: a click selects (Ctrl toggles), a press moved 3 px (Manhattan)
// becomes a drag of the selection with its dependent tracks (the timeline model's moving group),
// masks and the transitions between them. Each drag step answers a preview as data (where the dragged clips
// are shown, the clips in the way, snap lines and targets, transition hints, the insert-into target); the
// release commits the move as one undo step, refuses it (the clips glide back) or offers an insertion. The
// model is not touched before the release. Owned by the timeline controller for one window; main thread.

#include "editing/EditTransaction.h"
#include "editing/timeline/ClipTimeIndex.h"
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"
#include "timeline/ClipEditingContext.h"
#include "timeline/InsertInto.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vtl {

inline constexpr double dragThresholdPixels = 3;

// Where a dragged clip is shown and the transition hint its body shows (clip-local seconds).
struct DraggedClipPreview {
    std::shared_ptr<CompositionBaseObject> object;
    Rect frame; // the clip view's frame in the timeline
    bool showsTransitionHint = false;
    double hintFromSeconds = 0;
    double hintToSeconds = 0;
    std::shared_ptr<CompositionBaseObject> hintOther;
};

struct ClipDragPreview {
    double timeDelta = 0; // the delta the clips are shown at (snapped, pushed right of 0)
    int32_t trackDelta = 0;
    bool droppable = false;
    ObjectList objectsInTheWay;
    std::set<int> snapXPositions;
    ObjectList snapObjects;
    std::vector<DraggedClipPreview> clips;
    // Neighbours that could take a transition at their beginning or end.
    ObjectList possibleTransitionsBeginning;
    ObjectList possibleTransitionsEnd;
    // Ctrl held over the middle of another clip: where it would go.
    std::shared_ptr<CompositionBaseObject> insertionTarget;
    double insertionAtSeconds = 0; // relative to the target's snap start
};

enum class ClipMouseUp {
    Nothing, // no gesture was under way
    Click,   // the selection changed
    Moved,   // the move is committed
    Refused, // nothing changed; the clips glide back
    InsertOffered,
};

struct [[nodiscard]] ClipDropResult {
    ClipMouseUp outcome = ClipMouseUp::Nothing;
    ObjectList draggedClips;
    std::optional<InsertOffer> offer;
    std::string error; // why a commit was refused, when the model said so
};

class ClipDragGesture {
public:
    explicit ClipDragGesture(const ClipEditingContext& context);
    ~ClipDragGesture();
    ClipDragGesture(const ClipDragGesture&) = delete;
    ClipDragGesture& operator=(const ClipDragGesture&) = delete;

    // False when the press starts nothing (a double click, a missing object).
    bool mouseDown(const std::shared_ptr<CompositionBaseObject>& object, const GestureEvent& pointer);
    // None below the threshold and for transitions.
    std::optional<ClipDragPreview> mouseDragged(const GestureEvent& pointer);
    ClipDropResult mouseUp(const GestureEvent& pointer);
    // The mouse grab went before the release: ends as a release at the last position.
    ClipDropResult grabLost();
    // The window closes mid-gesture: nothing is committed.
    void cancel();

    bool isPressed() const { return pressed_ != nullptr; }
    bool isDragging() const { return dragInitiated_; }
    const ObjectList& draggedClips() const { return dragging_; }

    // The media time a pointer over a clip body scrubs the thumbnails to (x and y in the clip,
    // y from its top); 0, no scrubbing, outside the clip's height.
    static double thumbScrubTime(Point inClip, double pixelsPerSecond, double movieStartSeconds);

private:
    void beginDrag();
    ClipDragPreview preview(const GestureEvent& pointer);
    double pixelsPerSecond() const;
    int32_t trackDeltaAt(double y) const;
    double insertTimeAt(double x) const;
    void reset();

    ClipEditingContext context_;
    std::shared_ptr<CompositionBaseObject> pressed_;
    int32_t mouseDownTrack_ = 0;
    Point dragStartPoint_;
    GestureEvent lastPointer_;
    bool dragInitiated_ = false;
    ObjectList dragging_;
    ObjectPointerSet draggingSet_;
    ObjectList notDragging_;
    bool overrideValid_ = false;
    double deltaOverride_ = 0;
    std::optional<EditTransaction> transaction_;
};

} // namespace vtl
