/*
 * Checks that repeated requests collapse into one scheduled run, using a scheduler the test drives
 * by hand, so nothing runs until it is told to.
 */
#include "timeline/CoalescedCall.h"

#include "support/ManualRefreshScheduler.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

TEST(CoalescedCall, ManyRequestsInOnePassRunOnce) {
    test::ManualRefreshScheduler scheduler;
    int runs = 0;
    CoalescedCall call(scheduler, 0.001, [&runs] { ++runs; });
    for (int i = 0; i < 10; ++i)
        call.request();
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    EXPECT_TRUE(call.isPending());
    scheduler.runPending();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(call.isPending());
}

TEST(CoalescedCall, CancelRunNowAndDestructionLeaveNothingBehind) {
    test::ManualRefreshScheduler scheduler;
    int runs = 0;
    {
        CoalescedCall call(scheduler, 0.001, [&runs] { ++runs; });
        call.request();
        call.cancel();
        EXPECT_EQ(scheduler.pendingCount(), 0u);
        call.request();
        call.runNow();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(scheduler.pendingCount(), 0u);
        // This request is still waiting when the scope ends, so the destructor has to withdraw it;
        // otherwise the scheduler would keep a callback into a destroyed object.
        call.request();
    }
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace vtl
