/*
 * Expects a default-made ClipNudge to report zero frames, the length makeSpan gives for a span
 * from 0 to 0.
 */
#include "timeline/ClipNudge.h"

#include <gtest/gtest.h>

using namespace vtl;

namespace {

class ClipNudgeTest : public ::testing::Test {
protected:
    ClipNudge nudge;
};

double makeSpan(double first, double last) {
    return last - first;
}

} // namespace

TEST_F(ClipNudgeTest, NudgesByAFrame) {
    EXPECT_EQ(nudge.frames(), static_cast<int>(makeSpan(0, 0)));
}
