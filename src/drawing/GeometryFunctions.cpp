/*
 * Computes rectangles, rounded outlines and affine transforms, and draws a gradient confined to a
 * rectangle. The fitting functions place one rectangle in another by sharing out the space left
 * over. The outline builders go counterclockwise and share one corner curve. The transforms about
 * a point are chains in which that point is moved to the origin and back, so the order of their
 * steps matters. Some return no transform when nothing would change, and cgAffineTransform turns
 * that into a plain value.
 */
#include "drawing/GeometryFunctions.h"

#include "platform/foundation/SinglePrecision.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vtl {

// hw and hh are half the width and height: the point (10,10) with 3 and 2 gives origin (7,8) and
// size 6 by 4.
Rect rectFromPoint(Point p, float hw, float hh) {
    return {p.x - hw, p.y - hh, 2.0 * hw, 2.0 * hh};
}

// The points are opposite corners in either order, and the size is never negative. (5,1) and (2,4)
// give origin (2,1) and size 3 by 3.
Rect rectEnclosingPoints(Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    Rect r;
    if (dx >= 0) {
        r.origin.x = a.x;
        r.size.width = dx;
    } else {
        r.origin.x = b.x;
        r.size.width = a.x - b.x;
    }
    if (dy >= 0) {
        r.origin.y = a.y;
        r.size.height = dy;
    } else {
        r.origin.y = b.y;
        r.size.height = a.y - b.y;
    }
    return r;
}

// The order is by rows, minimum y first, and not around the outline; joining the points in
// sequence would cross the rectangle.
std::array<Point, 4> pointsFromRect(const Rect& r) {
    return {Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()}, Point{r.minX(), r.maxY()},
            Point{r.maxX(), r.maxY()}};
}

// dx and dy are the space left over, half of which goes on each side. An image 60 wide in a width
// of 100 starts 20 in. A larger image gives negative values and extends equally beyond both sides.
Rect centeredRectForImageInRect(Size imageSize, const Rect& r) {
    float dx = roundedToFloat(r.size.width - imageSize.width);
    float dy = roundedToFloat(r.size.height - imageSize.height);
    return {r.origin.x + dx / 2.0f, r.origin.y + dy / 2.0f, r.size.width - dx, r.size.height - dy};
}

// Centres first and corrects only x, and only when the inner rectangle is the wider one;
// vertically it may stick out. With 120 in an outer width of 100 starting at 0, the centred x is
// -10. No flag gives x 0 and width 100, right alone gives x -20, left alone gives x 0 at full
// width, and both flags leave -10.
Rect centeredRectInRect(bool alignRight, bool alignLeft, const Rect& inner, const Rect& outer) {
    double w1 = inner.size.width, h1 = inner.size.height;
    double x2 = outer.origin.x, y2 = outer.origin.y, w2 = outer.size.width, h2 = outer.size.height;
    double cx = x2 - w1 * 0.5 + w2 * 0.5;
    double cy = y2 - h1 * 0.5 + h2 * 0.5;
    Rect result{cx, cy, w1, h1};
    if (!alignRight && !alignLeft) {
        if (w1 > w2) {
            result.origin.x = x2;
            result.size.width = w2;
        }
    } else if (alignRight && !alignLeft) {
        if (cx + w1 > x2 + w2) result.origin.x = x2 + w2 - w1;
    } else if (alignLeft && !alignRight) {
        if (cx < x2) result.origin.x = x2;
    }
    return result;
}

Rect rectInRectWithOptions(int32_t option, const Rect& inner, const Rect& outer) {
    // The unsigned cast turns negative options into large numbers, so one comparison rejects both
    // ends of the range.
    if (static_cast<uint32_t>(option) > 3) return {};
    double w1 = inner.size.width, h1 = inner.size.height;
    if (option == RectInRectStretch) return outer;
    Size size{w1, h1};
    if (option != RectInRectCenter) {
        // Both ratios divide by the inner size, so it must not be zero here. An inner 200 by 100
        // in 100 by 100 has ratios 0.5 and 1: filling takes 1 and sticks out 50 at the left and
        // right, while the smaller ratio gives 100 by 50 with 25 free above and below.
        double rx = outer.size.width / w1, ry = outer.size.height / h1;
        double s = option == RectInRectAspectFill ? std::max(rx, ry) : std::min(rx, ry);
        size = {w1 * s, h1 * s};
    }
    float dx = roundedToFloat(outer.size.width - size.width);
    float dy = roundedToFloat(outer.size.height - size.height);
    return {outer.origin.x + dx * 0.5f, outer.origin.y + dy * 0.5f, size.width, size.height};
}

// t is a fraction of c and both limits count as inside: with c = 100 and t = 0.1, values from 90
// to 110 pass. With c = 0 only 0 does.
bool valueIsWithinVicinity(float v, float c, float t) {
    float lo = roundedToFloat((1.0 - static_cast<double>(t)) * c);
    float hi = roundedToFloat((1.0 + static_cast<double>(t)) * c);
    return lo <= v && v <= hi;
}

namespace {

// A corner curve: both control points on the rectangle's corner.
void corner(BezierPath& path, Point cornerPoint, Point end) {
    path.curveTo(end, cornerPoint, cornerPoint);
}

// Steps 2 to 4 of the rounded outline: bottom-right, top-right and top-left corners.
void threeCorners(BezierPath& path, const Rect& r, double k) {
    // Begins with a line, so the path must already have a current point. It ends on the left side,
    // k below the top.
    path.lineTo({r.maxX() - k, r.minY()});
    corner(path, {r.maxX(), r.minY()}, {r.maxX(), r.minY() + k});
    path.lineTo({r.maxX(), r.maxY() - k});
    corner(path, {r.maxX(), r.maxY()}, {r.maxX() - k, r.maxY()});
    path.lineTo({r.minX() + k, r.maxY()});
    corner(path, {r.minX(), r.maxY()}, {r.minX(), r.maxY() - k});
}

// k is the distance from a corner at which its curve begins, and should be at most half the
// shorter side, or the straight parts run backwards. With both controls on the corner the curve is
// tighter than a circular arc: its middle lies k/8 from each side.
void cornerCurveOutline(BezierPath& path, const Rect& r, double k) {
    path.moveTo({r.minX() + k, r.minY()});
    threeCorners(path, r, k);
    path.lineTo({r.minX(), r.minY() + k});
    corner(path, {r.minX(), r.minY()}, {r.minX() + k, r.minY()});
    path.closePath();
}

} // namespace

BezierPath bezierpathWithRoundedCornersInRect(const Rect& rect, float r) {
    BezierPath path;
    cornerCurveOutline(path, rect, r);
    return path;
}

BezierPath createCGPathWithRoundedCornersInRect(const Rect& rect, float r) {
    return bezierpathWithRoundedCornersInRect(rect, r);
}

void appendBezierpathWithRoundedCornersInRect(BezierPath& path, const Rect& rect, float r) {
    // The distance is doubled here but not in bezierpathWithRoundedCornersInRect, so a radius of 5
    // begins the curves 10 from the corner instead of 5.
    float k = r * 2.0f;
    cornerCurveOutline(path, rect, k);
}

// Adds no move: the caller has already placed the start of the subpath, and closing draws from the
// left side to that point in place of the bottom-left corner.
void appendBezierpathWithRoundedCornersInRectOmittingBottomLeft(BezierPath& path, const Rect& rect, float r) {
    float k = r * 2.0f;
    threeCorners(path, rect, k);
    path.closePath();
}

BezierPath pathWithRoundedCornersLeftRightInRect(bool roundLeft, bool roundRight, const Rect& r,
                                                 float radius) {
    double k = radius;
    BezierPath path;
    // The start depends on the left side, so that the last corner curve, or the last line when the
    // left is square, ends exactly here.
    path.moveTo(roundLeft ? Point{r.minX() + k, r.minY()} : Point{r.minX(), r.minY()});
    if (roundRight) {
        path.lineTo({r.maxX() - k, r.minY()});
        corner(path, {r.maxX(), r.minY()}, {r.maxX(), r.minY() + k});
        path.lineTo({r.maxX(), r.maxY() - k});
        corner(path, {r.maxX(), r.maxY()}, {r.maxX() - k, r.maxY()});
    } else {
        path.lineTo({r.maxX(), r.minY()});
        path.lineTo({r.maxX(), r.maxY()});
    }
    if (roundLeft) {
        path.lineTo({r.minX() + k, r.maxY()});
        corner(path, {r.minX(), r.maxY()}, {r.minX(), r.maxY() - k});
        path.lineTo({r.minX(), r.minY() + k});
        corner(path, {r.minX(), r.minY()}, {r.minX() + k, r.minY()});
    } else {
        path.lineTo({r.minX(), r.maxY()});
        path.lineTo({r.minX(), r.minY()});
    }
    path.closePath();
    return path;
}

// Moves the source origin to zero, scales, then moves to the target origin. The source width and
// height must not be zero, since the scale divides by them.
AffineTransform CGAffineTransformFromRectToRect(const Rect& from, const Rect& to) {
    return AffineTransform::translation(-from.origin.x, -from.origin.y)
        .concatenated(
            AffineTransform::scale(to.size.width / from.size.width, to.size.height / from.size.height))
        .concatenated(AffineTransform::translation(to.origin.x, to.origin.y));
}

// The same mapping with scale and offset worked out directly. From x 10, width 20 to x 0, width 40
// the scale is 2 and the offset -20, so 30 goes to 40. The offset uses the already rounded scale,
// which keeps the origins matched.
AffineTransform transformFromRectToRect(const Rect& from, const Rect& to) {
    double sx = singlePrecision(to.size.width / from.size.width);
    double sy = singlePrecision(to.size.height / from.size.height);
    return AffineTransform::scale(sx, sy).concatenated(
        AffineTransform::translation(to.origin.x - sx * from.origin.x, to.origin.y - sy * from.origin.y));
}

// p stays in place and distances from it are multiplied: with p at x 10 and s = 2, 15 goes to 20.
AffineTransform scaleAtPointAffineTransform(Point p, float s) {
    return AffineTransform::translation(-p.x, -p.y)
        .concatenated(AffineTransform::scale(s, s))
        .concatenated(AffineTransform::translation(p.x, p.y));
}

AffineTransform scaleAtPointTransform(Point p, float sx, float sy) {
    AffineTransform t;
    t.append(AffineTransform::translation(-p.x, -p.y));
    t.append(AffineTransform::scale(sx, sy));
    t.append(AffineTransform::translation(p.x, p.y));
    return t;
}

// The angle is used with its sign as given, whereas the functions that scale and rotate negate it,
// so the same angle turns the opposite way there.
AffineTransform rotateAtPointTransform(Point p, float angleDegrees) {
    AffineTransform t;
    t.append(AffineTransform::translation(-p.x, -p.y));
    t.append(AffineTransform::rotationDegrees(angleDegrees));
    t.append(AffineTransform::translation(p.x, p.y));
    return t;
}

namespace {
bool isIdentityRequest(float sx, float sy, float angle) {
    return sx == 1.0f && sy == 1.0f && angle == 0.0f;
}
} // namespace

// An empty result means that nothing changes; the caller must tell it apart from a transform.
// Scaling comes before rotation, so unequal factors act along the unrotated axes.
std::optional<AffineTransform> scaleAndRotateAtPointTransform(Point p, float sx, float sy,
                                                              float angleDegrees) {
    if (isIdentityRequest(sx, sy, angleDegrees)) return std::nullopt;
    AffineTransform t;
    t.append(AffineTransform::translation(-p.x, -p.y));
    t.append(AffineTransform::scale(sx, sy));
    t.append(AffineTransform::rotationDegrees(-static_cast<double>(angleDegrees)));
    t.append(AffineTransform::translation(p.x, p.y));
    return t;
}

// Scales about (0,0), which carries p to p times the factors, and then rotates about that new
// position. With p = (10,0) and sx = 2 the pivot is (20,0).
std::optional<AffineTransform> scaleAtZeroAndRotateAtPointTransform(Point p, float sx, float sy,
                                                                    float angleDegrees) {
    if (isIdentityRequest(sx, sy, angleDegrees)) return std::nullopt;
    AffineTransform t;
    t.append(AffineTransform::scale(sx, sy));
    t.append(AffineTransform::translation(-p.x * sx, -p.y * sy));
    t.append(AffineTransform::rotationDegrees(-static_cast<double>(angleDegrees)));
    t.append(AffineTransform::translation(p.x * sx, p.y * sy));
    return t;
}

std::optional<AffineTransform> scaleAndRotateForRectTransform(const Rect& r, float sx, float sy,
                                                              float angleDegrees) {
    return scaleAndRotateAtPointTransform({r.origin.x + r.size.width * 0.5, r.origin.y + r.size.height * 0.5},
                                          sx, sy, angleDegrees);
}

Rect applyTransformToRect(const std::optional<AffineTransform>& t, const Rect& r) {
    return cgAffineTransform(t).applyToRect(r);
}

// An empty optional becomes the zero transform and not the identity, and applyTransformToRect
// passes through here as well.
AffineTransform cgAffineTransform(const std::optional<AffineTransform>& t) {
    return t ? *t : AffineTransform::zero();
}

// After a rotation any corner can be the outermost one, so all four are transformed. A 10 by 10
// square turned by 45 degrees needs bounds of about 14.14 by 14.14.
Rect boundingRectOfTransformedRect(const AffineTransform& t, const Rect& r) {
    return boundsOfPoints({t.apply({r.minX(), r.minY()}), t.apply({r.minX(), r.maxY()}),
                           t.apply({r.maxX(), r.maxY()}), t.apply({r.maxX(), r.minY()})});
}

Rect boundsOfPoints(const std::vector<Point>& points) {
    return boundingRectOfPoints(points);
}

} // namespace vtl

namespace vtl {

// Replaces the context's current path. Without clip the outline is left there for the caller to
// paint; with clip the restriction lasts until the caller restores a state saved earlier.
void appendPathWithRoundedCornersLeftRightInRect(bool roundLeft, bool roundRight, GraphicsContext& context,
                                                 bool clip, const Rect& rect, float r) {
    context.beginPath();
    context.addPath(pathWithRoundedCornersLeftRightInRect(roundLeft, roundRight, rect, r));
    if (clip) context.clip();
}

void drawGradientInRect(const Color& first, const Color& second, const Rect& rect) {
    GraphicsContext* context = GraphicsContext::current();
    if (!context) return;
    Gradient gradient({first, second}, {1.0, 1.0});
    context->saveGState();
    // The two flags extend the colours past both ends of the axis, so this clip is what keeps the
    // drawing inside the rectangle.
    context->clipToRect(rect);
    // At 90 degrees the gradient runs from the bottom edge to the top edge.
    context->drawLinearGradient(gradient, {rect.minX(), rect.minY()}, {rect.minX(), rect.maxY()},
                                GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation);
    context->restoreGState();
}

} // namespace vtl
