#pragma once
// Where the area selection's magnifier goes and what each of its spots shows, without a widget:
// the window follows the pointer on the side where it fits, and each spot magnifies the
// neighbourhood of one point, which is all of the screen that needs grabbing. Coordinates are
// screen-local points with y up unless said otherwise. Owned by the area selection window; main
// thread.

#include "platform/foundation/Geometry.h"

#include <vector>

namespace vtl {

// One magnified picture: `point` of the screen lands in the middle of `rect` of the view.
struct MagnifierSpot {
    Point point;
    Rect rect;
    int factor = 3;
};

// Drawing a spot: view = (screen + translation) * factor.
struct MagnifierSpotTransform {
    double factor = 1;
    Point translation;
};

namespace area_magnifier {

constexpr int pointFactor = 3;
constexpr int cornerFactor = 2;
constexpr double viewSide = 200;
constexpr double margin = 20;

// The single spot that follows the pointer.
MagnifierSpot spotForPoint(const Rect& viewBounds, Point p);
// Four quarters showing the area's corners: lower-left, lower-right, upper-right, upper-left.
std::vector<MagnifierSpot> spotsForArea(const Rect& viewBounds, const Rect& area);
MagnifierSpotTransform spotTransform(const MagnifierSpot& spot);
// The part of the screen (0, 0, width, height) a spot shows, in whole points; empty when the spot
// shows only what lies beyond the screen.
Rect spotSourceRect(const MagnifierSpot& spot, Size screenSize);

} // namespace area_magnifier

// Keeps the magnifier beside the pointer. Each axis has an offset that changes sign when the
// magnifier would leave the screen on that side.
class MagnifierPlacement {
public:
    // Offsets start at 2.5 % of the screen's size.
    explicit MagnifierPlacement(const Rect& screenFrame);
    // The magnifier window's origin (global points) for the pointer at `p` (screen-local).
    Point place(Point p, Size magnifierSize);
    double offsetX() const { return offsetX_; }
    double offsetY() const { return offsetY_; }

private:
    Rect screen_;
    float offsetX_;
    float offsetY_;
};

} // namespace vtl
