/*
 * Checks the general preferences against a defaults file in a temporary folder and a clock moved
 * by hand. The fixture passes GeneralPreferences pointers to its own defaults, hot keys, timers
 * and statistics, and a callback that appends to applied, so a test sees the effects without any
 * window. The usage data switch takes effect only after a quiet time, a new library folder is
 * tested before it is stored and announced, and hot key edits go through to the defaults. DISPLAY
 * stays unset as long as a fixture lives.
 */
#include "app/GeneralPreferences.h"

#include "app/AppHotKeys.h"
#include "document/UsageStatistics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "recordui/VTLRecordingsLibraryController.h"
#include "support/AppFakes.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace vtl;

namespace {

// Keeps the counted keys in call order, so that a test can compare the whole list; averages are
// dropped.
class CountingStatistics : public UsageStatistics {
public:
    void count(const std::string& key) override { counted.push_back(key); }
    void average(const std::string&, double) override {}
    std::vector<std::string> counted;
};

// The global keys are switched on and off here: never on the display other tests press keys on.
struct NoDisplay {
    NoDisplay() {
        // The value is copied into a string before unsetenv, after which the pointer from getenv
        // may no longer be valid.
        if (const char* display = std::getenv("DISPLAY")) saved = display;
        unsetenv("DISPLAY");
    }
    ~NoDisplay() {
        // The environment belongs to the whole process, so later tests need the old value back. If
        // DISPLAY was not set at the start, it stays unset.
        if (saved) setenv("DISPLAY", saved->c_str(), 1);
    }
    std::optional<std::string> saved;
};

struct PreferencesFixture : ::testing::Test {
    PreferencesFixture()
        : folder(std::filesystem::temp_directory_path() /
                 ("vistrel-preferences-" + std::to_string(std::random_device{}())))
        , defaults(folder / "defaults.plist")
        , hotKeys(defaults, {}) {
        // Creates the parent folder as well, which defaults.plist needs; defaults was given that
        // path before the folder existed.
        std::filesystem::create_directories(folder / "Videos");
        GeneralPreferencesServices services;
        services.defaults = &defaults;
        services.hotKeys = &hotKeys;
        services.timers = &timers;
        services.statistics = &statistics;
        services.videosFolder = folder / "Videos";
        services.setCollectingStatsAllowed = [this](bool on) { applied.push_back(on); };
        preferences = std::make_unique<GeneralPreferences>(std::move(services));
    }
    ~PreferencesFixture() override {
        // Goes first, while the folder and the objects it was given pointers to still exist.
        preferences.reset();
        // With an error code remove_all reports a failure instead of throwing, which in a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Declared first, so DISPLAY is gone before hotKeys is built and comes back only after hotKeys
    // is destroyed.
    NoDisplay noDisplay;
    std::filesystem::path folder;
    UserDefaults defaults;
    AppHotKeys hotKeys;
    vtl::testing::ManualTimers timers;
    CountingStatistics statistics;
    std::vector<bool> applied;
    std::unique_ptr<GeneralPreferences> preferences;
};

TEST_F(PreferencesFixture, QuickTogglesApplyTheLastStateOnce) {
    preferences->sendUsageDataToggled(true);
    timers.advance(2);
    preferences->sendUsageDataToggled(false);
    timers.advance(2);
    preferences->sendUsageDataToggled(true);
    // The toggles come at 0, 2 and 4, and each starts the wait of about 5 again. At 8.9 nothing
    // has been applied, although the first toggle's wait would have ended at 5; at 9.1 the last
    // state arrives, once.
    timers.advance(4.9);
    EXPECT_TRUE(applied.empty());
    timers.advance(0.2);
    EXPECT_EQ(applied, std::vector<bool>{true});
    EXPECT_FALSE(preferences->usageDataPending());
    // A late call of the timer's action does nothing more.
    preferences->finallyTakeValuesFromUserDataCollectionCheckbox();
    EXPECT_EQ(applied, std::vector<bool>{true});
    EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST_F(PreferencesFixture, ALibraryFolderIsCheckedStoredThenAnnounced) {
    EXPECT_EQ(preferences->libraryFolder(), folder / "Videos" / "Vistrel") << "nothing stored";
    int told = 0;
    std::optional<std::string> storedWhenTold;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The center is shared by the process and the lambda refers to locals of this test, so the
    // observer must be removed when the test ends.
    ScopedNotificationObserver observer(
        center, center.addObserver(libraryPathChangedNotification, nullptr, [&](const Notification&) {
            ++told;
            // Reading the defaults inside the notification proves the order: the new path is
            // already stored when observers hear of it.
            const auto bytes = defaults.dataForKey("mediaLibraryBookmark");
            if (bytes) storedWhenTold = std::string(bytes->begin(), bytes->end());
        }));
    struct Refused {
        const char* what;
        std::filesystem::path path;
    };
    // Each path fails for a reason of its own. /proc is an existing directory in which no file can
    // be created, so only trying to write shows that it will not do.
    const Refused refused[] = {{"missing", folder / "missing"},
                               {"a file", folder / "defaults.plist"},
                               {"not writable", "/proc"},
                               {"empty", ""}};
    // Without this write the "a file" case would be just another missing path.
    ASSERT_TRUE(defaults.set("x", true)); // makes defaults.plist
    for (const Refused& r : refused) {
        EXPECT_FALSE(preferences->changeLibraryPath(r.path)) << r.what;
    }
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(statistics.counted.empty());

    // The accented letter and the space check that the stored bytes are exactly those of the path.
    const std::filesystem::path chosen = folder / "Movies é";
    std::filesystem::create_directories(chosen);
    ASSERT_TRUE(preferences->changeLibraryPath(chosen));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(storedWhenTold, chosen.string());
    EXPECT_EQ(statistics.counted, std::vector<std::string>{"LibraryPathChanged"});
    EXPECT_EQ(preferences->libraryFolder(), chosen);
    EXPECT_TRUE(std::filesystem::is_empty(chosen)) << "the write probe is gone";
}

TEST_F(PreferencesFixture, EditingStoresAndResetRestoresTheDefaults) {
    preferences->beginEditHotKey();
    EXPECT_FALSE(hotKeys.startHotKeysEnabled());
    hotKeys.fullScreenHotKey().setKeyCode(17, 0x1800);
    preferences->endEditHotKey(hotKeys.fullScreenHotKey());
    EXPECT_TRUE(hotKeys.startHotKeysEnabled());
    EXPECT_EQ(defaults.integerForKey("HotKey_StartCaptureFullscreen_Keycode"), 17);
    preferences->setDefaultHotkeys();
    EXPECT_EQ(hotKeys.fullScreenHotKey().keyCode(), 3u);
    EXPECT_EQ(defaults.integerForKey("HotKey_StartCaptureFullscreen_Keycode"), 3);
    // The edit above switched the start keys on, so they are switched off again before the fixture
    // goes.
    hotKeys.enableStartHotKeys(false);
}

} // namespace
