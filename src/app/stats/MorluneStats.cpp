/*
 * Carries one run from counting to sending. The setters fill a map of values, statsFileText turns
 * the run's record and that map into text, a serial queue writes it, and checkForSendingStatFiles
 * passes the files of earlier runs to the sending manager. The user's answer, kept in the
 * configuration, gates this path: without it no run is recorded and the setters return at once. A
 * "no" deletes the files and, when a timer service is there, sends one short opt-out record after
 * a delay. Callbacks handed to timers, the presenter and the sending manager hold a weak token, so
 * a late one does not touch a destroyed object.
 */
#include "app/stats/MorluneStats.h"

#include "app/stats/MorluneStatsSendingManager.h"
#include "app/stats/StatsText.h"
#include "app/stats/StatsUploadTransport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

namespace {

// Not an owner: the constructor sets it and the destructor clears it. While it is set, create
// refuses a second instance.
MorluneStats* gSharedStats = nullptr;

// Keys as they stand in the saved configuration. Renaming one loses its stored value: under a new
// name for "collect_stats", an earlier yes would read as missing and be filled in as false.
constexpr const char* configId = "id";
constexpr const char* configCreated = "created";
constexpr const char* configCollectStats = "collect_stats";
constexpr const char* configAsked = "asked";
constexpr const char* configSent = "sent";
constexpr const char* statsTable = "MorluneStatsLocalizable";

// The size test comes first because the subtraction is unsigned and would wrap round for a text
// shorter than the suffix.
bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A configuration whose known keys hold values of other types is not trusted at all.
bool configHasSoundTypes(const PropertyList& config) {
    if (!config.isDictionary()) return false;
    // A missing key passes; only a present one of another type fails. loadStatsConfigFile fills in
    // the id, the creation date and the flag, while "asked" and "sent" may stay absent, which
    // their readers take as no answer yet and nothing sent yet.
    if (const PropertyList* id = config.get(configId); id && !id->stringValue()) return false;
    if (const PropertyList* flag = config.get(configCollectStats); flag && !flag->boolValue()) return false;
    for (const char* key : {configCreated, configAsked, configSent})
        if (const PropertyList* date = config.get(key); date && !date->dateValue()) return false;
    return true;
}

std::string yesNo(bool value) {
    return value ? "Y" : "N";
}

} // namespace

std::unique_ptr<MorluneStats> MorluneStats::create(MorluneStatsDelegate* delegate,
                                                   bool useAutomaticUserQuests,
                                                   MorluneStatsServices services) {
    if (!delegate || gSharedStats) return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<MorluneStats>(
        new MorluneStats(delegate, useAutomaticUserQuests, std::move(services)));
}

MorluneStats* MorluneStats::sharedStats() {
    return gSharedStats;
}

MorluneStats::MorluneStats(MorluneStatsDelegate* delegate, bool useAutomaticUserQuests,
                           MorluneStatsServices services)
    : s_(std::move(services))
    , delegate_(delegate)
    , useAutomaticUserQuests_(useAutomaticUserQuests)
    , fileQueue_(DispatchQueue::createSerial("stats-file"))
    , alive_(std::make_shared<bool>(true)) {
    gSharedStats = this;
    if (!s_.now) s_.now = [] { return PlistDate{}; };
    if (!s_.secondsFromGmt) s_.secondsFromGmt = [](PlistDate) { return 0L; };
    // The load also returns false when it had to complete the configuration and could not save it,
    // and collecting then stays off for this run whatever the flag says.
    if (loadStatsConfigFile())
        collectingStatsAllowed_ = configDict_.boolForKey(configCollectStats).value_or(false);
    // The folder comes before the session, since startSessionStats records nothing while
    // statsFolder_ is empty.
    createStatsFolder();
    if (useAutomaticUserQuests_) startAutomaticUserQuestsManagement();
    startSessionStats(false);
}

MorluneStats::~MorluneStats() {
    // This waits for queued writes but does not end the record: unless endSessionStats or
    // appWillTerminate ran earlier, the run's file keeps "crashed,Y".
    flushStatsFile();
    cancelTimer(automaticTimer_);
    cancelTimer(denyTimer_);
    if (sendingManager_) sendingManager_->stop();
    sendingManager_.reset();
    // Dropping the only strong reference expires the weak copies in the callbacks, which then
    // return before they use this object.
    alive_.reset();
    if (gSharedStats == this) gSharedStats = nullptr;
}

// Takes the member by reference and empties it even without a cancel function, so the pending
// queries answer false afterwards.
void MorluneStats::cancelTimer(std::optional<std::uint64_t>& timer) {
    if (timer && s_.cancel) s_.cancel(*timer);
    timer.reset();
}

void MorluneStats::createStatsFolder() {
    // An empty statsFolder_ is the mark for "no files" that the other methods test; it is set only
    // once the folder is known to exist.
    statsFolder_.clear();
    if (s_.statsFolder.empty()) return;
    std::error_code error;
    fs::create_directories(s_.statsFolder, error);
    // What the statistics record is the user's own, as the video-service keychain is: owner only,
    // an existing folder too.
    fs::permissions(s_.statsFolder, fs::perms::owner_all, fs::perm_options::replace, error);
    // This check decides alone. The error codes of the two calls above are not looked at, and
    // create_directories returns false for a folder that is already there.
    if (fs::is_directory(s_.statsFolder, error)) statsFolder_ = s_.statsFolder;
}

// --- Counting

MorluneStatsValue* MorluneStats::countable(const std::string& key) {
    // The run's record must exist too, so values set between two sessions are dropped. Otherwise
    // the slot is created when missing, and the caller is expected to fill it at once.
    if (key.empty() || !collectingStatsAllowed_ || !statsDict_) return nullptr;
    return &appStatsDict_[key];
}

void MorluneStats::incrementCounterForStatsKey(const std::string& key) {
    if (key.empty() || !collectingStatsAllowed_ || !statsDict_) return;
    // A missing key, or one that holds a text, a date or a series, starts at 1; a number goes on
    // from its unsigned value. Two calls on a new key give 1, then 2.
    std::uint64_t count = 1;
    if (auto found = appStatsDict_.find(key); found != appStatsDict_.end())
        if (const auto* number = std::get_if<MorluneStatsNumber>(&found->second))
            count = number->unsignedLongLongValue() + 1;
    appStatsDict_[key] = MorluneStatsNumber::numberWithUnsignedLongLong(count);
}

void MorluneStats::addAverageStatisticValue(double value, const std::string& key) {
    MorluneStatsValue* slot = countable(key);
    if (!slot) return;
    // A value of another kind is replaced by a fresh series; without this, std::get would throw.
    if (!std::holds_alternative<MorluneStatsAvgCounter>(*slot)) *slot = MorluneStatsAvgCounter{};
    std::get<MorluneStatsAvgCounter>(*slot).addDoubleValue(value);
}

void MorluneStats::setBoolValue(bool value, const std::string& key) {
    if (MorluneStatsValue* slot = countable(key)) *slot = MorluneStatsNumber::numberWithBool(value);
}

void MorluneStats::setDoubleValue(double value, const std::string& key) {
    if (MorluneStatsValue* slot = countable(key)) *slot = MorluneStatsNumber::numberWithDouble(value);
}

void MorluneStats::setIntegerValue(std::int64_t value, const std::string& key) {
    if (MorluneStatsValue* slot = countable(key)) *slot = MorluneStatsNumber::numberWithLongLong(value);
}

void MorluneStats::setUnsignedIntegerValue(std::uint64_t value, const std::string& key) {
    if (MorluneStatsValue* slot = countable(key))
        *slot = MorluneStatsNumber::numberWithUnsignedLongLong(value);
}

void MorluneStats::setString(const std::optional<std::string>& value, const std::string& key) {
    // No value means no change: what the key held before stays.
    if (!value) return;
    if (MorluneStatsValue* slot = countable(key)) *slot = *value;
}

void MorluneStats::setDate(const std::optional<PlistDate>& value, const std::string& key) {
    if (!value) return;
    if (MorluneStatsValue* slot = countable(key)) *slot = *value;
}

// The pointer leads into the map and must not be kept past the next start or end of a session,
// which clears it.
const MorluneStatsValue* MorluneStats::valueForStatsKey(const std::string& key) const {
    auto found = appStatsDict_.find(key);
    return found == appStatsDict_.end() ? nullptr : &found->second;
}

// --- The opt-in

void MorluneStats::postCollectingChanged() {
    NotificationCenter::defaultCenter().post(morluneStatsCollectingStatsAllowedChanged, this);
}

void MorluneStats::setCollectingStatsAllowed(bool allowed) {
    if (allowed == collectingStatsAllowed_) {
        // A repeated "no" counts as a new answer: it moves the "asked" date, and so the next
        // question, forward. A repeated "yes" changes nothing, and neither posts the notification.
        if (!allowed) {
            configDict_.set(configAsked, s_.now());
            saveStatsConfigFile();
            if (useAutomaticUserQuests_) startAutomaticUserQuestsManagement();
        }
        return;
    }
    // The answer overtakes what was pending: an opt-out record must not go out after a "yes", nor
    // a question appear that has just been answered.
    cancelTimer(denyTimer_);
    cancelTimer(automaticTimer_);
    if (allowed) {
        collectingStatsAllowed_ = true;
        configDict_.set(configCollectStats, true);
        configDict_.set(configAsked, s_.now());
        saveStatsConfigFile();
        // Last in this branch, because the start reads the flag set above and gives up while it is
        // off. Only a session begun by opting in is marked as the first.
        startSessionStats(true);
    } else {
        // Cleared before endSessionStats, which looks at this flag to choose between deleting the
        // run's file and completing it.
        collectingStatsAllowed_ = false;
        endSessionStats();
        configDict_.set(configCollectStats, false);
        configDict_.set(configAsked, s_.now());
        saveStatsConfigFile();
        // Also stops and drops the sending manager; sendDenyInfo makes a new one when the timer
        // fires.
        removeAllStatFiles();
        if (s_.after) {
            std::weak_ptr<bool> alive = alive_;
            denyTimer_ = s_.after(denyInfoDelaySeconds, [this, alive] {
                if (alive.expired()) return;
                // The timer has fired, so its number is forgotten before sending and is not
                // cancelled later.
                denyTimer_.reset();
                sendDenyInfo();
            });
        }
        if (useAutomaticUserQuests_) startAutomaticUserQuestsManagement();
    }
    // Posted last, so observers find the flag, the configuration and the session already in their
    // new state.
    postCollectingChanged();
}

// --- The run's record

void MorluneStats::startSessionStats(bool firstSession) {
    // The old run is cleared before the checks, so a refused start leaves no record behind and the
    // setters stay idle.
    sessionStatsFile_.clear();
    statsDict_.reset();
    appStatsDict_.clear();
    if (!collectingStatsAllowed_ || statsFolder_.empty() || !configDict_.isDictionary()) return;
    // The ending matters: the search for unsent files and removeAllStatFiles both pick files by
    // "stat.csv".
    sessionStatsFile_ = statsFolder_ / (stats::makeUniqueString() + ".stat.csv");
    Record record;
    // Assumed until proven otherwise. The save below puts "crashed,Y" on disk at once, and only
    // endSessionStats turns it to N, so a run that dies midway leaves the right answer.
    record.crashed = true;
    const std::string* id = configDict_.stringForKey(configId);
    record.id = id ? *id : "unknown";
    record.hwModel = s_.system.hwModel.value_or("unknown");
    record.appName = s_.system.appName.value_or("unknown");
    record.appVersion = s_.system.appVersion.value_or("unknown");
    record.sysName = "Linux";
    record.firstSession = firstSession;
    record.sysVersion = s_.system.sysVersion.value_or("unknown");
    record.mem = s_.system.memoryBytes;
    record.cpus = s_.system.cpus;
    record.sysLanguage = s_.system.language.value_or("unknown");
    record.start = s_.now();
    statsDict_ = std::move(record);
    saveStatsState();
    // Needs sessionStatsFile_ set: without a current name to leave out, the search returns an
    // empty list.
    checkForSendingStatFiles();
}

void MorluneStats::endSessionStats() {
    // With collecting off the run's file is deleted; with it on the record is completed and
    // written a last time.
    if (!collectingStatsAllowed_) {
        if (!sessionStatsFile_.empty()) {
            flushStatsFile(); // a write still queued would bring the file back
            std::error_code error;
            fs::remove(sessionStatsFile_, error);
        }
    } else if (!sessionStatsFile_.empty() && statsDict_) {
        statsDict_->crashed = false;
        statsDict_->end = s_.now();
        // In seconds: a start at 1000 and an end at 1090.5 give 90.5, written as "90.50".
        if (statsDict_->start)
            statsDict_->duration = statsDict_->end->secondsSince2001 - statsDict_->start->secondsSince2001;
        // The delegate may still set values here because the record exists; after the reset below
        // they would be ignored.
        if (delegate_) delegate_->updateStatisticValuesBeforeFinishedForStats(*this);
        saveStatsState();
        flushStatsFile(); // the run ends, maybe with the process
    }
    // With everything cleared, a second call finds no file and does nothing.
    statsDict_.reset();
    appStatsDict_.clear();
    sessionStatsFile_.clear();
}

void MorluneStats::appWillTerminate() {
    endSessionStats();
    // The process may be gone before the timer fires, so the opt-out record is sent now and the
    // transport gets up to 3 seconds to finish.
    if (denyTimer_) {
        cancelTimer(denyTimer_);
        sendDenyInfo();
        if (s_.transport) s_.transport->finishPending(3);
    }
}

std::string MorluneStats::statsFileText() const {
    if (!statsDict_) return {};
    const Record& r = *statsDict_;
    // One offset serves the whole text, so the dates agree with the "date_secs_from_gmt" line.
    const long offset = s_.secondsFromGmt(s_.now());
    std::string text;
    text.reserve(256 + appStatsDict_.size() * 48);
    auto line = [&text](std::string_view key, std::string_view value) {
        text += key;
        text += ',';
        text += value;
        text += '\n';
    };
    auto date = [offset](const std::optional<PlistDate>& value) {
        return value ? stats::formatDate(*value, offset) : std::string();
    };
    char number[64];
    if (r.appName) line("app_name", stats::csvQuoted(*r.appName));
    if (r.appVersion) line("app_version", stats::csvQuoted(*r.appVersion));
    if (r.sysName) line("sys_name", *r.sysName);
    if (r.sysVersion) line("sys_version", stats::csvQuoted(*r.sysVersion));
    if (r.sysLanguage) line("sys_language", stats::csvQuoted(*r.sysLanguage));
    std::snprintf(number, sizeof number, "%li", offset);
    line("date_secs_from_gmt", number);
    if (r.start) line("start", date(r.start));
    if (r.end) line("end", date(r.end));
    if (r.duration) {
        std::snprintf(number, sizeof number, "%.2f", *r.duration);
        line("duration", number);
    }
    if (r.crashed) line("crashed", yesNo(*r.crashed));
    if (r.firstSession) line("first_session", yesNo(*r.firstSession));
    if (r.id) line("id", stats::csvQuoted(*r.id));
    if (r.hwModel) line("hw_model", stats::csvQuoted(*r.hwModel));
    if (r.mem) {
        std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(*r.mem));
        line("mem", number);
    }
    if (r.cpus) {
        std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(*r.cpus));
        line("cpus", number);
    }

    // Points at the map's own keys and values instead of copying them; the map must not change
    // while the list is in use.
    struct Entry {
        std::string sortKey;
        const std::string* key;
        const MorluneStatsValue* value;
    };
    std::vector<Entry> entries;
    entries.reserve(appStatsDict_.size());
    for (const auto& [key, value] : appStatsDict_)
        entries.push_back(Entry{stats::sortKeyIgnoringCaseAndDiacritics(key), &key, &value});
    // Keys with equal sort keys are ordered by their exact bytes, so the order does not depend on
    // how std::sort treats ties.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : *a.key < *b.key;
    });
    for (const Entry& entry : entries) {
        const std::string& key = *entry.key;
        // A series takes four lines instead of one. Before quoting, the key "Load" gives
        // "#Load#_AVG", "#Load#_MIN", "#Load#_MAX" and "#Load#_COUNT"; the first three have five
        // decimals, so 2.5 is written as 2.50000.
        if (const auto* counter = std::get_if<MorluneStatsAvgCounter>(entry.value)) {
            const char* suffixes[] = {"_AVG", "_MIN", "_MAX"};
            const double values[] = {counter->avg(), counter->min(), counter->max()};
            for (int i = 0; i < 3; ++i) {
                text += stats::csvQuoted("#" + key + "#" + suffixes[i]);
                std::snprintf(number, sizeof number, ",%.5f\n", values[i]);
                text += number;
            }
            text += stats::csvQuoted("#" + key + "#_COUNT");
            std::snprintf(number, sizeof number, ",%lu\n", static_cast<unsigned long>(counter->count()));
            text += number;
            continue;
        }
        std::string value;
        if (const auto* statsNumber = std::get_if<MorluneStatsNumber>(entry.value)) {
            switch (statsNumber->statsType()) {
            case MorluneStatsNumber::typeBool:
                value = yesNo(statsNumber->boolValue());
                break;
            case MorluneStatsNumber::typeDouble:
            case MorluneStatsNumber::typeSigned:
            case MorluneStatsNumber::typeUnsigned:
                value = statsNumber->description();
                break;
            default:
                break;
            }
        } else if (const auto* string = std::get_if<std::string>(entry.value)) {
            value = stats::csvQuoted(*string);
        } else if (const auto* when = std::get_if<PlistDate>(entry.value)) {
            value = stats::formatDate(*when, offset);
        }
        // The leading "#" keeps the application's keys apart from the fixed ones above: a counted
        // "id" becomes "#id".
        line(stats::csvQuoted("#" + key), value);
    }
    // Computed over all the text so far, so this line has to stay last: a line added after it
    // would not be covered.
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(stats::textHash(text)));
    line("hash", number);
    return text;
}

void MorluneStats::saveStatsState() {
    if (!statsDict_ || sessionStatsFile_.empty()) return;
    // The job owns copies of the path and the finished text and uses nothing of this object, so
    // counting can go on meanwhile. The queue is serial, so the newest save is written last and
    // stays.
    fileQueue_->async([file = sessionStatsFile_, text = statsFileText()] {
        if (Status written = writeFileAtomically(
                file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                FileAccess::OwnerOnly);
            !written)
            logOnce("stats-write", "The statistics file cannot be written: " + written.error());
    });
}

void MorluneStats::flushStatsFile() {
    // An empty job on a serial queue runs only after those before it, and sync waits for it.
    fileQueue_->sync([] {});
}

// --- The question

double MorluneStats::timeToWaitForQuest() const {
    // Seconds left until the question is due; zero or less means now. An answer outranks the
    // creation date. Created at 1000 with no answer, at 101000 this gives 1000 + 216000 - 101000 =
    // 116000.
    const double now = s_.now().secondsSince2001;
    if (auto asked = configDict_.dateForKey(configAsked))
        return asked->secondsSince2001 + questAfterAnswerSeconds - now;
    if (auto created = configDict_.dateForKey(configCreated))
        return created->secondsSince2001 + questAfterCreationSeconds - now;
    return questAfterCreationSeconds;
}

void MorluneStats::startAutomaticUserQuestsManagement() {
    cancelTimer(automaticTimer_);
    if (collectingStatsAllowed_ || !configDict_.isDictionary() || !s_.after) return;
    std::weak_ptr<bool> alive = alive_;
    // The lower bound turns an overdue wait, say -500, into 15 seconds. It also spaces the retries
    // when the delegate refuses the moment, as startUserQuestForStats comes back here.
    automaticTimer_ = s_.after(std::max(minimumQuestWaitSeconds, timeToWaitForQuest()), [this, alive] {
        if (alive.expired()) return;
        automaticTimer_.reset();
        startUserQuestForStats();
    });
}

void MorluneStats::startUserQuestForStats() {
    cancelTimer(automaticTimer_);
    if (collectingStatsAllowed_ || !configDict_.isDictionary()) return;
    if (timeToWaitForQuest() <= 0 && delegate_) {
        // Only automatic questions ask the delegate whether the moment suits, and no reply counts
        // as no. A question started by hand skips that but must still be due.
        const bool allowed = !useAutomaticUserQuests_ || delegate_->isUserQuestAllowedNow().value_or(false);
        if (allowed) {
            showQuestion();
            return;
        }
    }
    // Reached when no question was shown. After a shown one the timer is not set again here; a
    // "no" does that through setCollectingStatsAllowed.
    if (useAutomaticUserQuests_) startAutomaticUserQuestsManagement();
}

StatsQuestion MorluneStats::buildQuestAlert(const std::string& description) const {
    const std::string name = s_.system.appName.value_or("Vistrel");
    StatsQuestion question;
    question.messageText = stats::fillFormat(localizedString("_USER_QUEST", statsTable), {name});
    question.informativeText = description;
    question.defaultButton = localizedString("_ALLOW", statsTable);
    question.alternateButton = localizedString("_DENY", statsTable);
    return question;
}

// Needs a delegate, which startUserQuestForStats has checked. The delegate's own description
// replaces the standard one unless it is missing or empty.
void MorluneStats::showQuestion() {
    const std::string name = s_.system.appName.value_or("Vistrel");
    std::string description =
        stats::fillFormat(localizedString("_USER_QUEST_STD_DESC", statsTable), {name, name});
    if (std::optional<std::string> custom = delegate_->customStatsUserQuestDescription();
        custom && !custom->empty())
        description = *custom;
    if (!s_.questions) return;
    std::weak_ptr<bool> alive = alive_;
    s_.questions->present(buildQuestAlert(description), delegate_->windowForUserQuestAlert(),
                          [this, alive](int code) {
                              if (!alive.expired()) userQuestResultCode(code);
                          });
}

void MorluneStats::userQuestResultCode(int code) {
    // Only the default button means yes; any other code is stored as a "no".
    setCollectingStatsAllowed(code == StatsQuestionPresenter::defaultButtonCode);
}

// --- Files and the configuration

std::optional<std::vector<fs::path>> MorluneStats::allStatFilePathsExceptCurrent() const {
    // No value means the folder is missing or empty; an empty list means there is no current run
    // or nothing besides its file. checkForSendingStatFiles treats both alike.
    std::error_code error;
    if (statsFolder_.empty() || !fs::is_directory(statsFolder_, error) || fs::is_empty(statsFolder_, error))
        return std::nullopt;
    std::vector<fs::path> paths;
    if (sessionStatsFile_.empty()) return paths;
    // The stem drops only the last extension: "ab12.stat.csv" gives "ab12.stat", and names that
    // begin with it are left out.
    const std::string current = sessionStatsFile_.stem().string(); // "<id>.stat"
    for (fs::directory_iterator it(statsFolder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (endsWith(name, "stat.csv") && name.rfind(current, 0) != 0) paths.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting gives the sender a stable one.
    std::sort(paths.begin(), paths.end());
    return paths;
}

void MorluneStats::checkForSendingStatFiles() {
    if (!collectingStatsAllowed_) return;
    std::optional<std::vector<fs::path>> paths = allStatFilePathsExceptCurrent();
    if (!paths || paths->empty()) return;
    const std::optional<PlistDate> sent = configDict_.dateForKey(configSent);
    // One reason is enough: 11 files or more, no earlier send, or the last send over 259200
    // seconds ago. Three files wait if the last send was two days ago (172800) and go if it was
    // four (345600).
    if (paths->size() >= sendAtFileCount || !sent ||
        s_.now().secondsSince2001 - sent->secondsSince2001 > resendAfterSeconds)
        sendStatFiles(*paths);
}

void MorluneStats::sendStatFiles(const std::vector<fs::path>& paths) {
    // Made on first use and kept for later batches until an opt-out drops it. Its callback stores
    // the send date that checkForSendingStatFiles compares.
    if (!sendingManager_) {
        std::weak_ptr<bool> alive = alive_;
        sendingManager_ = std::make_unique<MorluneStatsSendingManager>(s_.transport, [this, alive] {
            if (!alive.expired()) updateLastSendDateToNow();
        });
    }
    sendingManager_->startSendingFiles(paths, statsFolder_);
}

void MorluneStats::removeAllStatFiles() {
    // Queued writes finish first, or one could bring a file back after the listing. The manager is
    // stopped before the files it was handed disappear.
    flushStatsFile();
    if (sendingManager_) sendingManager_->stop();
    sendingManager_.reset();
    if (statsFolder_.empty()) return;
    std::error_code error;
    // Collected first and deleted afterwards, since it is unspecified whether a running iteration
    // notices removed entries.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(statsFolder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (endsWith(name, "stat.csv") || endsWith(name, ".zip")) doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed) {
        // Each file has its own error code, so one that cannot be removed does not keep the
        // others.
        std::error_code removeError;
        fs::remove(path, removeError);
    }
}

void MorluneStats::sendDenyInfo() {
    // Checked again at sending time: an opt-out record must not leave while collecting is on.
    if (collectingStatsAllowed_) return;
    const std::string* id = configDict_.stringForKey(configId);
    if (!id || id->empty()) return;
    if (!sendingManager_) {
        std::weak_ptr<bool> alive = alive_;
        sendingManager_ = std::make_unique<MorluneStatsSendingManager>(s_.transport, [this, alive] {
            if (!alive.expired()) updateLastSendDateToNow();
        });
    }
    sendingManager_->sendDenyInfoWithCSVString("id," + *id + "\ncollecting_stats_allowed,N\n");
}

void MorluneStats::updateLastSendDateToNow() {
    if (!configDict_.isDictionary()) return;
    configDict_.set(configSent, s_.now());
    saveStatsConfigFile();
}

bool MorluneStats::loadStatsConfigFile() {
    // Without a file the configuration stays None, and the isDictionary tests elsewhere then keep
    // sessions and questions from starting.
    if (s_.configFile.empty()) return false;
    bool changed = false;
    Result<PropertyList> loaded = PropertyList::fromFile(s_.configFile);
    if (loaded && configHasSoundTypes(*loaded)) {
        configDict_ = std::move(*loaded);
        // One an earlier run left readable by all is closed even when it is not written again.
        std::error_code error;
        fs::permissions(s_.configFile, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, error);
    } else {
        std::error_code error;
        // A file that does not exist is an ordinary first run and is not logged; only one that
        // exists but was rejected is.
        if (fs::exists(s_.configFile, error))
            logMessage("The statistics configuration is damaged and starts afresh with collecting off.");
        configDict_ = PropertyList::dictionary();
        changed = true;
    }
    // Missing entries are filled in one by one, so a sound but incomplete file keeps the answer
    // and dates it has. The creation date set here starts the 60-hour wait for the first question.
    if (const std::string* id = configDict_.stringForKey(configId); !id || id->empty()) {
        configDict_.set(configId, stats::makeUniqueString());
        changed = true;
    }
    if (!configDict_.get(configCreated)) {
        configDict_.set(configCreated, s_.now());
        changed = true;
    }
    if (!configDict_.get(configCollectStats)) {
        configDict_.set(configCollectStats, false);
        changed = true;
    }
    // A complete file is not rewritten. After a failed save the configuration in memory is still
    // filled in and usable.
    return changed ? saveStatsConfigFile() : true;
}

bool MorluneStats::saveStatsConfigFile() {
    if (s_.configFile.empty() || !configDict_.isDictionary()) return false;
    std::error_code error;
    // The error is not read here: a folder that cannot be made shows up as a failed write below.
    fs::create_directories(s_.configFile.parent_path(), error);
    // It holds the identifier that names this machine's statistics.
    Status written = configDict_.writeToFile(s_.configFile, PropertyListFormat::Xml, FileAccess::OwnerOnly);
    if (!written)
        logOnce("stats-config", "The statistics configuration cannot be written: " + written.error());
    return written.ok();
}

} // namespace vtl
