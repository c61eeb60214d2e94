/*
 * Checks the clock of the transport bar from the value it shows down to where its digits sit. The
 * bar model decides, on each change of time, length, frame rate, mode or playback, whether the
 * clock gets a new value, and returns nothing when it should stay as it is. The layout turns such
 * a value into a number whose decimal digits are those of the clock, splits it into eight digits
 * with opacities, and places them.
 */
#include "mainwindow/TransportBarModel.h"

#include "mainwindow/TimeDisplayLayout.h"

#include <gtest/gtest.h>
#include <limits>

namespace vtl {
namespace {

// The decimal digits read as hours, minutes, seconds and hundredths, two each. 3725.5 s is 1 h 2
// min 5.50 s and so 01 02 05 50, and 60 s jumps from 5999 to 10000. Values such as 0.29 are here
// because 0.29 × 100 falls just below 29 in binary, and cutting it off would show 28. Values that
// are not finite show as 0.
TEST(TimeDisplayLayoutTest, SecondsBecomeTheClockNumber) {
    struct Case {
        double seconds;
        std::int32_t number;
    };
    const Case cases[] = {
        {3725.5, 1'020'550},
        {-5.5, -550},
        {0, 0},
        {2.10, 210},
        {59.99, 5999},
        {60, 10000},
        {0.29, 29},
        {0.57, 57},
        {1.13, 113},
        {4.35, 435},
        {-0.01, -1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeDisplayLayout::numberForTime(c.seconds), c.number);
    }
    // No hundredth in a thousand steps is lost to the binary fraction.
    for (int hundredths = 0; hundredths < 100000; ++hundredths) {
        // Only the last two digits are compared, because above them the number counts in sixties
        // and not in hundreds.
        const std::int32_t number = TimeDisplayLayout::numberForTime(hundredths / 100.0);
        ASSERT_EQ(number % 100, hundredths % 100) << hundredths;
    }
}

// Zeros are faint up to the first other digit, and only among the first four places, so seconds
// and hundredths stay full even at 0. In 01 02 05 50 the zero after the 1 is full. The digits
// carry no sign: −550 splits just as 550 does.
TEST(TimeDisplayLayoutTest, LeadingZerosOfHoursAndMinutesAreFaint) {
    struct Case {
        std::int32_t number;
        std::array<int, 8> digits;
        std::array<double, 8> opacities;
    };
    const double f = TimeDisplayLayout::faintOpacity;
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}, {f, f, f, f, 1, 1, 1, 1}},
        {1'020'550, {0, 1, 0, 2, 0, 5, 5, 0}, {f, 1, 1, 1, 1, 1, 1, 1}},
        {-550, {0, 0, 0, 0, 0, 5, 5, 0}, {f, f, f, f, 1, 1, 1, 1}},
        {10'000, {0, 0, 0, 1, 0, 0, 0, 0}, {f, f, f, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const auto digits = TimeDisplayLayout::digits(c.number);
        EXPECT_EQ(digits, c.digits);
        EXPECT_EQ(TimeDisplayLayout::opacities(digits), c.opacities);
    }
}

TEST(TimeDisplayLayoutTest, DigitsAndColonsSitInARowCentredInTheView) {
    const TimeDisplayLayout layout(Size{160, 30});
    EXPECT_DOUBLE_EQ(layout.firstDigitOffset(), 12 + 6.5);
    EXPECT_DOUBLE_EQ(layout.digitsBaseOffset(), 5);
    EXPECT_DOUBLE_EQ(layout.digitRect(0).origin.x, 19);
    // Each digit takes 13 points and two spacings; a colon four points and one more spacing.
    EXPECT_DOUBLE_EQ(layout.digitRect(1).origin.x, 34);
    EXPECT_DOUBLE_EQ(layout.colonRect(0).origin.x, 49);
    EXPECT_DOUBLE_EQ(layout.digitRect(2).origin.x, 54);
    // Seven digits at 15 each and the three colons at 5 each lie before the last digit, which puts
    // it at 139.
    EXPECT_DOUBLE_EQ(layout.digitRect(7).origin.x, 19 + 7 * 15 + 3 * 5);
    EXPECT_DOUBLE_EQ(layout.colonRect(0).origin.y, 7);
    EXPECT_LT(layout.minusRect().origin.x + layout.minusRect().size.width, layout.digitRect(0).origin.x + 1);
}

TEST(TransportBarModelTest, TheClockShowsTheChosenQuantity) {
    TransportBarModel bar;
    EXPECT_EQ(bar.setMaxTime(25, 10), std::nullopt);
    // Relative to the end, the clock shows time minus length: 10 − 25 = −15, and after the length
    // grows to 30, 12 − 30 = −18. A new length matters in this mode only, hence the empty result
    // in the line before.
    EXPECT_EQ(bar.chooseDisplayMode(TimeDisplayMode::RelativeToEnd, 10, 0), -15);
    EXPECT_EQ(bar.currentTimeChanged(12, 1), -13);
    EXPECT_EQ(bar.setMaxTime(30, 12), -18);
    EXPECT_EQ(bar.setPlaybackFPS(29.97), std::nullopt);
    bar.chooseDisplayMode(TimeDisplayMode::FrameRate, 12, 2);
    EXPECT_EQ(bar.setPlaybackFPS(29.97), 29.97);
    EXPECT_EQ(TimeDisplayLayout::numberForTime(*bar.setPlaybackFPS(29.97)), 2997);
    // Time changes do not overwrite the frame rate.
    EXPECT_EQ(bar.currentTimeChanged(13, 3), std::nullopt);
    // Choosing the current mode again keeps it.
    bar.chooseDisplayMode(TimeDisplayMode::FrameRate, 13, 4);
    EXPECT_EQ(bar.displayMode(), TimeDisplayMode::FrameRate);
}

TEST(TransportBarModelTest, WhilePlayingTheClockFollowsAtMostEveryEightyMilliseconds) {
    TransportBarModel bar;
    EXPECT_EQ(bar.currentTimeChanged(0, 0), 0);
    bar.playingChanged(true, 0, 0);
    EXPECT_FALSE(bar.transportButtonsEnabled());
    struct Step {
        double now;
        bool shown;
    };
    // The wait runs from the last time shown, not the last one offered. 0.079 comes too soon after
    // 0, 0.081 is shown, 0.1 is only 0.019 after that, and 0.2 is late enough again.
    for (const Step s :
         {Step{0.01, false}, Step{0.079, false}, Step{0.081, true}, Step{0.1, false}, Step{0.2, true}}) {
        SCOPED_TRACE(s.now);
        EXPECT_EQ(bar.currentTimeChanged(s.now, s.now).has_value(), s.shown);
    }
    // Stopping shows the time at once, and later changes are not held back.
    EXPECT_EQ(bar.playingChanged(false, 4, 0.21), 4);
    EXPECT_TRUE(bar.transportButtonsEnabled());
    EXPECT_EQ(bar.currentTimeChanged(5, 0.22), 5);
}

} // namespace
} // namespace vtl
