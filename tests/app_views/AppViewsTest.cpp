/*
 * Checks on a real event loop that timers run once in order of time and that cancelled ones stay
 * silent.
 */
#include "app/views/QtAppTimers.h"
#include "ui/WidgetsTestEnvironment.h"

using namespace vtl;
using vtl::test::processEventsUntil;

namespace {

[[maybe_unused]] auto* const appViewsEnvironment =
    ::testing::AddGlobalTestEnvironment(new vtl::test::WidgetsTestEnvironment);

TEST(QtAppTimers, RunOnceInOrderAndCancelledOnesNever) {
    QtAppTimers timers;
    std::vector<int> ran;
    QtAppTimers::Token second = 0;
    timers.after(0.02, [&] {
        ran.push_back(1);
        timers.cancel(second); // an action may cancel another
    });
    second = timers.after(0.05, [&] { ran.push_back(2); });
    timers.after(0.08, [&] { ran.push_back(3); });
    const auto cancelled = timers.after(0.0, [&] { ran.push_back(4); });
    timers.cancel(cancelled);
    // Timer 1 cancels 2 at 0.02 seconds, ahead of its 0.05, so the second entry to arrive is 3.
    EXPECT_TRUE(processEventsUntil([&] { return ran.size() >= 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

} // namespace
