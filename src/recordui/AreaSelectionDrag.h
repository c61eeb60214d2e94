#pragma once
// The mouse side of the area selection's content view, without a widget: what a press hits, how
// each drag step moves or resizes the area, the cursor zones around it and the border's dash
// phase. Coordinates are the view's: points with y up from the screen's lower-left corner.
// Owned by the content view; main thread.

#include "platform/foundation/Geometry.h"

#include <optional>
#include <vector>

namespace vtl {

enum class AreaHandle {
    Inside = 0,
    LowerLeft = 1,
    LowerRight = 2,
    UpperRight = 3,
    UpperLeft = 4,
    Lower = 5,
    Right = 6,
    Upper = 7,
    Left = 8,
    Outside = 9,
};

enum class AreaCursor { None, OpenHand, ClosedHand, Crosshair, ResizeUpDown, ResizeLeftRight };

struct AreaCursorZone {
    Rect rect;
    AreaCursor cursor;
};

namespace area_selection {

constexpr double dashLength = 12;
constexpr double dashPeriod = 24;
constexpr double dashStep = 1.5;
constexpr double movingSquareSide = 48;

// With fixed sizes only the inside moves the area; edges just outside it hit nothing.
AreaHandle hitTest(const Rect& area, Point p, bool allowsUserDefinedSize);
AreaCursor dragCursor(AreaHandle handle);
// Corners, edges and the inside, in the order the cursor areas are installed.
std::vector<AreaCursorZone> cursorZones(const Rect& area);
// The cursor of the first zone holding the point.
AreaCursor cursorAt(const std::vector<AreaCursorZone>& zones, Point p);

// One step of a drag of `handle` by (dx, dy): a move is pinned into `bounds`; a resize that leaves
// `bounds` or gets smaller than the drag minimum is refused (nullopt). `lockedRatio` (width /
// height) keeps the ratio: corners follow the horizontal motion, edges resize about the centre line.
std::optional<Rect> dragStep(AreaHandle handle, const Rect& area, double dx, double dy, const Rect& bounds,
                             std::optional<double> lockedRatio);

float advanceDashPhase(float phase);

// The border rectangle: the area grown by a point on each side, made integral.
Rect borderRect(const Rect& area);
// Where the eight handles go: lower-left, lower middle, lower-right, right middle, upper-right,
// upper middle, upper-left, left middle.
std::vector<Point> handlePoints(const Rect& border);
// `border` inset on each side by twice the percentages of its sides.
Rect safeAreaRect(const Rect& border, Size percentages);

} // namespace area_selection

// One press-drag-release on the content view.
class AreaSelectionDragTracker {
public:
    enum class StepResult { Ignored, Accepted, Refused, LeftScreen };

    AreaHandle mouseDown(const Rect& area, Point p, bool allowsUserDefinedSize);
    // `bounds` is the view's (the whole screen); a point outside it is on another screen.
    StepResult mouseDragged(Point p, const Rect& bounds, std::optional<double> lockedRatio);
    void mouseUp();

    bool isDragging() const { return dragging_; }
    AreaHandle clickedHandle() const { return handle_; }
    const Rect& area() const { return area_; }
    Point lastPoint() const { return last_; }

private:
    Rect area_;
    Point last_;
    AreaHandle handle_ = AreaHandle::Outside;
    bool dragging_ = false;
};

} // namespace vtl
