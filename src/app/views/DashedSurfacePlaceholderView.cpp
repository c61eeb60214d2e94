/*
 * Strokes one closed rounded outline, set in 10 units from the view's edges, as a black dashed
 * line built from four corner arcs.
 */
#include "app/views/DashedSurfacePlaceholderView.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <numbers>

namespace vtl {

namespace {

constexpr double placeholderInset = 10;
constexpr double placeholderCornerRadius = 20;

} // namespace

DashedSurfacePlaceholderView::DashedSurfacePlaceholderView(const Rect& frame)
    : View(frame) {}

void DashedSurfacePlaceholderView::drawRect(GraphicsContext& context, const Rect& /*dirtyRect*/) {
    const Rect b = bounds();
    const double x0 = b.origin.x + placeholderInset, y0 = b.origin.y + placeholderInset;
    const double x1 = b.origin.x + b.size.width - placeholderInset;
    const double y1 = b.origin.y + b.size.height - placeholderInset;
    // A view 20 units or less in width or height has nothing left between the two insets, so it
    // stays empty.
    if (x1 <= x0 || y1 <= y0) return;
    // Corners never overlap on a view smaller than two radii.
    const double r = std::min({placeholderCornerRadius, (x1 - x0) / 2, (y1 - y0) / 2});
    const double pi = std::numbers::pi;
    context.saveGState();
    context.beginPath();
    // The straight sides are not added by hand: they join one arc's end to the next one's start.
    // At 240 by 400, r is 20 and this arc runs from (210, 10) to (230, 30).
    context.addArc(Point{x1 - r, y0 + r}, r, -pi / 2, 0, false);
    context.addArc(Point{x1 - r, y1 - r}, r, 0, pi / 2, false);
    context.addArc(Point{x0 + r, y1 - r}, r, pi / 2, pi, false);
    context.addArc(Point{x0 + r, y0 + r}, r, pi, 3 * pi / 2, false);
    // Adds the last side, along y0, back to the first arc's start.
    context.closePath();
    context.setStrokeColor(Color::black());
    context.setLineWidth(3);
    context.setLineDash(0, {10, 10});
    context.strokePath();
    context.restoreGState();
}

} // namespace vtl
