// Fitting a canvas into the simple viewer: scale, bands, conversions both ways, and sizes that
// leave nothing to fit.

#include "mainwindow/SimpleViewerGeometry.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vtl;

// The scale is the smaller of the two side ratios. For 1280 × 720 in 640 × 480 these are 0.5 and
// 0.667, so 0.5 wins, the canvas becomes 360 high and 120 is left over. The offsets hold this
// whole leftover, not the band on one side.
TEST(SimpleViewerGeometry, FitsTheCanvasCentredWithEqualBands) {
    struct Case {
        const char* name;
        Size canvas;
        Size view;
        float scaling;
        float xOff;
        float yOff;
    };
    const std::vector<Case> cases = {
        {"wide canvas in a 4:3 view", {1280, 720}, {640, 480}, 0.5f, 0, 120},
        {"tall canvas", {720, 1280}, {640, 480}, 0.375f, 370, 0},
        {"same aspect", {1920, 1080}, {960, 540}, 0.5f, 0, 0},
        {"larger than the canvas", {100, 50}, {400, 400}, 4.0f, 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SimpleViewerGeometry fit(c.canvas, c.view);
        ASSERT_FALSE(fit.isEmpty());
        EXPECT_FLOAT_EQ(fit.scalingFactor(), c.scaling);
        EXPECT_FLOAT_EQ(fit.xOff(), c.xOff);
        EXPECT_FLOAT_EQ(fit.yOff(), c.yOff);
        // The view's centre is the canvas's centre, both ways.
        const Point centre = fit.pointTransformedToComposition({c.view.width / 2, c.view.height / 2});
        EXPECT_NEAR(centre.x, c.canvas.width / 2, 1e-6);
        EXPECT_NEAR(centre.y, c.canvas.height / 2, 1e-6);
        const Rect placed = fit.rectTransformedFromComposition({0, 0, c.canvas.width, c.canvas.height});
        // Each band is half the offset: with 120 left over, the canvas starts at 60.
        EXPECT_NEAR(placed.origin.x, c.xOff / 2, 1e-6);
        EXPECT_NEAR(placed.origin.y, c.yOff / 2, 1e-6);
        EXPECT_NEAR(placed.size.width, c.canvas.width * c.scaling, 1e-6);
        const Rect back = fit.rectTransformedToComposition(placed);
        EXPECT_NEAR(back.size.width, c.canvas.width, 1e-6);
        EXPECT_NEAR(back.origin.y, 0, 1e-6);
        EXPECT_EQ(fit.canvasRectInView(), placed);
    }
}

TEST(SimpleViewerGeometry, PixelsOfTheCanvasAtABackingScaleAreWhole) {
    // The odd view size makes the raw numbers fractional: the scale is 641 / 1280, the height
    // about 360.56 and the lower band about 60.22, which doubling does not make whole. Rounding
    // must not push the rectangle past the 1282 × 962 pixels of the view.
    const SimpleViewerGeometry fit({1280, 720}, {641, 481});
    const Rect pixels = fit.canvasRectInPixels(2);
    EXPECT_EQ(pixels.origin.x, std::trunc(pixels.origin.x));
    EXPECT_EQ(pixels.origin.y, std::trunc(pixels.origin.y));
    EXPECT_EQ(pixels.size.width, std::trunc(pixels.size.width));
    EXPECT_LE(pixels.maxX(), 641 * 2);
    EXPECT_LE(pixels.maxY(), 481 * 2);
}

// The last pair has positive, finite sizes, but 1e-300 / 1e300 underflows to zero, so checking the
// sizes alone would not catch it. With a scale of 0, converting a point must not divide by it, or
// the result would be infinite or NaN.
TEST(SimpleViewerGeometry, NothingToFitIsEmptyAndFinite) {
    const std::vector<std::pair<Size, Size>> cases = {
        {{0, 0}, {640, 480}},     {{1280, 720}, {0, 0}},    {{1280, 0}, {640, 480}},
        {{NAN, 720}, {640, 480}}, {{1280, 720}, {-5, 480}}, {{1e300, 1e300}, {1e-300, 1e-300}},
    };
    for (const auto& [canvas, view] : cases) {
        const SimpleViewerGeometry fit(canvas, view);
        EXPECT_TRUE(fit.isEmpty());
        EXPECT_EQ(fit.scalingFactor(), 0);
        EXPECT_EQ(fit.canvasRectInPixels(2), Rect());
        const Point p = fit.pointTransformedToComposition({10, 10});
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}
