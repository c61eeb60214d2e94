// The playback clock on a fake time source: times from the start stamp whatever the tick jitter,
// one end per playback, nothing after a stop, and the frame-rate report every tenth frame.

#include "render/preview/PlaybackClock.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace vtl::test {
namespace {

// Drives a playback clock from a counter of nanoseconds that moves only when a test advances it,
// so every expected time is exact. A start returns a generation, and ticks carrying it yield a
// frame, one end, and then stale results. Frame counting is separate from ticking and is reset by
// a start. The timer interval is checked without a clock, as a pure function of the refresh rate.
constexpr std::uint64_t millisecond = 1'000'000;

class PlaybackClockOnFakeTime : public ::testing::Test {
protected:
    // Shared with the clock's time source, which copies the pointer and so sees each advance. It
    // must be declared before the clock, whose initializer captures it. It begins at 5 s, so a
    // time measured from zero instead of from the start stamp would fail.
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(5'000 * millisecond);
    PlaybackClock clock{[source = now] { return *source; }};

    void advanceMs(std::uint64_t ms) { *now += ms * millisecond; }
};

TEST_F(PlaybackClockOnFakeTime, TimeFollowsTheStartStampUnderTickJitter) {
    const std::uint64_t generation = clock.start(2.0, 60.0);
    // Ticks arrive early, late and in bursts; each time is the start plus the time elapsed since.
    const std::uint64_t gapsMs[] = {16, 3, 31, 17, 0, 45, 16, 1, 16};
    std::uint64_t elapsedMs = 0;
    for (std::uint64_t gap : gapsMs) {
        advanceMs(gap);
        elapsedMs += gap;
        const PlaybackClock::Tick tick = clock.tick(generation);
        ASSERT_EQ(tick.kind, PlaybackClock::Tick::Kind::Frame);
        // After the third gap 16 + 3 + 31 = 50 ms have passed, so 2.05 is expected; after the
        // last, 145 ms give 2.145. The gap of 0 repeats a time and still yields a frame.
        EXPECT_DOUBLE_EQ(tick.time, 2.0 + double(elapsedMs) / 1000.0);
    }
}

TEST_F(PlaybackClockOnFakeTime, EndsOnceAtMaxTimeAndIsSilentAfterwards) {
    const std::uint64_t generation = clock.start(0.9, 1.0);
    advanceMs(50);
    EXPECT_EQ(clock.tick(generation).kind, PlaybackClock::Tick::Kind::Frame);
    advanceMs(50);
    const PlaybackClock::Tick end = clock.tick(generation);
    EXPECT_EQ(end.kind, PlaybackClock::Tick::Kind::End) << "t reached maxTime exactly";
    EXPECT_DOUBLE_EQ(end.time, 1.0);
    EXPECT_FALSE(clock.isRunning());
    for (int i = 0; i < 3; ++i) {
        advanceMs(16);
        EXPECT_EQ(clock.tick(generation).kind, PlaybackClock::Tick::Kind::Stale) << "no second stop";
    }
}

TEST_F(PlaybackClockOnFakeTime, StartingAtOrPastTheEndOrWithoutANumberEndsAtTheFirstTick) {
    struct Case {
        const char* name;
        double start, max;
    };
    const Case cases[] = {
        {"at the end", 4, 4},
        {"past the end", 5, 4},
        {"empty composition", 0, 0},
        {"start not a number", std::nan(""), 4},
        {"end infinite", 0, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t generation = clock.start(c.start, c.max);
        // No time is advanced, so the end comes from the start values alone. Comparisons with NaN
        // are false, so a plain test for having reached the end would miss that case.
        EXPECT_EQ(clock.tick(generation).kind, PlaybackClock::Tick::Kind::End);
        EXPECT_EQ(clock.tick(generation).kind, PlaybackClock::Tick::Kind::Stale);
    }
}

TEST_F(PlaybackClockOnFakeTime, TicksAfterAStopOrOfAnEarlierPlaybackAreStale) {
    const std::uint64_t first = clock.start(0, 10);
    clock.stop();
    advanceMs(16);
    EXPECT_EQ(clock.tick(first).kind, PlaybackClock::Tick::Kind::Stale) << "queued before the stop";

    const std::uint64_t second = clock.start(3, 10);
    EXPECT_NE(first, second);
    advanceMs(16);
    EXPECT_EQ(clock.tick(first).kind, PlaybackClock::Tick::Kind::Stale) << "from the earlier playback";
    const PlaybackClock::Tick tick = clock.tick(second);
    ASSERT_EQ(tick.kind, PlaybackClock::Tick::Kind::Frame);
    // 16 ms after the second start; counting from the first start would add the earlier 16 ms too.
    EXPECT_DOUBLE_EQ(tick.time, 3.016);
}

TEST_F(PlaybackClockOnFakeTime, ReportsTheFrameRateEveryTenthFrameSinceTheStart) {
    // Editing redraws before the start count too; the start resets the count.
    for (int i = 0; i < 7; ++i)
        clock.countFrame();
    // Without the reset, the 7 earlier frames would bring the first report at frame 3 instead of
    // 10.
    clock.start(0, 100);
    for (int frame = 1; frame <= 30; ++frame) {
        advanceMs(20);
        const std::optional<double> report = clock.countFrame();
        if (frame % 10 == 0) {
            ASSERT_TRUE(report) << "frame " << frame;
            // Ten frames of 20 ms take 200 ms, which is 50 frames a second.
            EXPECT_NEAR(*report, 50.0, 1e-9);
        } else {
            EXPECT_FALSE(report) << "frame " << frame;
        }
    }
    EXPECT_EQ(clock.framesPlayed(), 30);
    clock.stop();
    EXPECT_EQ(clock.framesPlayed(), 30) << "only a start resets the count";
}

TEST(PlaybackClockPacing, TimerIntervalFollowsTheRefreshRate) {
    // The interval is 1000 / hz cut down to whole milliseconds: 144 Hz gives 6.94, so 6. Rates
    // that are zero, negative or no number get 16.
    const struct {
        double hz;
        int ms;
    } cases[] = {{60, 16}, {59.94, 16}, {120, 8}, {144, 6}, {30, 33}, {0, 16}, {-5, 16}, {std::nan(""), 16}};
    for (const auto& c : cases)
        EXPECT_EQ(PlaybackClock::frameIntervalMs(c.hz), c.ms) << c.hz << " Hz";
}

} // namespace
} // namespace vtl::test
