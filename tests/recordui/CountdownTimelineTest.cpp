/*
 * Drives a CountdownTimeline by handing it clock readings, so no real time passes in these tests.
 * run() fixes the start and returns the first events, advance() returns the steps that have come
 * due since, and keyPressed() can end the count early. Events are compared as text through
 * describeCountdownEvents(), which makes their order part of what is checked.
 */
#include "recordui/CountdownTimeline.h"

#include <gtest/gtest.h>
#include <string>

using namespace vtl;

namespace {

// Runs at time 100 and advances one second at a time until the end (or `seconds` steps),
// writing "t=N: events" for each step that did something.
std::string countdownTrace(unsigned seconds, int steps = 30) {
    CountdownTimeline timeline(seconds);
    // A start other than zero shows that ticks are measured from the time given to run(), not from
    // the clock's own zero.
    const double start = 100;
    std::string trace = "t=0: " + describeCountdownEvents(timeline.run(start));
    // The trace stops with the step that finishes the count; the step limit keeps the loop finite
    // if that never happens.
    for (int t = 1; t <= steps && !timeline.finished(); ++t) {
        auto events = timeline.advance(start + t);
        if (!events.empty()) trace += " | t=" + std::to_string(t) + ": " + describeCountdownEvents(events);
    }
    return trace;
}

} // namespace

TEST(CountdownTimeline, CountsDownPreparesBeforeTheEndAndRecords) {
    struct Case {
        unsigned seconds;
        const char* trace;
    };
    // With 7 seconds the number shown is 7 - t: t=3 shows 4 and t=6 shows 1. The hint comes at
    // multiples of three seconds, and hide and prepare come one second before record. A 1-second
    // count has no such earlier tick, so neither appears.
    const Case cases[] = {
        {0, "t=0: sound | t=1: show 4 sound | t=2: show 3 sound | t=3: show 2 sound hint"
            " | t=4: hide prepare show 1 sound | t=5: record"},
        {5, "t=0: sound | t=1: show 4 sound | t=2: show 3 sound | t=3: show 2 sound hint"
            " | t=4: hide prepare show 1 sound | t=5: record"},
        {1, "t=0: sound | t=1: record"},
        {2, "t=0: sound | t=1: hide prepare show 1 sound | t=2: record"},
        {3, "t=0: sound | t=1: show 2 sound | t=2: hide prepare show 1 sound | t=3: record"},
        {7, "t=0: sound | t=1: show 6 sound | t=2: show 5 sound | t=3: show 4 sound hint | t=4: show 3 sound"
            " | t=5: show 2 sound | t=6: hide prepare show 1 sound hint | t=7: record"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countdownTrace(c.seconds), c.trace) << c.seconds << " seconds";
}

TEST(CountdownTimeline, ZeroSecondsStartsAtFive) {
    EXPECT_EQ(CountdownTimeline(0).counter(), 5u);
    EXPECT_EQ(CountdownTimeline(12).counter(), 12u);
}

TEST(CountdownTimeline, HintAlternatesEveryThreeSecondsFromTheStart) {
    CountdownTimeline timeline(20);
    timeline.run(0);
    const struct {
        double at;
        bool escapeHint;
    } steps[] = {{2.9, true}, {3.0, false}, {5.99, false}, {6.0, true}, {9.5, false}, {12.0, true}};
    // The hint flips with each full three seconds: 2.9 lies in the first span (true), 3.0 and 5.99
    // in the second (false), 6.0 in the third. The jump from 6.0 to 9.5 crosses one boundary.
    for (const auto& step : steps) {
        timeline.advance(step.at);
        EXPECT_EQ(timeline.showingEscapeHint(), step.escapeHint) << "at " << step.at;
    }
}

TEST(CountdownTimeline, KeysRecordCancelOrDoNothing) {
    struct Case {
        CountdownKey key;
        const char* events;
    };
    const Case cases[] = {
        {CountdownKey::Return, "record"}, {CountdownKey::Escape, "cancel"}, {CountdownKey::Other, ""}};
    for (const auto& c : cases) {
        // Before the run, mid-count and in the last (hidden) second alike.
        for (double at : {-1.0, 2.5, 4.5}) {
            // Return and Escape finish a timeline for good, so every combination needs a fresh
            // one.
            CountdownTimeline timeline(5);
            if (at >= 0) {
                timeline.run(0);
                timeline.advance(at);
            }
            EXPECT_EQ(describeCountdownEvents(timeline.keyPressed(c.key)), c.events) << "at " << at;
            EXPECT_EQ(timeline.finished(), c.key != CountdownKey::Other);
        }
    }
}

TEST(CountdownTimeline, NothingFollowsTheEnd) {
    CountdownTimeline timeline(5);
    timeline.run(0);
    timeline.advance(1.5);
    EXPECT_EQ(describeCountdownEvents(timeline.keyPressed(CountdownKey::Escape)), "cancel");
    EXPECT_EQ(describeCountdownEvents(timeline.keyPressed(CountdownKey::Return)), "");
    EXPECT_EQ(describeCountdownEvents(timeline.advance(60)), "");
    EXPECT_EQ(describeCountdownEvents(timeline.run(60)), "");
    EXPECT_EQ(timeline.nextDeadline(), std::numeric_limits<double>::infinity());
}

TEST(CountdownTimeline, ALateTimerCatchesUpWithoutShiftingLaterTicks) {
    CountdownTimeline timeline(5);
    timeline.run(0);
    // The loop was stalled for three and a half seconds: every due step, in order, once.
    EXPECT_EQ(describeCountdownEvents(timeline.advance(3.5)), "show 4 sound show 3 sound show 2 sound hint");
    // Ticks stay tied to the start: after the late call at 3.5 the next one is due at 4.0, not at
    // 4.5.
    EXPECT_DOUBLE_EQ(timeline.nextDeadline(), 4.0);
    EXPECT_EQ(describeCountdownEvents(timeline.advance(3.9)), "");
    EXPECT_EQ(describeCountdownEvents(timeline.advance(4.0)), "hide prepare show 1 sound");
}
