#include "platform/capture/FrameTicker.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace vtl {
namespace {

constexpr std::uint64_t ms = 1000000;

// A change is always waiting; each grab comes at the given time. The grabs are stamped with the
// ticks they reached, and the next one is due at the following tick, however late the last one was.
struct PacingCase {
    const char* name;
    double intervalNanoseconds;
    std::vector<std::uint64_t> grabTimes;      // nanoseconds after the start
    std::vector<std::uint64_t> expectedStamps; // nanoseconds after the start
    std::vector<std::uint64_t> expectedDue;    // due time of the next change after each grab
    std::uint64_t expectedMissed;
};

TEST(FrameTickerTest, LateTicksDoNotShiftLaterOnes) {
    const std::uint64_t start = 5000 * ms;
    const PacingCase cases[] = {
        {"on time", 20 * ms, {0, 20 * ms, 40 * ms}, {0, 20 * ms, 40 * ms}, {20 * ms, 40 * ms, 60 * ms}, 0},
        {"late by less than a tick",
         20 * ms,
         {0, 27 * ms, 40 * ms + 100, 61 * ms},
         {0, 20 * ms, 40 * ms, 60 * ms},
         {20 * ms, 40 * ms, 60 * ms, 80 * ms},
         0},
        {"late by more than a tick: the passed ticks are missed, not made up",
         20 * ms,
         {0, 65 * ms, 80 * ms},
         {0, 60 * ms, 80 * ms},
         {20 * ms, 80 * ms, 100 * ms},
         2},
        {"fractional interval of 60 per second stays on its grid",
         1e9 / 60,
         {0, 17 * ms, 34 * ms, 50 * ms + 100, 1000 * ms},
         {0, 16666667, 33333333, 50 * ms, 1000 * ms},
         {16666667, 33333333, 50 * ms, 66666667, 1016666667},
         56},
    };
    for (const PacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameTicker ticker(c.intervalNanoseconds);
        ticker.start(start);
        ASSERT_EQ(c.grabTimes.size(), c.expectedStamps.size());
        for (std::size_t i = 0; i < c.grabTimes.size(); ++i) {
            const std::uint64_t now = start + c.grabTimes[i];
            EXPECT_LE(ticker.dueTime(start), now) << "grab " << i << " would come before its tick";
            EXPECT_EQ(ticker.take(now, start) - start, c.expectedStamps[i]) << "grab " << i;
            EXPECT_EQ(ticker.dueTime(start) - start, c.expectedDue[i]) << "after grab " << i;
        }
        EXPECT_EQ(ticker.missedTicks(), c.expectedMissed);
        EXPECT_EQ(ticker.takenTicks(), c.grabTimes.size());
    }
}

TEST(FrameTickerTest, AChangeAfterAQuietSpellWaitsForTheNextTickAndMissesNothing) {
    FrameTicker ticker(10 * ms);
    ticker.start(0);
    EXPECT_EQ(ticker.take(0, 0), 0u);
    // Nothing changed for a while; a change at 93 ms is due at the tick of 100 ms.
    EXPECT_EQ(ticker.dueTime(93 * ms), 100 * ms);
    EXPECT_EQ(ticker.take(100 * ms + 300, 93 * ms), 100 * ms);
    // A change exactly on a tick is due at once.
    EXPECT_EQ(ticker.dueTime(110 * ms), 110 * ms);
    // A change that waited past two ticks because the grab came late counts them as missed.
    EXPECT_EQ(ticker.take(134 * ms, 110 * ms), 130 * ms);
    EXPECT_EQ(ticker.missedTicks(), 2u);
    // Restarting starts a new grid and new counts.
    ticker.start(1000 * ms + 7);
    EXPECT_EQ(ticker.missedTicks(), 0u);
    EXPECT_EQ(ticker.dueTime(1000 * ms), 1000 * ms + 7);
}

// Changes drawn on a schedule of their own, and the stream's pacing as the display stream runs it:
// a change that finds the stream idle is noted and waits for its tick; the grab takes every change
// drawn up to it; changes drawn while the grab and the handler run are found afterwards, with
// no arrival time.
struct ScheduledActivity {
    const char* name;
    double tickIntervalNanoseconds;
    double changeIntervalNanoseconds;
    double offsetNanoseconds; // of the first change from a tick
    double jitterNanoseconds; // each change lands up to this much early or late
    double seconds;
};

struct PacingResult {
    std::size_t changes = 0;
    std::vector<std::size_t> changesPerFrame; // after the first second
    std::uint64_t retimings = 0;
};

PacingResult pace(const ScheduledActivity& a) {
    constexpr std::uint64_t start = 1000 * ms;
    constexpr std::uint64_t grabAndHandlerNanoseconds = ms;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-a.jitterNanoseconds, a.jitterNanoseconds);
    std::vector<std::uint64_t> changes;
    for (double t = a.changeIntervalNanoseconds + a.offsetNanoseconds; t < a.seconds * 1e9;
         t += a.changeIntervalNanoseconds)
        changes.push_back(start + static_cast<std::uint64_t>(std::max(1.0, t + jitter(random))));
    std::sort(changes.begin(), changes.end());

    FrameTicker ticker(a.tickIntervalNanoseconds);
    ticker.start(start);
    ticker.take(start, start);
    std::uint64_t busyUntil = start + grabAndHandlerNanoseconds;
    std::uint64_t lastGrab = start;
    bool pending = false;
    std::uint64_t pendingSince = 0;
    std::size_t next = 0, captured = 0;
    PacingResult result;
    result.changes = changes.size();
    while (next < changes.size() || pending) {
        const std::uint64_t due = pending ? std::max(ticker.dueTime(pendingSince), busyUntil) : UINT64_MAX;
        if (next < changes.size() && changes[next] <= due) {
            if (!pending) {
                pending = true;
                const bool whileBusy = changes[next] < busyUntil;
                pendingSince = whileBusy ? lastGrab : changes[next];
                if (!whileBusy) ticker.noteChange(changes[next]);
            }
            ++next;
            continue;
        }
        ticker.take(due, pendingSince);
        lastGrab = due;
        busyUntil = due + grabAndHandlerNanoseconds;
        pending = false;
        const std::size_t drawn = next;
        if (due >= start + 1000 * ms) result.changesPerFrame.push_back(drawn - captured);
        captured = drawn;
    }
    result.retimings = ticker.retimings();
    return result;
}

TEST(FrameTickerTest, ChangesAtTheTickRateKeepAFrameEachWhereverTheyLand) {
    const double at30 = 1e9 / 30, at60 = 1e9 / 60;
    const ScheduledActivity cases[] = {
        {"30 fps, changes on the ticks", at30, at30, 0, 1.5 * ms, 10},
        {"30 fps, changes just after the ticks", at30, at30, 0.4 * ms, 1.5 * ms, 10},
        {"30 fps, changes just before the ticks", at30, at30, -0.4 * ms, 1.5 * ms, 10},
        {"30 fps, changes between the ticks", at30, at30, at30 / 2, 1.5 * ms, 10},
        {"60 fps, changes on the ticks", at60, at60, 0, 1.0 * ms, 10},
        {"30 fps, changes a little slower than the ticks", at30, 1e9 / 29.97, 0, 1.5 * ms, 10},
    };
    for (const ScheduledActivity& c : cases) {
        SCOPED_TRACE(c.name);
        const PacingResult r = pace(c);
        const std::size_t merged = static_cast<std::size_t>(std::count_if(
            r.changesPerFrame.begin(), r.changesPerFrame.end(), [](std::size_t n) { return n > 1; }));
        // Every change after the first second came with a frame of its own; a drifting schedule
        // may cost a frame where the ticks move again.
        EXPECT_LE(merged, 2u) << "of " << r.changesPerFrame.size() << " frames";
        EXPECT_GE(r.changesPerFrame.size() + 2,
                  std::size_t((c.seconds - 1.0) * 1e9 / c.changeIntervalNanoseconds));
    }
}

TEST(FrameTickerTest, ChangesManyTimesPerTickLeaveTheTicksWhereTheyAre) {
    // A spinner turning every 5 ms: something waits at every tick, no tick goes empty.
    const PacingResult r = pace({"200 changes a second", 1e9 / 30, 5 * ms, 0.2 * ms, 0.5 * ms, 5});
    EXPECT_EQ(r.retimings, 0u);
    EXPECT_GE(r.changesPerFrame.size(), 4u * 30u);
}

} // namespace
} // namespace vtl
