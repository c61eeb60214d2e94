/*
 * Checks the time ruler's labels and ticks, the conversion between ruler x and time, wheel steps,
 * and the playhead handle's throttle and drag. Ruler positions are shifted by 34 px against the
 * timeline, so that second 0 is centred at x 34 when nothing is scrolled. The plan and the
 * conversions depend on their arguments alone, while the throttle and the scrub keep state between
 * calls, so their calls are tested in sequence.
 */
#include "timeline/TimeRulerPlan.h"

#include "timeline/PlayheadHandleThrottle.h"
#include "timeline/PlayheadScrub.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

TEST(TimeRulerPlan, LabelAndTickStepsFollowTheScale) {
    const struct {
        double pixelsPerSecond;
        // In these cases the label step is the smallest of 1, 2, 5, 10, 30 and 60 s that puts
        // labels at least 50 px apart. At 20 px/s, 2 s would give 40 px, so it is 5 s; at 1.6
        // px/s, 30 s gives 48 px, so it is 60 s.
        int64_t label;
        int64_t minor;
    } cases[] = {{100, 1, 0}, {60, 1, 0}, {50, 1, 0}, {30, 2, 1}, {20, 5, 1},    {12, 5, 1},
                 {10, 5, 1},  {8, 10, 1}, {5, 10, 1}, {4, 30, 5}, {1.6, 60, 10}, {1, 60, 10}};
    for (const auto& c : cases) {
        const RulerPlan plan = ruler::plan(0, 1600, c.pixelsPerSecond);
        EXPECT_EQ(plan.labelStepSeconds, c.label) << c.pixelsPerSecond;
        EXPECT_EQ(plan.minorStepSeconds, c.minor) << c.pixelsPerSecond;
        ASSERT_FALSE(plan.labels.empty()) << c.pixelsPerSecond;
        // Labels stand on multiples of the step, counted from zero and not from the left edge, so
        // they keep their seconds while scrolling.
        EXPECT_EQ(plan.labels.front().second % c.label, 0) << c.pixelsPerSecond;
        EXPECT_EQ(plan.minorTickXs.empty(), c.minor == 0) << c.pixelsPerSecond;
    }
}

TEST(TimeRulerPlan, ZeroIsCentredWhereTheTimelineBeginsAndHoursShowWhenReached) {
    const RulerPlan start = ruler::plan(0, 600, 60);
    ASSERT_FALSE(start.labels.empty());
    EXPECT_EQ(start.labels.front().second, 0);
    EXPECT_EQ(start.labels.front().text, "00:00");
    EXPECT_EQ(start.labels.front().centreX, 34);
    EXPECT_EQ(start.labels[1].centreX, 94);

    // Scrolled to one hour at 1 px/s: the hour's label reads with hours.
    const RulerPlan hour = ruler::plan(3600 - 200, 600, 1);
    bool found = false;
    for (const RulerLabel& label : hour.labels) {
        if (label.second != 3600) continue;
        found = true;
        EXPECT_EQ(label.text, "01:00:00");
        // The place is 34 + 3600 - 3400 = 234, the second argument to plan() being the width and
        // the first the scrolled distance.
        EXPECT_EQ(label.centreX, 234);
    }
    EXPECT_TRUE(found);
}

TEST(TimeRulerPlan, MinorTicksFillEachLabelStep) {
    const RulerPlan plan = ruler::plan(0, 200, 20);
    ASSERT_GE(plan.labels.size(), 2u);
    EXPECT_EQ(plan.labels[1].second, 5);
    // Each label step holds five ticks a second apart, the first under the label.
    ASSERT_GE(plan.minorTickXs.size(), 6u);
    // Tick 5 falls at 134, the place of the label for second 5, so the ticks run on through the
    // labels.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(plan.minorTickXs[static_cast<std::size_t>(i)], 34 + 20 * i);
}

TEST(TimeRulerPlan, TimeUnderTheRulerAndPlayheadPlacesRoundTrip) {
    EXPECT_EQ(ruler::timeAtX(34, 0, 60), 0);
    EXPECT_EQ(ruler::timeAtX(334, 0, 60), 5);
    // The scrolled distance is added before dividing: (34 - 34 + 600) / 60 = 10.
    EXPECT_EQ(ruler::timeAtX(34, 600, 60), 10);
    // The handle centre lies over the playhead time; the line is at the same timeline x.
    const double handle = ruler::handleX(5, 0, 60);
    EXPECT_EQ(handle + playheadHandleWidth / 2, 334);
    // The line is drawn in the timeline, which lacks the ruler's 34 px shift, hence 334 - 34 =
    // 300.
    EXPECT_EQ(ruler::playheadLineX(handle + playheadHandleWidth / 2), 300);
}

TEST(TimeRulerPlan, WheelStepsOnlyWhenChangingAndStopped) {
    using ruler::WheelPhase;
    const struct {
        WheelPhase phase;
        bool playing;
        double dx, dy;
        // One pixel is a hundredth of a second, with the sign reversed for dx, and dx wins when
        // both are set. The expected values are float literals because the comparison is exact and
        // -0.1 as a double is a different number.
        std::optional<double> step;
    } cases[] = {
        {WheelPhase::Changed, false, 10, 0, -0.1f},      {WheelPhase::Changed, false, 0, 30, 0.3f},
        {WheelPhase::NoPhase, false, 0, -120, -1.2f},    {WheelPhase::Momentum, false, 10, 0, std::nullopt},
        {WheelPhase::Began, false, 10, 0, std::nullopt}, {WheelPhase::Changed, true, 10, 0, std::nullopt},
        {WheelPhase::Changed, false, 10, 5, -0.1f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ruler::wheelTimeStep(c.phase, c.playing, c.dx, c.dy), c.step) << c.dx << " " << c.dy;
}

TEST(PlayheadHandleThrottle, DuringPlaybackEverySecondTimeChangeMovesTheHandle) {
    PlayheadHandleThrottle throttle;
    const bool playing[] = {true, true, true, true, false, false};
    // One throttle serves the whole sequence. The first change during playback moves the handle
    // and the next is skipped; once stopped, none of the changes here is skipped.
    const bool moves[] = {true, false, true, false, true, true};
    for (std::size_t i = 0; i < std::size(playing); ++i)
        EXPECT_EQ(throttle.shouldMove(playing[i]), moves[i]) << i;
}

TEST(PlayheadScrub, PlaybackResumesOnlyAfterAMoveAndAClickOpensTheMenu) {
    const struct {
        const char* what;
        bool playing;
        bool drags;
        bool restarts;
        bool menu;
    } cases[] = {
        {"playing, dragged", true, true, true, false},
        {"playing, clicked", true, false, false, true},
        {"stopped, dragged", false, true, false, false},
        {"stopped, clicked", false, false, false, true},
    };
    for (const auto& c : cases) {
        PlayheadScrub scrub;
        // begin() reports whether playback was running at the grab, and the scrub remembers it for
        // end().
        EXPECT_EQ(scrub.begin(c.playing, 12.5), c.playing) << c.what;
        if (c.drags) {
            // The handle's centre follows the mouse, keeping where it was grabbed.
            EXPECT_EQ(scrub.dragTo(334, 0, 60), 5) << c.what;
            // x 0 lies left of second 0, at (0 - 34) / 60, a negative time that is raised to 0.
            EXPECT_EQ(scrub.dragTo(0, 0, 60), 0) << c.what; // never before zero
        }
        const auto ending = scrub.end();
        ASSERT_TRUE(ending) << c.what;
        // Resuming takes both earlier playback and a drag. After a plain click the menu opens
        // instead, even if playback was running.
        EXPECT_EQ(ending->restartPlayback, c.restarts) << c.what;
        EXPECT_EQ(ending->showMenu, c.menu) << c.what;
        EXPECT_FALSE(scrub.end()) << c.what; // a late release after a lost grab does nothing
    }
}

} // namespace
} // namespace vtl
