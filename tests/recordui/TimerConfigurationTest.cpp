#include "recordui/TimerConfiguration.h"

#include "PopoverDefaultsFixture.h"

#include <gtest/gtest.h>

using namespace vtl;

namespace {

class TimerConfigurationTest : public test::PopoverDefaultsFixture {
protected:
    std::vector<std::int64_t> played;
};

} // namespace

TEST_F(TimerConfigurationTest, LengthIsLimitedWhenEnteredAndWhenShown) {
    TimerConfiguration timer(*defaults, nullptr);
    const std::pair<std::int64_t, std::int64_t> typed[] = {{2, 4},       {5000, 1800}, {4, 4},
                                                           {1800, 1800}, {30, 30},     {-7, 4}};
    for (const auto& [in, out] : typed) {
        SCOPED_TRACE(in);
        EXPECT_EQ(timer.commitRecordDelay(in), out);
        EXPECT_EQ(defaults->integerForKey("recordDelaySeconds"), out);
    }
    // A stored 3 shows as 4 and stays stored until edited.
    ASSERT_TRUE(defaults->set("recordDelaySeconds", PropertyList(3)).ok());
    EXPECT_EQ(shownRecordDelaySeconds(*defaults), 4);
    EXPECT_EQ(defaults->integerForKey("recordDelaySeconds"), 3);
    ASSERT_TRUE(defaults->set("recordDelaySeconds", PropertyList(99999)).ok());
    EXPECT_EQ(shownRecordDelaySeconds(*defaults), 1800);
}

TEST_F(TimerConfigurationTest, CountdownAndResolutionTriggerExcludeEachOther) {
    TimerConfiguration timer(*defaults, nullptr);
    struct Step {
        const char* key;
        bool value;
        bool delay;
        bool resolution;
    };
    const Step steps[] = {
        {"enableRecordDelay", true, true, false},
        {"resolutionChangeTriggersRecord", true, false, true},
        {"enableRecordDelay", true, true, false},
        // Switching one off switches the other off too.
        {"enableRecordDelay", false, false, false},
        {"resolutionChangeTriggersRecord", false, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.key) + (s.value ? " on" : " off"));
        ASSERT_TRUE(defaults->set(s.key, PropertyList(s.value)).ok());
        EXPECT_EQ(defaults->boolForKey("enableRecordDelay"), s.delay);
        EXPECT_EQ(defaults->boolForKey("resolutionChangeTriggersRecord"), s.resolution);
    }
}

TEST_F(TimerConfigurationTest, ChoosingASoundPreviewsItButNotSilence) {
    {
        TimerConfiguration timer(*defaults, [this](std::int64_t n) { played.push_back(n); });
        ASSERT_TRUE(defaults->set("countdownSoundNumber", PropertyList(0)).ok());
        ASSERT_TRUE(defaults->set("countdownSoundNumber", PropertyList(2)).ok());
        ASSERT_TRUE(defaults->set("countdownSoundNumber", PropertyList(1)).ok());
    }
    // Gone with the popover: no more previews.
    ASSERT_TRUE(defaults->set("countdownSoundNumber", PropertyList(3)).ok());
    EXPECT_EQ(played, (std::vector<std::int64_t>{2, 1}));
}
