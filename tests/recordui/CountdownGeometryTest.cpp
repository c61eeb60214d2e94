/*
 * Checks the countdown's square, its number and its hint lines for given display and text sizes.
 * The functions are pure calculations, so tables of numbers are enough.
 */
#include "recordui/CountdownGeometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vtl;

TEST(CountdownGeometry, SquareIsHalfTheShorterEdgeCentredOnTheDisplay) {
    struct Case {
        Rect area;
        Rect square;
    };
    // The edge is half the shorter side and the rest is split evenly. For 1366 × 769 it is 384.5,
    // and x is (1366 - 384.5) / 2 = 490.75.
    const Case cases[] = {
        {Rect(0, 0, 1920, 1080), Rect(690, 270, 540, 540)},
        // A second screen to the right and one above: the area's origin carries over.
        {Rect(1920, 0, 2560, 1440), Rect(1920 + 920, 360, 720, 720)},
        {Rect(0, -1200, 1200, 1920), Rect(300, -1200 + 660, 600, 600)},
        // Odd sizes: offsets keep their half pixel.
        {Rect(0, 0, 1366, 769), Rect(490.75, 192.25, 384.5, 384.5)},
    };
    for (const auto& c : cases) {
        const Rect square = countdownSquare(c.area);
        EXPECT_EQ(square, c.square) << c.area.size.width << "x" << c.area.size.height;
    }
}

TEST(CountdownGeometry, BadAreasGiveAnEmptySquare) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Negative, NaN and infinite sizes or origins must not reach the result. A NaN in it would
    // fail the comparison, as NaN is not equal to itself.
    for (const Rect& area : {Rect(), Rect(0, 0, -10, 100), Rect(nan, 0, 100, 100), Rect(0, 0, INFINITY, 100)})
        EXPECT_EQ(countdownSquare(area), Rect());
}

TEST(CountdownGeometry, NumberFillsEightyPercentOfTheSquare) {
    EXPECT_EQ(countdownNumberFrame(Size{540, 540}), Rect(54, 54, 432, 432));
    // The shorter side decides: 400 × 0.8 = 320, centred at (500 - 320) / 2 = 90 and (400 - 320) /
    // 2 = 40.
    EXPECT_EQ(countdownNumberFrame(Size{500, 400}), Rect(90, 40, 320, 320));
    EXPECT_NEAR(countdownNumberFontSize(432), 205.714, 0.001);
    EXPECT_NEAR(countdownLabelFontSize(540), 17.28, 1e-9);
}

TEST(CountdownGeometry, HintLinesAreCentredWithTheSecondAboveTheFirst) {
    const Size view{540, 540};
    EXPECT_EQ(countdownFirstLineOrigin(view, Size{200, 20}), (Point{170, 27}));
    // 27 + 20 + 13.5, rounded.
    EXPECT_EQ(countdownSecondLineOrigin(view, Size{200, 20}, Size{301, 20}), (Point{120, 61}));
}
