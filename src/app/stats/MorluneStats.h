#pragma once
// The process-wide usage statistics: counts of one run kept in memory and written as one small
// comma-separated file per run, the configuration with the user's answer, the permission
// question's timing, and the hand-over of finished files to the uploader. Counting does nothing
// until the user opts in. Made once by the application, which owns it and is its delegate; main
// thread only.

#include "app/stats/MorluneStatsAvgCounter.h"
#include "app/stats/MorluneStatsDelegate.h"
#include "app/stats/MorluneStatsNumber.h"
#include "app/stats/StatsQuestionPresenter.h"
#include "app/stats/StatsSystemInfo.h"
#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vtl {

class DispatchQueue;
class MorluneStatsSendingManager;
class StatsUploadTransport;

inline constexpr const char* morluneStatsCollectingStatsAllowedChanged =
    "MorluneStatsCollectingStatsAllowedChanged";

struct MorluneStatsServices {
    std::filesystem::path configFile;  // the configuration property list; empty: none
    std::filesystem::path statsFolder; // made when missing; empty or impossible: no files
    std::function<PlistDate()> now;
    // Seconds east of GMT in the local zone at a moment.
    std::function<long(PlistDate)> secondsFromGmt;
    // One-shot timers on the main thread, never run inside `after`.
    std::function<std::uint64_t(double seconds, std::function<void()>)> after;
    std::function<void(std::uint64_t)> cancel;
    StatsUploadTransport* transport = nullptr;   // null: nothing is sent
    StatsQuestionPresenter* questions = nullptr; // null: the question is never shown
    StatsSystemInfo system;
};

// A counted value: a number, a series, a text or a date.
using MorluneStatsValue = std::variant<MorluneStatsNumber, MorluneStatsAvgCounter, std::string, PlistDate>;

class MorluneStats {
public:
    static constexpr double questAfterCreationSeconds = 216000; // 60 hours
    static constexpr double questAfterAnswerSeconds = 15379200; // 178 days
    static constexpr double minimumQuestWaitSeconds = 15;
    static constexpr double resendAfterSeconds = 259200; // 3 days
    static constexpr std::size_t sendAtFileCount = 11;
    static constexpr double denyInfoDelaySeconds = 5;

    // Null when the delegate is null or an instance exists already; otherwise the shared
    // instance until it goes.
    static std::unique_ptr<MorluneStats> create(MorluneStatsDelegate* delegate, bool useAutomaticUserQuests,
                                                MorluneStatsServices services);
    static MorluneStats* sharedStats();
    ~MorluneStats();
    MorluneStats(const MorluneStats&) = delete;
    MorluneStats& operator=(const MorluneStats&) = delete;

    // --- Counting: nothing while collecting is off or the key is empty.
    void incrementCounterForStatsKey(const std::string& key);
    void addAverageStatisticValue(double value, const std::string& key);
    void setBoolValue(bool value, const std::string& key);
    void setDoubleValue(double value, const std::string& key);
    void setIntegerValue(std::int64_t value, const std::string& key);
    void setUnsignedIntegerValue(std::uint64_t value, const std::string& key);
    void setString(const std::optional<std::string>& value, const std::string& key);
    void setDate(const std::optional<PlistDate>& value, const std::string& key);
    // The run's value of a key, for its readers (and tests).
    const MorluneStatsValue* valueForStatsKey(const std::string& key) const;

    bool collectingStatsAllowed() const { return collectingStatsAllowed_; }
    void setCollectingStatsAllowed(bool allowed);
    MorluneStatsDelegate* delegate() const { return delegate_; }
    void setDelegate(MorluneStatsDelegate* delegate) { delegate_ = delegate; }
    bool useAutomaticUserQuests() const { return useAutomaticUserQuests_; }

    // --- The run's record
    void startSessionStats(bool firstSession);
    void endSessionStats();
    // Ends the run's record and sends an opt-out record still waiting, so it is never lost.
    void appWillTerminate();
    // Serialises the run's values here and writes the file on a queue of its own, so the main
    // thread never waits for the disk.
    void saveStatsState();
    // Returns once every file write queued so far is done.
    void flushStatsFile();
    // The run's file: empty when no run is recorded.
    const std::filesystem::path& sessionStatsFile() const { return sessionStatsFile_; }
    // The text saveStatsState writes.
    std::string statsFileText() const;

    // --- The question
    void startUserQuestForStats();
    void startAutomaticUserQuestsManagement();
    double timeToWaitForQuest() const;
    StatsQuestion buildQuestAlert(const std::string& description) const;
    void userQuestResultCode(int code);
    bool questTimerPending() const { return automaticTimer_.has_value(); }
    bool denyInfoPending() const { return denyTimer_.has_value(); }

    // --- Files and the configuration
    void checkForSendingStatFiles();
    void sendStatFiles(const std::vector<std::filesystem::path>& paths);
    std::optional<std::vector<std::filesystem::path>> allStatFilePathsExceptCurrent() const;
    void removeAllStatFiles();
    void sendDenyInfo();
    void updateLastSendDateToNow();
    bool loadStatsConfigFile();
    bool saveStatsConfigFile();
    const std::filesystem::path& configFilePath() const { return s_.configFile; }
    const std::filesystem::path& statsFolder() const { return statsFolder_; }
    const PropertyList& configDict() const { return configDict_; }
    MorluneStatsSendingManager* sendingManager() const { return sendingManager_.get(); }

private:
    struct Record {
        std::optional<std::string> appName, appVersion, sysName, sysVersion, sysLanguage, id, hwModel;
        std::optional<PlistDate> start, end;
        std::optional<double> duration;
        std::optional<bool> crashed, firstSession;
        std::optional<std::uint64_t> mem, cpus;
    };

    MorluneStats(MorluneStatsDelegate* delegate, bool useAutomaticUserQuests, MorluneStatsServices services);
    void createStatsFolder();
    MorluneStatsValue* countable(const std::string& key);
    void cancelTimer(std::optional<std::uint64_t>& timer);
    void postCollectingChanged();
    void showQuestion();

    MorluneStatsServices s_;
    MorluneStatsDelegate* delegate_;
    std::filesystem::path statsFolder_;
    std::filesystem::path sessionStatsFile_;
    bool useAutomaticUserQuests_;
    std::optional<std::uint64_t> automaticTimer_;
    std::optional<std::uint64_t> denyTimer_;
    bool collectingStatsAllowed_ = false;
    PropertyList configDict_; // None until loaded
    std::optional<Record> statsDict_;
    std::map<std::string, MorluneStatsValue> appStatsDict_;
    std::unique_ptr<MorluneStatsSendingManager> sendingManager_;
    std::shared_ptr<DispatchQueue> fileQueue_;
    std::shared_ptr<bool> alive_;
};

} // namespace vtl
