// The controller's side of the usage statistics: the fifth launch's newsletter offer, when the
// question may come, and the values recorded at the end of a run.
#include "app/AppController.h"
#include "app/stats/MorluneStats.h"
#include "support/AppFakes.h"

#include <gtest/gtest.h>

using namespace vtl;
using namespace vtl::testing;

namespace {

// The harness's controller again, with the newsletter and system-audio hooks set.
std::unique_ptr<AppController> statsController(AppHarness& h, int& offers) {
    // The services hold plain pointers to the harness's fakes and defaults, so the harness has to
    // outlive the controller. Sharing those defaults lets a second controller see what the first
    // one stored.
    AppControllerServices s;
    s.shell = &h.shell;
    s.recorder = &h.recorder;
    s.timers = &h.timers;
    s.documents = &h.documents;
    s.defaults = h.defaults.get();
    s.videosFolder = h.root / "Videos";
    s.supportFolder = h.root / "data" / "com.morlunesoftware.vistrel3";
    s.subscribeToNewsletter = [&offers] { ++offers; };
    s.systemAudioInstalled = [] { return true; };
    return std::make_unique<AppController>(std::move(s));
}

TEST(AppControllerStats, NewsletterIsOfferedAtTheFifthLaunchOnly) {
    AppHarness h;
    int offers = 0;
    for (int launch = 1; launch <= 7; ++launch) {
        // A new controller for each round plays a new launch, while the launch count carries on in
        // the harness's defaults. Offers stay at 0 for launches 1 to 4, become 1 at the fifth, and
        // must not grow at 6 and 7.
        h.app = statsController(h, offers);
        h.app->applicationDidFinishLaunching();
        EXPECT_EQ(offers, launch >= 5 ? 1 : 0) << "launch " << launch;
        h.app->applicationShouldTerminate();
    }
}

TEST(AppControllerStats, QuestionOnlyWhileIdle) {
    AppHarness h;
    EXPECT_EQ(h.app->isUserQuestAllowedNow(), true);
    EXPECT_EQ(h.app->windowForUserQuestAlert(), nullptr);
    h.recordFullScreen();
    EXPECT_EQ(h.app->isUserQuestAllowedNow(), false);
}

TEST(AppControllerStats, EndOfRunRecordsTheRecordingSettings) {
    AppHarness h;
    int offers = 0;
    h.app = statsController(h, offers);
    h.set("recordQuality", 2);
    h.set("enableRecordDuration", true);
    h.set("recordDuration", 90.5);
    h.set("enableRecordDelay", true);
    // The fraction is there on purpose: the delay is recorded in whole seconds, cut and not
    // rounded, so 7.9 gives 7. The duration above keeps its fraction and is recorded as 90.5.
    h.set("recordDelaySeconds", 7.9);
    h.set("recordStealth", true);
    {
        // Has to be on disk before the statistics object is created, so that collecting is already
        // switched on when create reads the file.
        PropertyList config = PropertyList::dictionary();
        config.set("id", "ID");
        config.set("created", PlistDate{0});
        config.set("collect_stats", true);
        std::filesystem::create_directories(h.root / "config");
        ASSERT_TRUE(config.writeToFile(h.root / "config" / "stats.plist", PropertyListFormat::Xml));
    }
    MorluneStatsServices services;
    services.configFile = h.root / "config" / "stats.plist";
    services.statsFolder = h.root / "Stats";
    std::unique_ptr<MorluneStats> stats = MorluneStats::create(h.app.get(), false, services);
    ASSERT_NE(stats, nullptr);
    h.app->updateStatisticValuesBeforeFinishedForStats(*stats);
    // Both helpers use std::get, which throws when a value is held as another type, so they check
    // the kind of each value along with its content.
    auto number = [&](const char* key) {
        return std::get<MorluneStatsNumber>(*stats->valueForStatsKey(key));
    };
    auto average = [&](const char* key) {
        return std::get<MorluneStatsAvgCounter>(*stats->valueForStatsKey(key));
    };
    EXPECT_EQ(average("RecordingSettings_MaximumFrameRate").avg(), 60.0);
    EXPECT_EQ(std::get<std::string>(*stats->valueForStatsKey("RecordingSettings_VideoQuality")), "High");
    EXPECT_TRUE(number("RecordingSettings_MaximumRecordDurationEnabled").boolValue());
    EXPECT_EQ(average("RecordingSettings_MaximumRecordDuration").avg(), 90.5);
    EXPECT_TRUE(number("RecordingSettings_RecordDelayedEnabled").boolValue());
    EXPECT_EQ(average("RecordingSettings_RecordDelayTime").avg(), 7.0);
    EXPECT_EQ(average("SystemInfo_DisplayCount").avg(), 2.0);
    // The answer comes from the systemAudioInstalled hook, which statsController sets to return
    // true.
    EXPECT_TRUE(number("SystemInfo_SoundflowerInstalled").boolValue());
    EXPECT_TRUE(number("RecordingSettings_RecordStealth").boolValue());

    // 9 matches no quality name and the delay is now off, so neither value may be recorded.
    h.set("recordQuality", 9);
    h.set("enableRecordDelay", false);
    // Starts a fresh session before the second update. Otherwise the values recorded above could
    // still be found, and the checks for missing keys would say nothing about this update.
    stats->startSessionStats(false);
    h.app->updateStatisticValuesBeforeFinishedForStats(*stats);
    EXPECT_EQ(stats->valueForStatsKey("RecordingSettings_VideoQuality"), nullptr);
    EXPECT_EQ(stats->valueForStatsKey("RecordingSettings_RecordDelayTime"), nullptr);
}

} // namespace
