#pragma once
// Editing on the preview canvas without any widget: what a pointer press hits (a helper line, a
// handle of a selected object, an object, or nothing), the selection that follows, and what a drag
// then does to the model (move, corner resize, rotation, an effect's centre or mask, a helper line,
// a rubber band), with snapping to other objects and to the canvas; arrow nudges, trackpad
// rotation and pinch, the wheel rule, the context menu as data and the decisions of a drop. Points
// arrive in view points with y up (the canvas view's lower-left corner is the origin) and are
// turned into canvas units with the placement the container view gave. One drag of objects is one
// edit transaction from the press to the release: one undo step, or nothing while the composition
// refuses changes. Owned by the canvas view; the container and the editing state
// are not owned. Main thread only.

#include "editing/EditTransaction.h"
#include "editing/EditingState.h"
#include "editing/EffectApplying.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/SnappingGuide.h"
#include "platform/foundation/AffineTransform.h"
#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionRectangularObject;
class CompositionTextObject;

// Keyboard modifiers as read at the event (Command is the Ctrl key).
struct CanvasModifiers {
    bool shift = false;
    bool option = false;
    bool command = false;
};

// Where the canvas lies in its view (all view points, y up).
struct CanvasPlacement {
    float offsetX = 0, offsetY = 0;
    float displayScalingX = 1, displayScalingY = 1;
    // The canvas as shown.
    Size representedBoundsSize;
};

// What was hit at a press.
enum class CanvasHandle : int32_t {
    None = -1,
    LowerLeft = 0,
    LowerRight = 1,
    UpperRight = 2,
    UpperLeft = 3,
    EffectCenter = 4,
    // Only an anchor: resizing about the centre.
    Center = 5,
    Rotate = 6,
};

// 0 objects, 1 an effect's centre, 2 an effect's mask.
enum class CanvasDragMode : int32_t { Objects = 0, EffectCenter = 1, EffectMask = 2 };

// Kinds of handle drawn over the objects.
enum class CanvasHandleKind { Corner, EditedTextCorner, EffectCenter, MaskCorner, Rotate };

struct CanvasHandleMark {
    CanvasHandleKind kind = CanvasHandleKind::Corner;
    // Canvas units, turned with the object.
    Point position;
    // The object's rotation, degrees clockwise (for the rotate handle's picture).
    float rotationDegrees = 0;
};

// One selected object as it was at the press.
struct CanvasSelectionRecord {
    std::shared_ptr<CompositionRectangularObject> object;
    Rect startRect;
    AffineTransform inverseTransform;
    float rotation = 0;
    float scale = 1;
    // Only while a mask is edited.
    std::optional<Rect> mask;
};

// One entry of the canvas's context menu.
struct CanvasMenuItem {
    enum class Action { None, Separator, SelectObject, Remove, Copy };
    Action action = Action::None;
    std::string title;
    bool enabled = false;
    int indentation = 0;
    std::shared_ptr<CompositionBaseObject> object;
};

// The document commands the context menu offers; enabled only where the window says so.
enum class CanvasDocumentCommand { Delete, Copy };

// What the canvas does with a drag hovering over it.
enum class CanvasDropOperation { None, Copy };

class CanvasEditController {
public:
    // Half the side of a handle's hit box, view points (the handle is drawn 16 points wide).
    static constexpr double handleHitHalfSize = 16;
    // A rotate drag shorter than this (canvas units) changes nothing.
    static constexpr double rotateDeadZone = 3;
    // The time window around the playhead in which an object counts as present.
    static constexpr double presenceSlackSeconds = 0.01;
    // The smallest scaling a pinch leaves.
    static constexpr double minimumPinchScale = 0.01;

    CanvasEditController(EditingState& state);
    ~CanvasEditController();
    CanvasEditController(const CanvasEditController&) = delete;
    CanvasEditController& operator=(const CanvasEditController&) = delete;

    // The container edited (null: every input does nothing).
    void setObjectsContainer(const std::shared_ptr<CompositionObjectsContainer>& container);
    void setPlacement(const CanvasPlacement& placement) { placement_ = placement; }
    const CanvasPlacement& placement() const { return placement_; }
    // How far above the top edge the rotate handle sits, canvas units (its picture's height).
    void setRotateHandleDistance(double distance) { rotateHandleDistance_ = distance; }
    double rotateHandleDistance() const { return rotateHandleDistance_; }

    Point canvasPointFromViewPoint(Point viewPoint) const;
    Point viewPointFromCanvasPoint(Point canvasPoint) const;
    // Snap tolerance in canvas units (5 view points at the horizontal scaling).
    double snapTolerance() const;

    // --- Effect editing
    CanvasDragMode displayAndDragMode() const { return mode_; }
    void setDisplayAndDragMode(CanvasDragMode mode) { mode_ = mode; }
    const std::string& currentlyEditingEffectName() const { return effectName_; }
    void setCurrentlyEditingEffectName(const std::string& name) { effectName_ = name; }
    // Modes 1 and 2 without an effect name fall back to 0; the mode that holds now.
    CanvasDragMode effectiveMode();

    // --- Pointer
    void mouseDown(Point viewPoint, CanvasModifiers modifiers);
    void mouseDragged(Point viewPoint, CanvasModifiers modifiers);
    void mouseUp(Point viewPoint);
    // A drag that loses its mouse-up (a popup took the grab, the window went inactive) ends as if
    // released where it last was, so its transaction commits.
    void cancelDrag();
    bool isDragging() const { return pressed_; }
    // Rebuilds the selection records and snapping candidates from the selection at the current time.
    void collectMouseDownObjectAttributes();
    // The records alone; the candidates (every other object's edges) are gathered when first
    // needed, not at every step of a scrub or change of selection.
    void collectSelectionRecords();

    CanvasHandle clickedHandle() const { return clickedHandle_; }
    const std::vector<CanvasSelectionRecord>& selectionRecords() const { return records_; }
    bool isInDragSelection() const { return inDragSelection_; }
    // Canvas units.
    const Rect& dragSelectionRect() const { return dragSelectionRect_; }
    static Point oppositePointForHandle(CanvasHandle handle, const Rect& rect);

    // --- Snapping
    const std::vector<SnappingGuide>& horizontalSnappingCandidates() const {
        ensureSnappingCandidates();
        return xCandidates_;
    }
    const std::vector<SnappingGuide>& verticalSnappingCandidates() const {
        ensureSnappingCandidates();
        return yCandidates_;
    }
    const std::vector<SnappingGuide>& activeHorizontalGuides() const { return activeX_; }
    const std::vector<SnappingGuide>& activeVerticalGuides() const { return activeY_; }
    // Where the guides' one-pixel lines go: each guide's position times the device pixels per view
    // point and the view points per canvas unit, rounded, every place once and in ascending order.
    // Thousands of objects share edges, so the matched guides hold the same places many times
    // over; a line painted again over itself in its opaque colour changes no pixel.
    static std::vector<double> guideLinePixels(const std::vector<SnappingGuide>& guides,
                                               double pixelsPerPoint, double pointsPerUnit);
    Point snapDeltaForDraggingObjects(double time, Point delta) const;
    Point snapDeltaForPoint(Point point) const;
    void redoSnappingIndexes();
    void invalidateAllEdges();

    // --- Helper lines: x positions in the horizontal list, y in the vertical one (canvas units).
    const std::vector<SnappingGuide>& horizontalHelperLines() const { return helperX_; }
    const std::vector<SnappingGuide>& verticalHelperLines() const { return helperY_; }
    void setHelperLines(const std::vector<double>& horizontal, const std::vector<double>& vertical);
    std::vector<double> horizontalHelperLinePositions() const;
    std::vector<double> verticalHelperLinePositions() const;
    // The index of the last helper line strictly within 2 view points of the position.
    std::optional<std::size_t> guideAtPosition(double position,
                                               const std::vector<SnappingGuide>& guides) const;
    bool isDraggingHelperLine() const { return draggingGuide_.has_value(); }
    // Told after a helper line was added, moved or removed (the window stores them with the
    // document).
    void setHelperLinesChangedHandler(std::function<void()> handler) {
        helperLinesChanged_ = std::move(handler);
    }

    // --- Overlays: the handles of one selected object at the current time, in drawing order.
    std::vector<CanvasHandleMark> handleMarksForObject(const CompositionBaseObject& object);
    // The object whose text is being edited in place (its corners are drawn as such); not owned.
    // Another object, or none, ends the edit under way.
    void setCurrentlyRenamingTextObject(const CompositionBaseObject* object);
    // The text typed into the in-place editor. The whole edit, from its first change to its end,
    // is one undo step.
    void editedTextChanged(CompositionTextObject& object, const std::string& text);
    const CompositionBaseObject* currentlyRenamingTextObject() const { return renamingObject_; }

    // --- Keys and gestures (each setter makes its own undo step).
    enum class ArrowKey { Left, Right, Down, Up };
    void nudge(ArrowKey key, CanvasModifiers modifiers);
    // Degrees, counter-clockwise positive.
    void rotateGesture(double degrees, CanvasModifiers modifiers);
    void magnifyGesture(double magnification, CanvasModifiers modifiers);
    // A zoomed canvas scrolls unless Option is held; otherwise the wheel scrubs.
    static bool wheelScrollsCanvas(double zoomFactor, CanvasModifiers modifiers);
    // The time step of a changed-phase wheel event with the deltas in scroll units.
    static double wheelTimeDelta(double deltaX, double deltaY);

    // --- Context menu: empty when no object is present at the current time.
    std::vector<CanvasMenuItem> contextMenuItems(const std::string& selectTitle,
                                                 const std::string& removeTitle,
                                                 const std::string& copyTitle) const;
    // Whether the window can run a document command now; none: disabled.
    void setDocumentCommandValidator(std::function<bool(CanvasDocumentCommand)> validator) {
        commandValidator_ = std::move(validator);
    }

    // --- Drops: the rectangular object under the view point that would take an effect or an
    // animation group (the last drawn first), in canvas units; none when nothing is hit.
    std::shared_ptr<CompositionRectangularObject> dropTargetAtViewPoint(Point viewPoint,
                                                                        bool skipLockedTracks) const;

    // Whether the object's track is locked.
    static bool isOnLockedTrack(const CompositionBaseObject& object);
    // Why the object would not take the dragged effect or animation group now; none when it would.
    std::optional<EffectRefusal> dropRefusal(const CompositionBaseObject& object,
                                             const EffectApplication& what) const;
    // Puts the dropped effect or animation group on the target at the current time, as one undo
    // step; whether the target took it.
    bool dropOnObject(const std::shared_ptr<CompositionBaseObject>& target, const EffectApplication& what);

private:
    // Gathers the snapping candidates when they were marked stale.
    void ensureSnappingCandidates() const;
    // The visible objects present at the time; with transitions, those come first (drawn below).
    enum class Transitions { Exclude, Include };
    ObjectList objectsPresentAt(double time, double slack, Transitions transitions) const;
    // The object's rectangle for handles at the time (scaled for kinds that set their rectangle).
    Rect handleRect(const CompositionRectangularObject& object, double time) const;
    bool hitHandle(const Rect& handleCenterRectBox, Point c) const;
    void pressHelperLineOrObject(Point c, CanvasModifiers modifiers);
    void dragObjects(Point c, CanvasModifiers modifiers);
    void resizeOrRotate(const CanvasSelectionRecord& record, Point cSnapped, CanvasModifiers modifiers,
                        bool fromCentre, double time);
    // The undo step's name for the drag begun at the press.
    std::string dragActionName();
    // One step of a trackpad gesture, named.
    void gestureStep(const char* actionName, const std::function<void()>& change);
    // Commits the drag's transaction, if one is open.
    void endGesture();
    void endTextEdit();
    void finishHelperLineDrag(Point c);
    void notifyHelperLines();

    EditingState& state_;
    std::shared_ptr<CompositionObjectsContainer> container_;
    CanvasPlacement placement_;
    double rotateHandleDistance_ = 16;
    CanvasDragMode mode_ = CanvasDragMode::Objects;
    std::string effectName_;

    bool pressed_ = false;
    Point mouseDownPoint_, lastMouseDraggedPoint_;
    CanvasHandle clickedHandle_ = CanvasHandle::None;
    std::weak_ptr<CompositionRectangularObject> clickedHandleObject_;
    Point handleHitDelta_;
    Point currentDragSnapOffset_;
    // Open from the drag's first change to its release.
    std::unique_ptr<EditTransaction> gesture_;
    // Open from the in-place text edit's first change to its end.
    std::unique_ptr<EditTransaction> textEdit_;
    bool inDragSelection_ = false;
    Rect dragSelectionRect_;
    std::vector<CanvasSelectionRecord> records_;

    // The candidates are gathered on demand once marked stale.
    mutable std::vector<SnappingGuide> xCandidates_, yCandidates_;
    mutable bool candidatesStale_ = false;
    std::vector<SnappingGuide> activeX_, activeY_;
    std::vector<SnappingGuide> helperX_, helperY_;
    // Index of the helper line dragged, and whether it is a y line.
    std::optional<std::size_t> draggingGuide_;
    bool draggingGuideIsVertical_ = false;
    std::function<void()> helperLinesChanged_;

    const CompositionBaseObject* renamingObject_ = nullptr;
    std::function<bool(CanvasDocumentCommand)> commandValidator_;
};

} // namespace vtl
