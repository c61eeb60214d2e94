#pragma once
// What the general preferences window does, without the window: the recordings library folder,
// the editing and resetting of the global keys, and the opt-in to usage statistics, applied 5 s
// after the last click so quick toggling changes the statistics state once. Lives as long as the
// application (so a pending opt-in outlives the window); main thread.

#include "app/AppTimers.h"
#include "platform/foundation/Result.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace vtl {

class AppHotKeys;
class HotKey;
class UsageStatistics;
class UserDefaults;

struct GeneralPreferencesServices {
    UserDefaults* defaults = nullptr;
    AppHotKeys* hotKeys = nullptr;
    AppTimers* timers = nullptr;
    UsageStatistics* statistics = nullptr; // may be null
    std::filesystem::path videosFolder;
    std::function<bool()> collectingStatsAllowed;
    std::function<void(bool)> setCollectingStatsAllowed;
};

class GeneralPreferences {
public:
    static constexpr double usageDataDelaySeconds = 5.0;

    explicit GeneralPreferences(GeneralPreferencesServices services);
    ~GeneralPreferences();
    GeneralPreferences(const GeneralPreferences&) = delete;
    GeneralPreferences& operator=(const GeneralPreferences&) = delete;

    std::filesystem::path libraryFolder() const;
    // Refuses a folder that does not exist or cannot be written; otherwise counts the change,
    // stores the path and then tells "VistrelLibraryPathChangedNotification".
    Status changeLibraryPath(const std::filesystem::path& folder);

    // While a combination is being pressed the start keys are off, so it starts nothing.
    void beginEditHotKey();
    void endEditHotKey(HotKey& key);
    void setDefaultHotkeys();

    bool collectingStatsAllowed() const;
    void sendUsageDataToggled(bool on);
    void finallyTakeValuesFromUserDataCollectionCheckbox();
    bool usageDataPending() const { return usageDataTimer_.has_value(); }

private:
    GeneralPreferencesServices s_;
    std::optional<AppTimers::Token> usageDataTimer_;
    bool usageDataChecked_ = false;
};

} // namespace vtl
