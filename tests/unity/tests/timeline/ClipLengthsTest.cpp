/*
 * Expects one second at 30 frames per second to give 30 frames; makeSpan(0) adds nothing.
 */
#include "timeline/ClipLengths.h"

#include <gtest/gtest.h>

using namespace vtl;

namespace {

struct SpanCase {
    int first;
    int last;
};

int makeSpan(int first) {
    return first;
}

} // namespace

TEST(ClipLengthsTest, CountsFrames) {
    EXPECT_EQ(clipFrames(1.0, 30), 30 + makeSpan(0));
}
