/*
 * Works out what a mouse press on the selected area takes hold of and how each movement changes
 * the area. The tracker gets its handle from hitTest() at the press, then passes the distance from
 * the last accepted point to dragStep() for each drag event. Only an accepted step changes its
 * area and last point. The free functions keep no state and also supply the cursor zones, border,
 * handle points and dash phase for drawing. mouseDown() has to come before mouseDragged(), which
 * otherwise ignores the movement.
 */
#include "recordui/AreaSelectionDrag.h"

#include "platform/foundation/SinglePrecision.h"
#include "recordui/RecordAreaAttributes.h"

#include <cmath>

namespace vtl {

namespace area_selection {

namespace {

Rect squareAround(Point p, double side) {
    return Rect(p.x - side / 2, p.y - side / 2, side, side);
}

// Relies on the four corners being numbered in a row in AreaHandle, from LowerLeft to UpperLeft;
// reordering the enum would break it.
bool isCorner(AreaHandle handle) {
    return handle >= AreaHandle::LowerLeft && handle <= AreaHandle::UpperLeft;
}

} // namespace

// Edges are tried first and corners second, so a corner overrides the edge bands that overlap it.
// For an area from (100, 100), the point (105, 105) first hits the lower band, y 90 to 110, and
// then becomes LowerLeft. Both reach 10 points inwards as well, so Inside is reported only further
// in, unless the size is fixed.
AreaHandle hitTest(const Rect& r, Point p, bool allowsUserDefinedSize) {
    if (allowsUserDefinedSize) {
        AreaHandle hit = AreaHandle::Outside;
        const struct {
            Rect rect;
            AreaHandle handle;
        } edges[] = {
            {Rect(r.minX(), r.minY() - 10, r.width(), 20), AreaHandle::Lower},
            {Rect(r.maxX() - 10, r.minY(), 20, r.height()), AreaHandle::Right},
            {Rect(r.minX(), r.maxY() - 10, r.width(), 20), AreaHandle::Upper},
            {Rect(r.minX() - 10, r.minY(), 20, r.height()), AreaHandle::Left},
        };
        for (const auto& edge : edges)
            if (edge.rect.containsPoint(p)) {
                hit = edge.handle;
                break;
            }
        const struct {
            Point corner;
            AreaHandle handle;
        } corners[] = {
            {Point{r.minX(), r.minY()}, AreaHandle::LowerLeft},
            {Point{r.maxX(), r.minY()}, AreaHandle::LowerRight},
            {Point{r.maxX(), r.maxY()}, AreaHandle::UpperRight},
            {Point{r.minX(), r.maxY()}, AreaHandle::UpperLeft},
        };
        for (const auto& corner : corners)
            if (squareAround(corner.corner, 20).containsPoint(p)) {
                hit = corner.handle;
                break;
            }
        if (hit != AreaHandle::Outside) return hit;
    }
    return r.containsPoint(p) ? AreaHandle::Inside : AreaHandle::Outside;
}

AreaCursor dragCursor(AreaHandle handle) {
    switch (handle) {
    case AreaHandle::Inside:
        return AreaCursor::ClosedHand;
    case AreaHandle::LowerLeft:
    case AreaHandle::LowerRight:
    case AreaHandle::UpperRight:
    case AreaHandle::UpperLeft:
        return AreaCursor::Crosshair;
    case AreaHandle::Lower:
    case AreaHandle::Upper:
        return AreaCursor::ResizeUpDown;
    case AreaHandle::Right:
    case AreaHandle::Left:
        return AreaCursor::ResizeLeftRight;
    case AreaHandle::Outside:
        break;
    }
    return AreaCursor::None;
}

// The edge zones are 10 points shorter at both ends and so begin where the corner squares stop. An
// area 20 points wide leaves the lower and upper zones no width, and cursorAt() passes over empty
// zones.
std::vector<AreaCursorZone> cursorZones(const Rect& r) {
    return {
        {squareAround(Point{r.minX(), r.minY()}, 20), AreaCursor::Crosshair},
        {squareAround(Point{r.maxX(), r.minY()}, 20), AreaCursor::Crosshair},
        {squareAround(Point{r.maxX(), r.maxY()}, 20), AreaCursor::Crosshair},
        {squareAround(Point{r.minX(), r.maxY()}, 20), AreaCursor::Crosshair},
        {Rect(r.minX() + 10, r.minY() - 10, r.width() - 20, 20), AreaCursor::ResizeUpDown},
        {Rect(r.minX() + 10, r.maxY() - 10, r.width() - 20, 20), AreaCursor::ResizeUpDown},
        {Rect(r.minX() - 10, r.minY() + 10, 20, r.height() - 20), AreaCursor::ResizeLeftRight},
        {Rect(r.maxX() - 10, r.minY() + 10, 20, r.height() - 20), AreaCursor::ResizeLeftRight},
        {r.insetBy(10, 10), AreaCursor::OpenHand},
    };
}

AreaCursor cursorAt(const std::vector<AreaCursorZone>& zones, Point p) {
    for (const AreaCursorZone& zone : zones)
        if (!zone.rect.isEmpty() && zone.rect.containsPoint(p)) return zone.cursor;
    return AreaCursor::None;
}

std::optional<Rect> dragStep(AreaHandle handle, const Rect& old, double dx, double dy, const Rect& bounds,
                             std::optional<double> lockedRatio) {
    if (handle == AreaHandle::Outside) return std::nullopt;
    // A ratio that is zero, negative, infinite or not a number counts as unlocked, which also
    // keeps the divisions below from failing.
    const bool locked = lockedRatio && std::isfinite(*lockedRatio) && *lockedRatio > 0;
    // At a corner the vertical motion is replaced by one derived from dx. With ratio 2, dragging
    // LowerLeft by dx 10 gives dy 5, and 200 x 100 becomes 190 x 95. At LowerRight and UpperLeft
    // width and height grow with opposite signs of dx and dy, so dy is negated.
    if (locked && isCorner(handle)) {
        dy = dx / *lockedRatio;
        if (handle == AreaHandle::LowerRight || handle == AreaHandle::UpperLeft) dy = -dy;
    }
    double x = old.minX(), y = old.minY(), w = old.width(), h = old.height();
    switch (handle) {
    case AreaHandle::Inside:
        x += dx;
        y += dy;
        break;
    case AreaHandle::LowerLeft:
        x += dx;
        y += dy;
        w -= dx;
        h -= dy;
        break;
    case AreaHandle::LowerRight:
        y += dy;
        w += dx;
        h -= dy;
        break;
    case AreaHandle::UpperRight:
        w += dx;
        h += dy;
        break;
    case AreaHandle::UpperLeft:
        x += dx;
        w -= dx;
        h += dy;
        break;
    case AreaHandle::Lower:
        y += dy;
        h -= dy;
        break;
    case AreaHandle::Right:
        w += dx;
        break;
    case AreaHandle::Upper:
        h += dy;
        break;
    case AreaHandle::Left:
        x += dx;
        w -= dx;
        break;
    case AreaHandle::Outside:
        break;
    }
    // An edge drag sets one side, and the other follows, spread evenly about the centre. With
    // ratio 2, pulling Upper by 10 turns 200 x 100 into 220 x 110 and moves x back by 10.
    if (locked) {
        if (handle == AreaHandle::Lower || handle == AreaHandle::Upper) {
            const double newWidth = singlePrecision(*lockedRatio * h);
            x -= (newWidth - w) / 2;
            w = newWidth;
        } else if (handle == AreaHandle::Right || handle == AreaHandle::Left) {
            const double newHeight = w / *lockedRatio;
            y -= (newHeight - h) / 2;
            h = newHeight;
        }
    }
    Rect moved(x, y, w, h);
    // A move keeps the size and is pushed back instead of refused: 200 wide at x 850 in bounds
    // ending at 1000 goes to 800. The lower limits come last, so an area larger than the bounds
    // lines up with their minimum edges.
    if (handle == AreaHandle::Inside) {
        if (moved.maxX() > bounds.maxX()) moved.origin.x = bounds.maxX() - moved.width();
        if (moved.maxY() > bounds.maxY()) moved.origin.y = bounds.maxY() - moved.height();
        if (moved.minX() < bounds.minX()) moved.origin.x = bounds.minX();
        if (moved.minY() < bounds.minY()) moved.origin.y = bounds.minY();
        return moved;
    }
    // A resize is taken whole or not at all; it is not cut to fit. This test follows the ratio
    // correction because that can push the other side out of the bounds.
    if (!bounds.containsRect(moved) || moved.width() < record_area::minimumDragSide ||
        moved.height() < record_area::minimumDragSide)
        return std::nullopt;
    return moved;
}

// Subtracting once is enough for a phase from 0 up to 24, as a step adds only 1.5: 22.5 reaches 24
// and returns to 0, after 16 steps in all.
float advanceDashPhase(float phase) {
    float next = phase + static_cast<float>(dashStep);
    if (next >= static_cast<float>(dashPeriod)) next -= static_cast<float>(dashPeriod);
    return next;
}

Rect borderRect(const Rect& area) {
    return area.insetBy(-1, -1).integral();
}

std::vector<Point> handlePoints(const Rect& r) {
    const double halfWidth = singlePrecision(r.width() / 2);
    const double halfHeight = singlePrecision(r.height() / 2);
    return {
        Point{r.minX(), r.minY()}, Point{r.minX() + halfWidth, r.minY()},
        Point{r.maxX(), r.minY()}, Point{r.maxX(), r.minY() + halfHeight},
        Point{r.maxX(), r.maxY()}, Point{r.minX() + halfWidth, r.maxY()},
        Point{r.minX(), r.maxY()}, Point{r.minX(), r.minY() + halfHeight},
    };
}

// The percentage counts double on each side: 5 % of a width of 1000 insets by 100 left and right
// and leaves 800.
Rect safeAreaRect(const Rect& r, Size percentages) {
    const double insetX = singlePrecision(2 * percentages.width * r.width() / 100);
    const double insetY = singlePrecision(2 * percentages.height * r.height() / 100);
    return r.insetBy(insetX, insetY);
}

} // namespace area_selection

namespace as = area_selection;

// A press outside the area also starts a drag, but with the handle Outside, so mouseDragged()
// ignores its steps.
AreaHandle AreaSelectionDragTracker::mouseDown(const Rect& area, Point p, bool allowsUserDefinedSize) {
    area_ = area;
    last_ = p;
    dragging_ = true;
    handle_ = as::hitTest(area, p, allowsUserDefinedSize);
    return handle_;
}

AreaSelectionDragTracker::StepResult
AreaSelectionDragTracker::mouseDragged(Point p, const Rect& bounds, std::optional<double> lockedRatio) {
    if (!dragging_ || handle_ == AreaHandle::Outside) return StepResult::Ignored;
    if (!bounds.containsPoint(p)) return StepResult::LeftScreen;
    const std::optional<Rect> next =
        as::dragStep(handle_, area_, p.x - last_.x, p.y - last_.y, bounds, lockedRatio);
    // After a refused step, or a point off the screen, the last point stays where it was. The next
    // step then covers the whole distance from there, so the area catches up with the pointer.
    if (!next) return StepResult::Refused;
    area_ = *next;
    last_ = p;
    return StepResult::Accepted;
}

// Handle and area are kept, so the result can still be read after the release.
void AreaSelectionDragTracker::mouseUp() {
    dragging_ = false;
}

} // namespace vtl
