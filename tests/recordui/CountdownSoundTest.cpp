/*
 * Checks which sound file belongs to a countdown number and that listing the shipped sounds logs
 * nothing. An empty path stands for silence.
 */
#include "recordui/CountdownSound.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vtl;

TEST(CountdownSound, NumberPicksTheTickAndZeroOrAMissingOneIsSilence) {
    EXPECT_EQ(countdownSoundPath(1).filename(), "CountdownSingleShort1.m4a");
    EXPECT_TRUE(std::filesystem::is_regular_file(countdownSoundPath(1)));
    for (std::int64_t silent : {0, -3, 99})
        EXPECT_TRUE(countdownSoundPath(silent).empty()) << silent;
}

TEST(CountdownSound, ShippedSoundsAreListedWithoutComplaint) {
    std::vector<std::string> logged;
    // The sink refers to the local vector, so the previous sink has to be put back before the test
    // ends.
    LogSink previous = setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    const std::vector<std::int64_t> shipped = shippedCountdownSounds();
    setLogSink(previous);
    EXPECT_EQ(shipped, (std::vector<std::int64_t>{1}));
    // gtest evaluates the message only on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(logged.empty()) << logged.front();
    for (std::int64_t n : shipped)
        EXPECT_FALSE(countdownSoundPath(n).empty()) << n;
}
