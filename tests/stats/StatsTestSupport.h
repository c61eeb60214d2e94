/*
 * Lets a test run the statistics without real time, network or user. StatsHome passes its own
 * clock, transport, presenter and delegate to each MorluneStats it creates, and keeps ownership of
 * them. A test may first write a configuration, then calls start(), and moves time with advance(),
 * which runs due timers on the spot. Upload replies instead go through the main queue, so they
 * arrive only once settle() or another main-loop run lets them.
 */
#pragma once
// A hand-driven clock and timers, a recording upload transport, a question presenter that
// remembers the question, and a temporary home for the statistics' files.

#include "app/stats/MorluneStats.h"
#include "app/stats/MorluneStatsSendingManager.h"
#include "app/stats/StatsUploadTransport.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/DispatchQueue.h"
#include "support/WholeFile.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace vtl::test {

inline std::string fileText(const std::filesystem::path& path) {
    return wholeFile<std::string>(path);
}

class ManualClock {
public:
    double now = 800'000'000; // seconds since 2001, in 2026
    struct Timer {
        // Absolute time on the scale of now, not a delay.
        double due;
        std::function<void()> action;
    };
    // Ordered by token, so of two timers due at the same moment the one set first runs first.
    std::map<std::uint64_t, Timer> timers;
    std::uint64_t next = 1;

    std::uint64_t after(double seconds, std::function<void()> action) {
        timers[next] = Timer{now + seconds, std::move(action)};
        return next++;
    }
    void cancel(std::uint64_t token) { timers.erase(token); }
    // Seconds until the earliest timer, or -1 without one.
    double nextTimerIn() const {
        double earliest = -1;
        for (const auto& [token, timer] : timers)
            if (earliest < 0 || timer.due - now < earliest) earliest = timer.due - now;
        return earliest;
    }
    // Runs timers in order of due time and searches afresh after each, since an action may add or
    // cancel timers. A 3 s timer that sets itself again fires at 3, 6 and 9 s within advance(10),
    // and the clock then ends at 10.
    void advance(double seconds) {
        const double end = now + seconds;
        for (;;) {
            auto due = timers.end();
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->second.due <= end && (due == timers.end() || it->second.due < due->second.due))
                    due = it;
            if (due == timers.end()) break;
            // A timer already overdue must not turn the clock back.
            now = std::max(now, due->second.due);
            // The action is moved out and its entry erased before the call, so it can cancel its
            // own token or set new timers without destroying the function being run.
            auto action = std::move(due->second.action);
            timers.erase(due);
            action();
        }
        now = end;
    }
};

class RecordingTransport : public StatsUploadTransport {
public:
    struct Sent {
        StatsUploadRequest request;
        std::function<void(Reply)> done;
    };
    std::vector<Sent> sent;
    // Answer given at once (through the main queue), or left for the test when empty.
    std::optional<std::string> autoReply = std::string("OK");

    void post(StatsUploadRequest request, std::function<void(Reply)> done) override {
        sent.push_back(Sent{std::move(request), std::move(done)});
        // Queued so that done never runs inside post(). The index is captured, not a reference,
        // because a later post can reallocate the vector; the body is copied, so changing
        // autoReply affects later posts only.
        if (autoReply)
            DispatchQueue::mainQueue()->async(
                [this, index = sent.size() - 1, body = *autoReply] { answer(index, body); });
    }
    // Only counts the call: pending posts stay unanswered until answer() is called.
    void finishPending(double) override { ++finishCalls; }
    void answer(std::size_t index, const std::string& body) {
        // Copied first, because done may post again and so move the elements of sent while it
        // runs.
        auto done = sent[index].done;
        done(Reply(std::vector<std::uint8_t>(body.begin(), body.end())));
    }
    int finishCalls = 0;
};

class RecordingQuestions : public StatsQuestionPresenter {
public:
    std::vector<StatsQuestion> asked;
    std::function<void(int)> answer;
    void present(const StatsQuestion& question, void*, std::function<void(int)> answered) override {
        asked.push_back(question);
        // Holds the latest question's callback only; a further question replaces it.
        answer = std::move(answered);
    }
};

class FakeStatsDelegate : public MorluneStatsDelegate {
public:
    bool allowedNow = true;
    int finishing = 0;
    void updateStatisticValuesBeforeFinishedForStats(MorluneStats& stats) override {
        ++finishing;
        stats.setBoolValue(true, "Delegate_Finished");
    }
    std::optional<bool> isUserQuestAllowedNow() override { return allowedNow; }
};

class StatsHome : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes running side by side out of each other's
        // files.
        home = std::filesystem::temp_directory_path() /
               ("vistrel-stats-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        folder = home / "Stats";
        config = home / "config" / "com.morlunesoftware.stats_config.plist";
    }
    void TearDown() override {
        // The statistics go first, while their folder and the fakes still exist.
        stats.reset();
        std::filesystem::remove_all(home);
    }

    // The callbacks capture the fixture and the pointers lead to its members, so no MorluneStats
    // made from this may outlive it.
    MorluneStatsServices services() {
        MorluneStatsServices s;
        s.configFile = config;
        s.statsFolder = folder;
        s.now = [this] { return PlistDate{clock.now}; };
        s.secondsFromGmt = [](PlistDate) { return 3600L; };
        s.after = [this](double seconds, std::function<void()> action) {
            return clock.after(seconds, std::move(action));
        };
        s.cancel = [this](std::uint64_t token) { clock.cancel(token); };
        s.transport = &transport;
        s.questions = &questions;
        s.system.appName = "Vistrel";
        s.system.appVersion = "3.0.0 (300)";
        s.system.sysVersion = "Debian GNU/Linux 12 (bookworm)";
        s.system.hwModel = "Test, Machine";
        s.system.language = "de_DE";
        s.system.memoryBytes = 8589934592ull;
        s.system.cpus = 8;
        return s;
    }

    MorluneStats& start(bool automatic = true) {
        // Without this the assignment below would destroy the old object only after the new one
        // had been created on the same files.
        stats.reset();
        stats = MorluneStats::create(&delegate, automatic, services());
        EXPECT_NE(stats, nullptr);
        return *stats;
    }

    // A configuration as an earlier run left it.
    void writeConfig(bool collect, std::optional<double> createdAgo,
                     std::optional<double> askedAgo = std::nullopt,
                     std::optional<double> sentAgo = std::nullopt) {
        // Call before start(). An age left empty omits its key, as if that event had never
        // happened.
        PropertyList dict = PropertyList::dictionary();
        dict.set("id", "CONFIG-ID");
        if (createdAgo) dict.set("created", PlistDate{clock.now - *createdAgo});
        dict.set("collect_stats", collect);
        if (askedAgo) dict.set("asked", PlistDate{clock.now - *askedAgo});
        if (sentAgo) dict.set("sent", PlistDate{clock.now - *sentAgo});
        std::filesystem::create_directories(config.parent_path());
        ASSERT_TRUE(dict.writeToFile(config, PropertyListFormat::Xml));
    }

    std::vector<std::filesystem::path> filesEndingIn(const std::string& suffix) const {
        std::vector<std::filesystem::path> found;
        // With an error code a missing folder yields an empty list instead of an exception.
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            // The length check comes first, as the unsigned subtraction would wrap for a name
            // shorter than the suffix.
            if (name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(it->path());
        }
        return found;
    }

    void makeOlderStatFiles(int count) {
        std::filesystem::create_directories(folder);
        for (int i = 0; i < count; ++i)
            std::ofstream(folder / ("OLDER-" + std::to_string(i) + ".stat.csv")) << "crashed,Y\n";
    }

    // Runs main-queue hand-overs until the uploader has nothing left to do.
    bool settle() {
        // Flushes file work first, then runs the main loop until sending ends, or at once if there
        // are no statistics or no sending manager.
        if (stats) stats->flushStatsFile();
        return runMainLoopUntil(
            [this] { return !stats || !stats->sendingManager() || !stats->sendingManager()->isSending(); },
            10);
    }

    std::filesystem::path home, folder, config;
    ManualClock clock;
    RecordingTransport transport;
    RecordingQuestions questions;
    FakeStatsDelegate delegate;
    // Declared last and so destroyed first, before the clock and fakes it uses.
    std::unique_ptr<MorluneStats> stats;
};

} // namespace vtl::test
