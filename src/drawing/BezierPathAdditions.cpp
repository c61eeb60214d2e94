/*
 * Builds closed outlines, fills them in the current graphics context, and measures and cuts paths
 * by length. The outline builders share a radius cap and one corner-by-corner routine. Length work
 * rests on halving cubic curves: the length estimate drives a search for the split point, the two
 * trimming methods use that search, and the arrow heads are trimmed pieces turned about their tip.
 * A path's curve element holds first control, second control, end, while curveTo takes the end
 * first, so the points are reordered at each hand-over. Nothing is kept between calls.
 */
#include "drawing/BezierPathAdditions.h"

#include "drawing/GeometryFunctions.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

using ET = BezierPath::ElementType;

// Deeper halving cannot change a length measured in single-precision steps.
constexpr int maxLengthDepth = 24;

// Half the shorter side is the largest radius at which two neighbouring arcs still fit on one
// side. For a 10 by 4 rectangle a radius of 5 becomes 2. There is no lower limit here; callers
// that must exclude negative radii raise them to 0 first.
float cappedRadius(const Rect& rect, float radius) {
    double half = std::min(rect.width(), rect.height()) * 0.5;
    if (radius > half) return static_cast<float>(half);
    return radius;
}

// Runs clockwise from the bottom-left: up the left side, along the top, down the right and back
// along the bottom. A square corner uses an inset of 0, so the line reaches the corner itself and
// no arc follows. The flags come in the order top-right, top-left, bottom-right, bottom-left,
// which is not the order of drawing.
void roundedOutline(BezierPath& path, const Rect& rect, double r, bool tr, bool tl, bool br, bool bl) {
    double x = rect.minX(), y = rect.minY(), mx = rect.maxX(), my = rect.maxY();
    path.moveTo({x, y + (bl ? r : 0)});
    path.lineTo({x, my - (tl ? r : 0)});
    if (tl) path.appendArc({x + r, my - r}, r, 180, 90, true);
    path.lineTo({mx - (tr ? r : 0), my});
    if (tr) path.appendArc({mx - r, my - r}, r, 90, 0, true);
    path.lineTo({mx, y + (br ? r : 0)});
    if (br) path.appendArc({mx - r, y + r}, r, 0, 270, true);
    path.lineTo({x + (bl ? r : 0), y});
    if (bl) path.appendArc({x + r, y + r}, r, 270, 180, true);
    path.closePath();
}

// The differences and the sum of squares are taken in single precision, and the root in double.
// Both the curve estimate and the trimming measure with this, so their lengths agree with each
// other.
double segmentLength(Point a, Point b) {
    float dx = static_cast<float>(b.x - a.x), dy = static_cast<float>(b.y - a.y);
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// De Casteljau's construction: three rounds of interpolation give the point at t and the control
// points of both halves, which share that point. The array for left must not be c itself, because
// c[3] is still read after left has been written.
void splitCurveAt(const BezierPathAdditions::Curve& c, double t, BezierPathAdditions::Curve& left,
                  BezierPathAdditions::Curve& right) {
    Point p01 = lerp(c[0], c[1], t), p12 = lerp(c[1], c[2], t), p23 = lerp(c[2], c[3], t);
    Point p012 = lerp(p01, p12, t), p123 = lerp(p12, p23, t);
    Point mid = lerp(p012, p123, t);
    left = {c[0], p01, p012, mid};
    right = {mid, p123, p23, c[3]};
}

double lengthOfBezierAt(const BezierPathAdditions::Curve& c, double error, int depth) {
    double polygon = segmentLength(c[0], c[1]) + segmentLength(c[1], c[2]) + segmentLength(c[2], c[3]);
    double chord = segmentLength(c[0], c[3]);
    if (polygon - chord > error && depth < maxLengthDepth) {
        BezierPathAdditions::Curve left, right;
        splitCurveAt(c, 0.5, left, right);
        return lengthOfBezierAt(left, error, depth + 1) + lengthOfBezierAt(right, error, depth + 1);
    }
    return (polygon + chord) * 0.5;
}

// The end point of a move, line or curve. A close element has its end at the subpath's start
// instead, which the caller has to track.
Point pointOn(const BezierPath::Element& e) {
    return e.type == ET::CurveTo ? e.points[2] : e.points[0];
}

} // namespace

BezierPath BezierPathAdditions::pathWithRect(const Rect& rect, float radius) {
    BezierPath path;
    float r = cappedRadius(rect, radius);
    roundedOutline(path, rect, r, true, true, true, true);
    return path;
}

// The outline opens with a move, so it becomes a new subpath and what the path already holds
// stays.
void BezierPathAdditions::appendPathWithRect(BezierPath& path, const Rect& rect, float radius) {
    float r = cappedRadius(rect, std::max(0.0f, radius));
    roundedOutline(path, rect, r, true, true, true, true);
}

BezierPath BezierPathAdditions::pathWithRect(const Rect& rect, float radius, bool roundTopRight,
                                             bool roundTopLeft, bool roundBottomRight, bool roundBottomLeft) {
    BezierPath path;
    float r = cappedRadius(rect, radius);
    roundedOutline(path, rect, r, roundTopRight, roundTopLeft, roundBottomRight, roundBottomLeft);
    return path;
}

BezierPath BezierPathAdditions::pathWithTrianglePointingTo(int32_t direction, const Rect& rect) {
    auto f = [](double v) { return singlePrecision(v); };
    double x = f(rect.minX()), y = f(rect.minY()), mx = f(rect.maxX()), my = f(rect.maxY());
    double midX = f(rect.minX() + rect.width() * 0.5), midY = f(rect.minY() + rect.height() * 0.5);
    BezierPath path;
    // The first two points are the base, on the side away from the direction, and the third is the
    // tip at the middle of the opposite side.
    std::array<Point, 3> p;
    switch (direction) {
    case 0:
        p = {Point{mx, my}, Point{mx, y}, Point{x, midY}};
        break;
    case 1:
        p = {Point{x, my}, Point{x, y}, Point{mx, midY}};
        break;
    case 2:
        p = {Point{x, my}, Point{mx, my}, Point{midX, y}};
        break;
    case 3:
        p = {Point{x, y}, Point{mx, y}, Point{midX, my}};
        break;
    default:
        logMessage("unsupported direction");
        path.appendCloseElement();
        return path;
    }
    path.moveTo(p[0]);
    path.lineTo(p[1]);
    path.lineTo(p[2]);
    path.closePath();
    return path;
}

// Draws one curve per dent, with its ends on an inner ellipse and its control points on the
// ellipse that fits the rectangle. The zero check comes first because the step divides by the
// number of dents.
BezierPath BezierPathAdditions::bezierPathWithBubbleInRect(const Rect& rect, uint32_t numberOfDents,
                                                           float dentInset, float dentOffset) {
    BezierPath path;
    if (numberOfDents == 0) {
        path.appendCloseElement();
        return path;
    }
    Rect inner = rect.insetBy(2.0 * dentInset, 2.0 * dentInset);
    double cx = rect.midX(), cy = rect.midY();
    // The offset is limited to 0 to 1 and read as a fraction of a full turn: 0.25 turns the
    // outline by 90 degrees.
    double phase = std::min(std::max(0.0f, dentOffset), 1.0f) * 2 * M_PI;
    double step = 2 * M_PI / numberOfDents;
    double ax = singlePrecision(inner.width() * 0.5), ay = singlePrecision(inner.height() * 0.5);
    double bx = singlePrecision(rect.width() * 0.5), by = singlePrecision(rect.height() * 0.5);
    // Sine drives x and cosine y, so angle 0 is at the maximum y and angles grow towards the
    // maximum x.
    auto at = [&](double a, double rx, double ry) {
        return Point{cx + std::sin(a) * rx, cy + std::cos(a) * ry};
    };
    Point start = at(phase, ax, ay);
    path.moveTo({singlePrecision(start.x), singlePrecision(start.y)});
    for (uint32_t i = 0; i < numberOfDents; ++i) {
        // The controls sit at a tenth and nine tenths of the step. With 4 dents and no offset the
        // first curve runs from 0 to 90 degrees with controls at 9 and 81.
        path.curveTo(at((i + 1) * step + phase, ax, ay), at((i + 0.1) * step + phase, bx, by),
                     at((i + 1 - 0.1) * step + phase, bx, by));
    }
    path.closePath();
    return path;
}

namespace {

// Places points alternately on an outer and an inner ellipse around the centre. Flipping negates
// the cosine, which mirrors the star vertically, and the starting point changes to the minimum y
// to match.
BezierPath star(const Rect& rect, uint32_t rays, float stretch, bool flipped) {
    float w = static_cast<float>(rect.width()), h = static_cast<float>(rect.height());
    float s = stretch;
    // A stretch beyond the shorter side would make an inner radius negative, so it falls back to
    // 0.8 of that side. In a 100 by 50 rectangle a stretch of 60 becomes 40, giving inner radii of
    // 30 and 5.
    if (s > std::min(w, h)) s = 0.8f * std::min(w, h);
    // Two points per ray, an outer and an inner one. Fewer than 4 rays are drawn as 4, which is 8
    // points.
    uint32_t m = rays < 4 ? 8 : 2 * rays;
    double cx = rect.minX() + w * 0.5, cy = rect.minY() + h * 0.5;
    double orx = w * 0.5, ory = h * 0.5, irx = (w - s) * 0.5, iry = (h - s) * 0.5;
    BezierPath path;
    path.moveTo({cx, flipped ? rect.minY() : rect.maxY()});
    for (uint32_t k = 0; k < m; ++k) {
        double a = k * 2 * M_PI / m;
        bool outer = k % 2 == 0;
        double rx = outer ? orx : irx, ry = outer ? ory : iry;
        path.lineTo({cx + std::sin(a) * rx, cy + (flipped ? -std::cos(a) : std::cos(a)) * ry});
    }
    path.closePath();
    return path;
}

} // namespace

BezierPath BezierPathAdditions::starWithRect(const Rect& rect, uint32_t rays, float stretch) {
    return star(rect, rays, stretch, false);
}

BezierPath BezierPathAdditions::flippedStarWithRect(const Rect& rect, uint32_t rays, float stretch) {
    return star(rect, rays, stretch, true);
}

// Goes counterclockwise from the tip to the lower end of the left side, around the four corners,
// and ends at the upper end of the left side, from where closing returns to the tip. The straight
// part of the left side is thus the pointer's base. With a height of 20 and a radius of 10 both
// ends meet at the middle and the pointer has no width.
void BezierPathAdditions::appendSpeechBubbleWithRect(BezierPath& path, const Rect& rect, Point tip,
                                                     float radius) {
    double r = cappedRadius(rect, std::max(0.0f, radius));
    double x = rect.minX(), y = rect.minY(), mx = rect.maxX(), my = rect.maxY();
    path.moveTo(tip);
    path.lineTo({x, y + r});
    path.appendArc({x + r, y + r}, r, 180, 270, false);
    path.lineTo({mx - r, y});
    path.appendArc({mx - r, y + r}, r, 270, 360, false);
    path.lineTo({mx, my - r});
    path.appendArc({mx - r, my - r}, r, 0, 90, false);
    path.lineTo({x + r, my});
    path.appendArc({x + r, my - r}, r, 90, 180, false);
    path.closePath();
}

// Draws nothing without a current context. The clip is set between saving and restoring the state,
// so it does not limit what the caller draws next.
void BezierPathAdditions::fillPath(const BezierPath& path, const Color& first, const Color& second) {
    GraphicsContext* context = GraphicsContext::current();
    if (!context) return;
    context->saveGState();
    context->clipToPath(path);
    drawGradientInRect(first, second, path.isEmpty() ? Rect() : path.bounds());
    context->restoreGState();
}

// The first four values are the colour at t = 0 and the last four the one at t = 1, so 0 and 1 at
// t = 0.25 give 0.25. t is not limited to that range.
std::array<float, 4> BezierPathAdditions::gradientInterpolate(const std::array<float, 8>& c, float t) {
    std::array<float, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[i] = c[i] * (1.0f - t) + c[4 + i] * t;
    return out;
}

void BezierPathAdditions::fillPath(const BezierPath& path, const Color& first, const Color& second,
                                   bool horizontal) {
    GraphicsContext* context = GraphicsContext::current();
    if (!context) return;
    if (!context->isDrawingToScreen()) {
        context->setFillColor(first.blended(second, 0.5));
        context->fill(path);
        return;
    }
    Rect b = path.isEmpty() ? Rect() : path.bounds();
    context->saveGState();
    context->clipToPath(path);
    // Two stops at the ends interpolate each component linearly, as the blend function does.
    Gradient g({Color::deviceRGB(first.red, first.green, first.blue, first.alpha),
                Color::deviceRGB(second.red, second.green, second.blue, second.alpha)},
               {0.0, 1.0});
    // The axis starts at the bounds' origin and follows one edge. The colour is constant across
    // the axis, so running along the edge colours the whole area.
    Point end = horizontal ? Point{b.maxX(), b.minY()} : Point{b.minX(), b.maxY()};
    context->drawLinearGradient(g, b.origin, end,
                                GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation);
    context->restoreGState();
}

// Sets no colour of its own: the fill colour already set in the context applies.
void BezierPathAdditions::fillRect(const Rect& rect, int radius) {
    if (GraphicsContext* context = GraphicsContext::current())
        context->fill(pathWithRect(rect, static_cast<float>(radius)));
}

void BezierPathAdditions::fillLabelRect(const Rect& rect, const Color& color) {
    GraphicsContext* context = GraphicsContext::current();
    if (!context) return;
    Color c = color.withAlpha(0.6);
    BezierPath path = pathWithRect(rect, 5.0f);
    // The shadow belongs to the white plate alone. It is set again without a colour before the
    // gradient, so that the second fill over the same outline does not cast another one.
    context->setShadow({2, -2}, 1.0, Color::black().withAlpha(0.4));
    context->setFillColor(Color::whiteColor());
    context->fill(path);
    context->setShadow({2, -2}, 1.0, std::nullopt);
    fillPath(path, c.blended(Color::whiteColor(), 0.3), c.blended(Color::black(), 0.3));
}

// The arctangent of the slope covers only the half turn where dx is positive; otherwise 180
// degrees are added or taken off by the sign of dy. From (0,0) to (-1,-1) the slope gives 45, and
// the result is -135. Keeping dx at least 1e-6 away from zero avoids a division by zero: straight
// up gives about -90 + 180 = 90.
float BezierPathAdditions::getDegreesOfLine(Point p1, Point p2) {
    float dx = static_cast<float>(p2.x - p1.x), dy = static_cast<float>(p2.y - p1.y);
    double a;
    if (dx > 0) {
        a = std::atan(dy / std::max(dx, 1e-6f));
    } else {
        a = std::atan(dy / std::min(dx, -1e-6f));
        a += dy >= 0 ? M_PI : -M_PI;
    }
    return static_cast<float>(a * 180.0 / M_PI);
}

double BezierPathAdditions::lengthOfBezier(const Curve& curve, double error) {
    return lengthOfBezierAt(curve, error, 0);
}

void BezierPathAdditions::subdivideBezierAtLength(const Curve& curve, Curve& left, Curve& right,
                                                  double length, double error) {
    float t = 0.5f, lo = 0, hi = 1;
    while (true) {
        splitCurveAt(curve, t, left, right);
        // Measured at half the error, so that the estimate's own inaccuracy takes up less of the
        // tolerance tested next.
        double measured = lengthOfBezier(left, error * 0.5);
        if (std::abs(length - measured) < error) return;
        float next;
        if (measured < length) {
            lo = t;
            next = (t + hi) * 0.5f;
        } else {
            hi = t;
            next = (t + lo) * 0.5f;
        }
        // The midpoint has stopped moving in single precision, so the search cannot get closer.
        // This also ends it for a length outside the curve: t runs to 1 when the length is too
        // large and to 0 when it is negative.
        if (next == t) return;
        t = next;
    }
}

// The error applies to each curve separately, so a path with many curves can be off by more in
// total. Moves add nothing; a close adds the line back to the subpath's start.
double BezierPathAdditions::lengthWithMaximumError(const BezierPath& path, double error) {
    double total = 0;
    Point cur, start;
    for (const auto& e : path.elements()) {
        switch (e.type) {
        case ET::MoveTo:
            cur = start = e.points[0];
            break;
        case ET::LineTo:
            total += segmentLength(cur, e.points[0]);
            cur = e.points[0];
            break;
        case ET::CurveTo:
            total += lengthOfBezier({cur, e.points[0], e.points[1], e.points[2]}, error);
            cur = e.points[2];
            break;
        case ET::ClosePath:
            total += segmentLength(cur, start);
            cur = start;
            break;
        }
    }
    return total;
}

// Copies elements while using up the length, across subpaths too, and cuts the one in which it
// runs out. Two lines of 10 trimmed to 15 give the first whole and half of the second. An element
// that ends exactly at the length is kept whole, and a path shorter than the length comes back
// complete.
BezierPath BezierPathAdditions::bezierPathByTrimmingToLength(const BezierPath& path, double length,
                                                             double error) {
    BezierPath out;
    double remaining = length;
    Point cur, start;
    for (const auto& e : path.elements()) {
        switch (e.type) {
        case ET::MoveTo:
            out.moveTo(e.points[0]);
            cur = start = e.points[0];
            break;
        case ET::LineTo:
        case ET::ClosePath: {
            // A close is measured as a line to the subpath's start. If the length ends within it,
            // a plain line is written and the result stays open.
            Point target = e.type == ET::LineTo ? e.points[0] : start;
            double segment = segmentLength(cur, target);
            if (segment > remaining) {
                // A segment of zero length gets here only when the remaining length is negative;
                // the factor 0 then avoids dividing by zero.
                out.lineTo(lerp(cur, target, segment > 0 ? remaining / segment : 0));
                return out;
            }
            remaining -= segment;
            if (e.type == ET::LineTo)
                out.lineTo(target);
            else
                out.closePath();
            cur = target;
            break;
        }
        case ET::CurveTo: {
            Curve c{cur, e.points[0], e.points[1], e.points[2]};
            double segment = lengthOfBezier(c, error);
            if (segment > remaining) {
                Curve left, right;
                subdivideBezierAtLength(c, left, right, remaining, error);
                out.curveTo(left[3], left[1], left[2]);
                return out;
            }
            remaining -= segment;
            out.curveTo(e.points[2], e.points[0], e.points[1]);
            cur = e.points[2];
            break;
        }
        }
    }
    return out;
}

// The counterpart of trimming to a length: it skips elements until the length is used up, then
// copies the rest. A length of zero or less counts as used up from the start, so the whole path is
// copied. Two lines of 10 trimmed from 15 leave the second half of the second line.
BezierPath BezierPathAdditions::bezierPathByTrimmingFromLength(const BezierPath& path, double length,
                                                               double error) {
    BezierPath out;
    double remaining = length;
    bool crossed = !(remaining > 0);
    Point cur, start;
    for (const auto& e : path.elements()) {
        if (e.type == ET::MoveTo) {
            out.moveTo(e.points[0]);
            cur = start = e.points[0];
            continue;
        }
        Point end = e.type == ET::ClosePath ? start : pointOn(e);
        if (crossed) {
            // Needed for a path without a leading move, where the output has no point yet from
            // which to draw.
            if (!out.hasCurrentPoint()) out.moveTo(cur);
            switch (e.type) {
            case ET::LineTo:
                out.lineTo(end);
                break;
            case ET::CurveTo:
                out.curveTo(end, e.points[0], e.points[1]);
                break;
            case ET::ClosePath:
                out.closePath();
                break;
            default:
                break;
            }
            cur = end;
            continue;
        }
        if (e.type == ET::CurveTo) {
            Curve c{cur, e.points[0], e.points[1], e.points[2]};
            double segment = lengthOfBezier(c, error);
            if (segment <= remaining) {
                remaining -= segment;
            } else {
                Curve left, right;
                subdivideBezierAtLength(c, left, right, remaining, error);
                out.moveTo(right[0]);
                out.curveTo(right[3], right[1], right[2]);
                remaining = 0;
            }
        } else {
            double segment = segmentLength(cur, end);
            if (segment <= remaining) {
                remaining -= segment;
            } else {
                out.moveTo(lerp(cur, end, remaining / segment));
                out.lineTo(end);
                remaining = 0;
            }
        }
        bool wasCrossed = crossed;
        crossed = !(remaining > 0);
        // Dropped up to exactly the length: what follows starts from this element's end.
        if (crossed && !wasCrossed && out.currentPoint() != end) out.moveTo(end);
        cur = end;
    }
    return out;
}

Point BezierPathAdditions::firstPoint(const BezierPath& path) {
    if (path.isEmpty() || path.element(0).type != ET::MoveTo) return {};
    return path.element(0).points[0];
}

// Skips just a move at index 0, so that the other path continues from this path's current point;
// later moves still open new subpaths. Both should meet at that point, or the first segment
// changes shape. They must be different objects, because the element count is read again on each
// pass.
void BezierPathAdditions::appendBezierPathRemovingInitialMoveToPoint(BezierPath& path,
                                                                     const BezierPath& other) {
    for (size_t i = 0; i < other.elementCount(); ++i) {
        const auto& e = other.element(i);
        if (i == 0 && e.type == ET::MoveTo) continue;
        switch (e.type) {
        case ET::MoveTo:
            path.moveTo(e.points[0]);
            break;
        case ET::LineTo:
            path.lineTo(e.points[0]);
            break;
        case ET::CurveTo:
            path.curveTo(e.points[2], e.points[0], e.points[1]);
            break;
        case ET::ClosePath:
            path.closePath();
            break;
        }
    }
}

// Takes the first stretch of the path twice, once reversed, and turns the copies in opposite
// directions about the path's first point. That point stays fixed, so the reversed copy ends where
// the other begins and they join into one stroke through the tip. A straight path with length 10
// and angle 30 gives two strokes of 10, 60 degrees apart. On a curved path the strokes keep its
// curve.
BezierPath BezierPathAdditions::bezierPathWithArrowHeadForStartOfLength(const BezierPath& path, double length,
                                                                        float angleDegrees) {
    BezierPath s = bezierPathByTrimmingToLength(path, length);
    BezierPath t = s.reversed();
    Point p = firstPoint(path);
    s.transform(rotateAtPointTransform(p, angleDegrees));
    t.transform(rotateAtPointTransform(p, -angleDegrees));
    appendBezierPathRemovingInitialMoveToPoint(t, s);
    return t;
}

BezierPath BezierPathAdditions::bezierPathWithArrowHeadForEndOfLength(const BezierPath& path, double length,
                                                                      float angleDegrees) {
    // Reversing makes the last point the first one, so the same construction puts the tip there.
    return bezierPathWithArrowHeadForStartOfLength(path.reversed(), length, angleDegrees);
}

} // namespace vtl
