#pragma once
// The geometry of the point chooser over the sheet's preview: where a drag may put the point and
// where the two rings of its image go. Pure functions of view values; the view that draws and takes
// the mouse is the sheet's.

#include "platform/foundation/Geometry.h"

namespace vtl {

// The point kept within the composition as the viewer shows it (between its corners).
Point clampedPointDragPosition(Point viewPoint, const Rect& compositionInView);

struct PointDragRings {
    // Diameters in pixels of the backing store; both rings share the hole.
    double whiteOuterDiameter = 0;
    double redOuterDiameter = 0;
    double innerDiameter = 0;
};
// The rings for a view of the size at the backing scale factor: a quarter of the smaller side.
PointDragRings pointDragRings(Size viewSize, double backingScaleFactor);

} // namespace vtl
