/*
 * Checks the geometry functions, the path conversions and the pair of calls that begin and release
 * a drawing context. Geometry is compared exactly where the numbers allow it and within a
 * tolerance where single precision or trigonometry gets in. Inputs without a proper answer, such
 * as parallel lines or a zero vector, have fixed results that the tests pin down. The context
 * tests depend on order: a begin makes its context current, and the matching release brings back
 * the one before.
 */
#include "drawing/MRDrawing_CGContextCreationHelper.h"
#include "drawing/MRDrawing_CGContextPathHelper.h"
#include "drawing/MRDrawing_GeometryHelper.h"
#include "platform/foundation/Log.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vtl {
namespace {

using G = MRDrawing_GeometryHelper;
// The functions report "no result" with the largest float, but points hold doubles, so the value
// is widened here for comparison.
constexpr double floatMax = std::numeric_limits<float>::max();

// Fitting only shrinks, scaling also enlarges, and filling covers the bounds and may stick out;
// all three centre the result. For 50 by 20 in 100 by 100, scaling takes the factor 2 and leaves
// 30 above and below, while filling takes 5 and overhangs by 75 on the left and right.
TEST(GeometryHelper, FittersScaleAsTheirNamesSay) {
    struct Case {
        const char* name;
        Rect (*fit)(const Rect&, Size);
        Size size;
        Rect expected;
    };
    const Rect bounds{0, 0, 100, 100};
    const Case cases[] = {
        {"fitted keeps a small size", G::fittedRectInBounds, {50, 20}, {25, 40, 50, 20}},
        {"fitted shrinks a wide size", G::fittedRectInBounds, {400, 200}, {0, 25, 100, 50}},
        {"scaled enlarges", G::scaledRectInBounds, {50, 20}, {0, 30, 100, 40}},
        {"filled covers", G::filledRectInBounds, {50, 20}, {-75, 0, 250, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fit(bounds, c.size), c.expected) << c.name;
    EXPECT_EQ(G::proportionallyScaleSize({50, 20}, {100, 100}), (Size{100, 40}));
    // A tall size: the ratio is rounded to single precision, so the width is not exactly 10.
    Rect tall = G::fittedRectInBounds(bounds, {20, 200});
    EXPECT_NEAR(tall.origin.x, 45, 1e-5);
    EXPECT_NEAR(tall.size.width, 10, 1e-5);
    EXPECT_EQ(tall.size.height, 100);
}

// Angles of rays are in radians from -pi to pi, with pi for a zero vector, while rotatePoint takes
// degrees and turns counterclockwise when y grows upwards. Normalizing a zero vector returns it
// unchanged instead of dividing by its length.
TEST(GeometryHelper, AnglesVectorsAndDistances) {
    EXPECT_FLOAT_EQ(G::angleOfRay({0, 0}), static_cast<float>(M_PI));
    EXPECT_FLOAT_EQ(G::angleOfRay({-1, -1}), static_cast<float>(-3 * M_PI / 4));
    EXPECT_FLOAT_EQ(G::angleOfRay({1, 1}), static_cast<float>(M_PI / 4));
    EXPECT_EQ(G::length({0, 0}), 0);
    EXPECT_EQ(G::normalize({0, 0}), (Point{0, 0}));
    EXPECT_FLOAT_EQ(G::length({3, 4}), 5);
    EXPECT_EQ(G::flipBy90Degrees({1, 2}), (Point{2, -1}));
    EXPECT_FLOAT_EQ(G::distanceOfPointToLine({5, 5}, {0, 0}, {10, 0}), 5);
    // The line is treated as a segment. Beyond its ends the distance goes to the nearer end point,
    // so (-3, 4) is 5 from the origin, not 4 from the line's extension.
    EXPECT_FLOAT_EQ(G::distanceOfPointToLine({-3, 4}, {0, 0}, {10, 0}), 5) << "before the origin";
    EXPECT_FLOAT_EQ(G::distanceOfPointToLine({13, 4}, {0, 0}, {10, 0}), 5) << "past the end";
    // A segment whose ends coincide has no direction, and the largest float is returned.
    EXPECT_EQ(G::distanceOfPointToLine({1, 1}, {2, 2}, {2, 2}), std::numeric_limits<float>::max());
    Point r = G::rotatePoint({2, 1}, {1, 1}, 90);
    EXPECT_NEAR(r.x, 1, 1e-12);
    EXPECT_NEAR(r.y, 2, 1e-12);
}

TEST(GeometryHelper, IntersectionsAndNearestPoints) {
    EXPECT_EQ(G::intersectLine({0, 0}, {10, 10}, {0, 10}, {10, 0}), (Point{5, 5}));
    // intersectLine needs the crossing to lie on both segments and returns (0, 0) otherwise.
    // intersectRay, given the same points, extends them and finds (5, 5).
    EXPECT_EQ(G::intersectLine({0, 0}, {1, 1}, {0, 10}, {10, 0}), (Point{0, 0})) << "segments do not reach";
    EXPECT_EQ(G::intersectRay({0, 0}, {1, 1}, {0, 10}, {10, 0}), (Point{5, 5}));
    // Parallel rays never meet, which is reported as the largest float in both coordinates.
    EXPECT_EQ(G::intersectRay({0, 0}, {1, 0}, {0, 1}, {1, 1}), (Point{floatMax, floatMax}));

    std::vector<std::string> lines;
    auto previous = setLogSink([&](std::string_view l) { lines.emplace_back(l); });
    // An empty list gives the origin and one log line, so the sink is swapped only around this
    // call.
    EXPECT_EQ(G::nearestPointInArray({}, {1, 1}), (Point{0, 0}));
    setLogSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "No Points for distance measuring specified!");
    EXPECT_EQ(G::nearestPointInArray({{0, 1}, {1, 0}, {5, 5}}, {0, 0}), (Point{0, 1})) << "first of equals";
    // Each coordinate is clamped to the rectangle on its own: 15 becomes 10 and -3 becomes 0. A
    // point inside is returned as it is.
    EXPECT_EQ(G::findNearestPointOnRectangle({0, 0, 10, 10}, {15, -3}), (Point{10, 0}));
    EXPECT_EQ(G::findNearestPointOnRectangle({0, 0, 10, 10}, {3, 4}), (Point{3, 4}));
}

TEST(GeometryHelper, RectHelpers) {
    // Each field is rounded by itself, with halves going away from zero: 1.5 becomes 2 and -1.5
    // becomes -2.
    EXPECT_EQ(G::roundRect({1.5, -1.5, 2.49, 2.5}), (Rect{2, -2, 2, 3}));
    EXPECT_EQ(G::scaleRect({1, 2, 3, 4}, 2), (Rect{2, 4, 6, 8}));
    // Only the size of the first rectangle matters; its origin of (99, 99) is replaced by (100 -
    // 10) / 2 = 45 and (100 - 20) / 2 = 40.
    EXPECT_EQ(G::centerRect({99, 99, 10, 20}, {0, 0, 100, 100}), (Rect{45, 40, 10, 20}));
    Rect single = G::boundsOfPoints({{-20000, -20000}});
    EXPECT_EQ(single, (Rect{-20000, -20000, 10000, 10000}));
    EXPECT_EQ(G::rectFromString(G::stringFromRect({1, 2, 3, 4})), (Rect{1, 2, 3, 4}));
}

TEST(PathHelper, QuadraticElementsBecomeCubics) {
    using E = MRDrawing_CGContextPathHelper::PathElement;
    // The numbers are element types: 0 moves, 2 is a quadratic curve and 4 closes. The unknown 9
    // is skipped, which is why four inputs give three elements.
    BezierPath p = MRDrawing_CGContextPathHelper::bezierPathFromCGPath(
        std::vector<E>{{0, {Point{0, 0}}}, {2, {Point{3, 3}, Point{6, 0}}}, {9, {}}, {4, {}}});
    ASSERT_EQ(p.elementCount(), 3u);
    const auto& curve = p.element(1);
    EXPECT_EQ(curve.type, BezierPath::ElementType::CurveTo);
    // Each cubic control point lies two thirds of the way from an end point to the quadratic's
    // control point (3, 3): from (0, 0) that is (2, 2), from (6, 0) it is (4, 2).
    EXPECT_EQ(curve.points[0], (Point{2, 2}));
    EXPECT_EQ(curve.points[1], (Point{4, 2}));
    EXPECT_EQ(curve.points[2], (Point{6, 0}));
    EXPECT_EQ(p.element(2).type, BezierPath::ElementType::ClosePath);
}

TEST(PathHelper, StarPointsAndEmptyStar) {
    BezierPath none = MRDrawing_CGContextPathHelper::starPathWithFrame({0, 0, 10, 10}, 0.5f, 0, 0, 0);
    ASSERT_EQ(none.elementCount(), 1u);
    EXPECT_EQ(none.element(0).type, BezierPath::ElementType::ClosePath);
    BezierPath star = MRDrawing_CGContextPathHelper::starPathWithFrame({0, 0, 100, 100}, 0.5f, 5, 0, 0);
    // Per side: inner point, one outer point, next inner point; then the close.
    EXPECT_EQ(star.elementCount(), 5u * 3 + 1);
    EXPECT_NEAR(star.element(0).points[0].x, 50, 1e-9);
    // The inner radius is a fraction of the half size: 0.5 * 50 = 25 above the centre at 50 gives
    // 75.
    EXPECT_NEAR(star.element(0).points[0].y, 75, 1e-9) << "radius 0.5 at the top";
}

TEST(CreationHelper, BeginMakesCurrentAndReleaseRestores) {
    auto outer = GraphicsContext::createBitmapContext(4, 4);
    GraphicsContext::setCurrent(outer);
    // An empty, NaN or enormous size must be refused before anything is made current, so the outer
    // context is still in place after all these calls.
    EXPECT_FALSE(MRDrawing_CGContextCreationHelper::beginCGContextWithSize({0, 5}));
    for (Size absurd : {Size{std::nan(""), 5}, Size{1e300, 1e300}, Size{5, 1e12}})
        EXPECT_FALSE(MRDrawing_CGContextCreationHelper::beginCGContextWithSize(absurd));
    EXPECT_EQ(GraphicsContext::current(), outer.get()) << "a refused context changes nothing";

    // Fractional sizes are cut down to whole pixels, not rounded: 6.9 by 3.2 becomes 6 by 3.
    auto ctx = MRDrawing_CGContextCreationHelper::beginCGContextWithSize({6.9, 3.2});
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->width(), 6);
    EXPECT_EQ(ctx->height(), 3);
    EXPECT_TRUE(ctx->isFlipped());
    EXPECT_EQ(GraphicsContext::current(), ctx.get());
    ctx->setFillColor(Color::redColor());
    ctx->fillRect({0, 0, 6, 3});
    // Releasing does two things: it turns the drawing into an image and makes the outer context
    // current again. The image has to be taken before the context goes.
    ImageRef image = MRDrawing_CGContextCreationHelper::releaseContextAndCreatePlattformImage(ctx);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{6, 3}));
    EXPECT_EQ(image->representations()[0].bitmap->pixelAt(2, 2).r, 255);
    EXPECT_EQ(GraphicsContext::current(), outer.get());

    // Passing false asks for a bitmap without alpha; its pixels read as fully opaque even though
    // nothing was drawn.
    auto opaque = MRDrawing_CGContextCreationHelper::beginCGContextWithSize({3, 3}, false);
    BitmapRef noAlpha = MRDrawing_CGContextCreationHelper::releaseCGContextAndCreateImage(opaque);
    EXPECT_FALSE(noAlpha->hasAlpha());
    EXPECT_EQ(noAlpha->pixelAt(1, 1).a, 255);
    GraphicsContext::setCurrent(nullptr);
}

// The path is added to the context passed in, so no current context is needed. With a radius of 8
// the corner pixel stays empty, while the middle of the edge at (10, 0) lies on the straight part
// and is filled.
TEST(PathHelper, RoundRectPathFillsWithRoundCorners) {
    auto ctx = GraphicsContext::createBitmapContext(20, 20);
    MRDrawing_CGContextPathHelper::appendRoundRectPathInCGContext(*ctx, {0, 0, 20, 20}, 8);
    ctx->fillPath();
    BitmapRef b = ctx->makeImage();
    EXPECT_EQ(b->pixelAt(0, 0).a, 0);
    EXPECT_EQ(b->pixelAt(10, 10).a, 255);
    EXPECT_EQ(b->pixelAt(10, 0).a, 255);
}

} // namespace
} // namespace vtl
