#include "recordui/CountdownSound.h"

#include <gtest/gtest.h>

using namespace vtl;

TEST(CountdownSound, NumberPicksTheTickAndZeroOrAMissingOneIsSilence) {
    EXPECT_EQ(countdownSoundPath(1).filename(), "CountdownSingleShort1.m4a");
    EXPECT_TRUE(std::filesystem::is_regular_file(countdownSoundPath(1)));
    for (std::int64_t silent : {0, -3, 99})
        EXPECT_TRUE(countdownSoundPath(silent).empty()) << silent;
}
