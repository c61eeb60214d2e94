/*
 * Draws linear, radial and glossy gradients into a graphics context, and works out the end points
 * for a gradient crossing a rectangle at an angle. The list forms check that colours and locations
 * pair up, then build a gradient from converted colours; the two-colour forms pass no locations
 * and skip that check. For an angled gradient the angle is first reduced, its quadrant selects the
 * starting corner, and a line intersection gives the end point. No state is kept here, but
 * clipping changes the context passed in.
 */
#include "drawing/MRDrawing_CGContextDrawingHelper.h"

#include "drawing/MRDrawing_ColorsHelper.h"
#include "platform/foundation/Log.h"

#include <cmath>

namespace vtl {

namespace {

constexpr const char* countMessage = "Different Count of Colors and Locations passed to gradient";

Gradient gradientOf(const std::vector<Color>& colors, const std::vector<double>& locations) {
    std::vector<Color> cg;
    for (const Color& c : colors)
        cg.push_back(*MRDrawing_ColorsHelper::createCGColorRefFromPlattformColor(c));
    return Gradient(std::move(cg), locations);
}

// With neither flag the result is 0, and nothing is painted beyond the two ends.
unsigned optionsOf(bool before, bool after) {
    return (before ? GradientDrawsBeforeStartLocation : 0u) | (after ? GradientDrawsAfterEndLocation : 0u);
}

// The angle brought into [0, 2π] as the original reduces it.
double normalizedAngle(double angle) {
    double a = angle;
    const double full = 2 * M_PI;
    // 5π is 2.5 turns, so two are taken off and π remains.
    if (a > full) a -= full * std::floor(static_cast<float>(a / full));
    // Removing the whole turns leaves a value above −2π and at most 0, which the added turn then
    // lifts: −π/2 becomes 3π/2, and −5π becomes π.
    if (a < 0) a = a - full * std::ceil(a / full) + full;
    return a;
}

} // namespace

void MRDrawing_CGContextDrawingHelper::drawGradientFromPoint(Point start, Point end,
                                                             const std::vector<Color>& colors,
                                                             const std::vector<double>& locations,
                                                             GraphicsContext& context, bool before,
                                                             bool after) {
    if (colors.size() != locations.size()) {
        logMessage(countMessage);
        return;
    }
    context.drawLinearGradient(gradientOf(colors, locations), start, end, optionsOf(before, after));
}

void MRDrawing_CGContextDrawingHelper::drawGradientFromPoint(Point start, Point end, const Color& startColor,
                                                             const Color& endColor,
                                                             GraphicsContext& context) {
    context.drawLinearGradient(gradientOf({startColor, endColor}, {}), start, end, 0);
}

void MRDrawing_CGContextDrawingHelper::drawRadialGradientFromCenterPoint(
    Point c0, Point c1, float r0, float r1, const std::vector<Color>& colors,
    const std::vector<double>& locations, GraphicsContext& context, bool before, bool after) {
    if (colors.size() != locations.size()) {
        logMessage(countMessage);
        return;
    }
    context.drawRadialGradient(gradientOf(colors, locations), c0, r0, c1, r1, optionsOf(before, after));
}

void MRDrawing_CGContextDrawingHelper::drawRadialGradientFromCenterPoint(Point c0, Point c1, float r0,
                                                                         float r1, const Color& startColor,
                                                                         const Color& endColor,
                                                                         GraphicsContext& context) {
    context.drawRadialGradient(gradientOf({startColor, endColor}, {}), c0, r0, c1, r1, 0);
}

Gradient MRDrawing_CGContextDrawingHelper::glossyGradient(const Color& color, float s,
                                                          bool adjustWhitepoint) {
    // The offsets below are added to red, green and blue, so the colour must be in RGB first.
    Color c = color.inCalibratedRGB();
    auto shifted = [&](double dr, double dg, double db) {
        return Color::rgb(c.red + dr * s, c.green + dg * s, c.blue + db * s, c.alpha);
    };
    // Affects only the blue of the last stop: a smaller rise there than in red and green gives
    // that end a warmer tone.
    double k = adjustWhitepoint ? 0.1 : 0.25;
    // The close pair at 0.499 and 0.501 makes a sharp edge across the middle. A red of 0.5 at
    // strength 1 runs 0.6, 0.55, then 0.45, 0.75; strength 0 leaves the colour flat.
    return Gradient({shifted(0.1, 0.1, 0.1), shifted(0.05, 0.05, 0.05), shifted(-0.05, -0.05, -0.05),
                     shifted(0.25, 0.25, k)},
                    {0.0, 0.499, 0.501, 1.0});
}

void MRDrawing_CGContextDrawingHelper::drawGlossyGradientFromPoint(Point start, Point end, const Color& color,
                                                                   float strength, bool adjustWhitepoint,
                                                                   GraphicsContext& context) {
    Gradient g = glossyGradient(color, strength, adjustWhitepoint);
    drawGradientFromPoint(start, end, g.colors, g.locations, context);
}

void MRDrawing_CGContextDrawingHelper::drawGradient(const Gradient& gradient, const Rect& rect, double angle,
                                                    bool clipToRect, GraphicsContext& context) {
    // The clip stays on the context after the call, so a caller who needs the old one must save
    // and restore the state around it. Without it the colours also reach outside the rectangle.
    if (clipToRect) {
        context.addRect(rect);
        context.clip();
    }
    context.drawLinearGradient(gradient, startPointForDrawingGradientInRect(rect, angle),
                               stopPointForDrawingGradientInRect(rect, angle), 0);
}

// The gradient runs along (sin a, −cos a), and the start is the corner lying furthest back against
// that direction. A quadrant's lower bound belongs to it: π/2 starts at (minX, minY) and runs
// toward larger x.
Point MRDrawing_CGContextDrawingHelper::startPointForDrawingGradientInRect(const Rect& r, double angle) {
    double a = normalizedAngle(angle);
    if (a < M_PI / 2) return {r.minX(), r.maxY()};
    if (a < M_PI) return {r.minX(), r.minY()};
    if (a < 3 * M_PI / 2) return {r.maxX(), r.minY()};
    if (a < 2 * M_PI) return {r.maxX(), r.maxY()};
    return {};
}

// Takes the corner opposite the start and projects it onto the gradient's line, so that the last
// colour is reached exactly at that corner.
Point MRDrawing_CGContextDrawingHelper::stopPointForDrawingGradientInRect(const Rect& r, double angle) {
    double a = normalizedAngle(angle);
    Point corner;
    if (a < M_PI / 2)
        corner = {r.maxX(), r.minY()};
    else if (a < M_PI)
        corner = {r.maxX(), r.maxY()};
    else if (a < 3 * M_PI / 2)
        corner = {r.minX(), r.maxY()};
    else if (a < 2 * M_PI)
        corner = {r.minX(), r.minY()};
    else
        return {};
    float s = std::sin(static_cast<float>(a)), c = std::cos(static_cast<float>(a));
    // The second direction is perpendicular to the first. For a 100×50 rectangle at the origin and
    // π/4, the start is (0, 50), the corner (100, 0) and the result (75, −25), which may lie
    // outside the rectangle.
    return intersectionPointForLine1DirectionVector({s, -c}, startPointForDrawingGradientInRect(r, angle),
                                                    {-c, -s}, corner);
}

Point MRDrawing_CGContextDrawingHelper::intersectionPointForLine1DirectionVector(Point d1, Point p1, Point d2,
                                                                                 Point p2) {
    double s;
    if (d1.x != 0) {
        // Eliminates t through the x equation and solves the y equation for s. The lines must not
        // be parallel, or the divisor is zero.
        s = (p2.y - p1.y - d1.y * (p2.x - p1.x) / d1.x) / (d1.y * d2.x / d1.x - d2.y);
    } else if (d1.y != 0) {
        // A vertical first line fixes x, so s follows from x alone. At angle 0 the rectangle above
        // gives s = 100 and the point (0, 0), straight below the start.
        s = (p1.x - p2.x) / d2.x;
    } else {
        assertionFailure("MRDrawing_CGContextDrawingHelper_Gradients", __LINE__,
                         "Direction could not have length 0!");
        return {};
    }
    return {p2.x + s * d2.x, p2.y + s * d2.y};
}

} // namespace vtl
