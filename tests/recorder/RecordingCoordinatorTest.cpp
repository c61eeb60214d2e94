// The recording coordinator with stand-in recorders, clock, timers and screens: preparing, the
// real start, the minimum length, pauses and the pause list, stops that must not hang, the result.

#include "recorder/RecordingCoordinator.h"

#include "FakePointerMonitor.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/capture/Camera.h"
#include "platform/capture/MobileDevice.h"
#include "platform/capture/SharedSurface.h"
#include "platform/capture/SyntheticMobileDevice.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/media/MediaAsset.h"
#include "recorder/format/MouseFileKeys.h"
#include "recorder/synthetic/TestPatternMobileDevice.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Collects what the coordinator tells the main application, for the tests to read. `results` gets
// one entry when a recording is finished: its size says whether the recording has ended, and the
// entry itself is empty when it ended with an error. The callbacks with empty bodies are ignored,
// `recordDoneWithInfo` among them, so a result that arrived that way would not be seen here.
struct FakeDelegate final : RecordingCoordinatorDelegate {
    void showFinishingRecord() override { ++finishingShown; }
    void recordDoneWithInfo(const std::optional<PropertyList>&) override {}
    void setSurfaceID(std::uint32_t id) override { surfaceIDs.push_back(id); }
    void setWaitingForUnpause(bool) override {}
    void setRecordingError(int) override {}
    void presentRecordError(const std::string& message) override { presentedErrors.push_back(message); }
    void disableIOSAudioPreviewFromRecorder() override {}
    void disableIOSVideoPreviewFromRecorder() override {}
    void doneRecordingWithInfo(const std::optional<PropertyList>& info) override { results.push_back(info); }
    void unregisterHotkeys() override { ++hotkeysUnregistered; }

    int finishingShown = 0;
    int hotkeysUnregistered = 0;
    std::vector<std::uint32_t> surfaceIDs;
    std::vector<std::optional<PropertyList>> results;
    std::vector<std::string> presentedErrors;
};

// Stands in for the screen recorder: it writes its calls to the fixture's `log` in the order they
// come and answers size, duration and bytes with set values. The log and the recorded seconds are
// references into the fixture, so the coordinator that owns the recorder has to be destroyed
// before them.
class FakeScreenRecorder final : public CoordinatedScreenRecorder {
public:
    FakeScreenRecorder(RecorderDelegate& delegate, std::vector<std::string>& log, bool producesData,
                       const double& recordedSeconds)
        : delegate_(delegate)
        , log_(log)
        , producesData_(producesData)
        , recordedSeconds_(recordedSeconds) {}
    void startProcessQueue() override {
        log_.push_back("startProcessQueue");
        // The data is reported from inside the call, before `startRecord` has been logged. A
        // coordinator that acted on it directly would log `setWriteToMovie` too early, which the
        // test of the real start would notice.
        if (producesData_) delegate_.recorderStartedProducingData(*this);
    }
    void startRecord() override { log_.push_back("startRecord"); }
    void setWriteToMovie() override {
        log_.push_back("setWriteToMovie");
        takeTime("setWriteToMovie");
    }
    void setPaused(bool paused) override {
        log_.push_back(paused ? "setPaused(1)" : "setPaused(0)");
        // The text just logged is also the key for the time the call takes, so pausing and
        // resuming can be given different lengths. The entries of `callSeconds` must be spelled
        // exactly as in the log.
        takeTime(log_.back());
    }
    void stopRecord() override {
        log_.push_back("stopRecord");
        takeTime("stopRecord");
    }
    void finishPendingFrames() override { log_.push_back("finishPendingFrames"); }
    void finalizeRecord() override {
        log_.push_back("finalizeRecord");
        // Done is reported within the call, so the end of the screen recording needs no further
        // turn of the main loop.
        delegate_.recorderDone(*this);
    }
    // Read through the reference at the moment of the call and independent of the clock. That lets
    // a test tell the recorder's own duration from the time that passed: 7.5 here against 5
    // seconds on the clock.
    double durationSeconds() const override { return recordedSeconds_; }
    std::optional<Size> sizePixels() const override { return Size{640, 480}; }
    // A fixed amount, which the test of the additional movie adds to that movie's size to check
    // the total.
    std::uint64_t bytesWrittenSoFar() const override { return 1234; }

    // Seconds of the clock a call takes (a capture thread to start or join on a busy machine).
    std::map<std::string, double> callSeconds;
    double* clock = nullptr;

private:
    // Moves the fixture's clock on inside a call, as if the call had held the main thread. It runs
    // no timers: one that came due meanwhile waits for the next `advance`. Calls without an entry,
    // or a recorder without a clock, take no time.
    void takeTime(const std::string& call) {
        auto found = callSeconds.find(call);
        if (found != callSeconds.end() && clock) *clock += found->second;
    }

    RecorderDelegate& delegate_;
    std::vector<std::string>& log_;
    bool producesData_;
    const double& recordedSeconds_;
};

struct FakeStatusItem final : RecorderStatusItem {
    explicit FakeStatusItem(RecorderStatusItemActions menuActions)
        : actions(std::move(menuActions)) {}
    // The flag is shared, so a test that copied the pointer beforehand can still read it after the
    // item is destroyed.
    ~FakeStatusItem() override { *alive = false; }
    void setTitle(const std::string& t) override { titles.push_back(t); }
    // What a real item's menu holds and calls.
    RecorderStatusItemActions actions;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    void setPaused(bool paused) override { pausedStates.push_back(paused); }
    std::vector<std::string> titles;
    std::vector<bool> pausedStates;
};

// Runs a coordinator on a clock, timers and screens the test controls. Time stands still unless
// `advance`, a slow recorder call or the test itself moves `clock`, and work sent to the main
// thread waits until the test runs the main loop. Audio, the movie writer and the mouse recorder
// still use threads of their own, and tests wait for those with `runMainLoopUntil`, whose limit is
// real time.
class RecordingCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run side by side out of one another's
        // folders.
        folder =
            fs::temp_directory_path() / ("vistrel-coordinator-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The second screen stands to the right of the first and is 768 points high against 720. A
        // conversion that takes the wrong screen's height or forgets the offset of 1280 therefore
        // gives a different result.
        screens = {
            {1, "left", Rect(0, 0, 1280, 720), Rect(0, 0, 1280, 720), 1.0, true},
            {2, "right", Rect(1280, 0, 1024, 768), Rect(1280, 0, 1024, 768), 1.0, false},
        };
    }
    void TearDown() override {
        // The coordinator goes first, then the main queue is run empty so that none of its
        // leftover tasks reaches the next test, and the folder is removed last, when nothing
        // writes to it.
        coordinator.reset();
        while (runMainLoopOnce()) {
        }
        fs::remove_all(folder);
    }

    RecordingCoordinator::Services services() {
        RecordingCoordinator::Services s;
        s.clockSeconds = [this] { return clock; };
        s.screens = [this]() -> Result<std::vector<ScreenDescription>> { return screens; };
        s.makeScreenRecorder = [this](RecordingCoordinator& c, const ScreenRecorderOptions& options)
            -> Result<std::unique_ptr<CoordinatedScreenRecorder>> {
            // Kept before the failure check, so the options can be read even when making the
            // recorder fails.
            options_ = options;
            if (recorderFails) return fail("no display");
            auto recorder =
                std::make_unique<FakeScreenRecorder>(c, log, recorderProducesData, recordedSeconds);
            // The map is copied here, so `screenCallSeconds` has to be filled before the
            // coordinator prepares; later changes don't reach the recorder. The clock is shared by
            // pointer instead, since the recorder has to move it.
            recorder->callSeconds = screenCallSeconds;
            recorder->clock = &clock;
            return std::unique_ptr<CoordinatedScreenRecorder>(std::move(recorder));
        };
        s.scheduleAfter = [this](double delay, std::function<void()> task) {
            // The due time is fixed from the clock at the moment of the request. The entry is
            // shared between the list and the returned cancel function, which marks it and leaves
            // it in the list, so cancelling works even while `advance` walks through the entries.
            auto entry = std::make_shared<Scheduled>(Scheduled{clock + delay, std::move(task), false});
            scheduled.push_back(entry);
            return std::function<void()>([entry] { entry->cancelled = true; });
        };
        s.postNotification = [this](std::string_view name) { notifications.emplace_back(name); };
        // Only where a test asks for one: it reports its data from a thread of its own.
        s.makeMouseRecorder = [this](RecordingCoordinator& c, int fps) {
            return makeMouse ? makeMouse(c, fps) : std::unique_ptr<MouseRecorder>();
        };
        s.makeFrontWindowSource = [this] { return frontWindowSource; };
        s.makeStatusItem = [this](RecorderStatusItemActions actions) {
            // A copy of the menu's actions stays with the fixture, so a test can choose a menu
            // entry without going through the item, which may be gone by then.
            statusActions = actions;
            auto item = std::make_unique<FakeStatusItem>(std::move(actions));
            statusItem = item.get();
            return std::unique_ptr<RecorderStatusItem>(std::move(item));
        };
        s.audioHardware = audioHardware;
        // No camera on the test machine.
        s.openCamera = [](const std::string&) -> Result<std::unique_ptr<Camera>> {
            return fail("There is no camera.");
        };
        s.suppressScreenSaver = [this](bool hold) {
            screenSaverCalls.push_back(hold);
            return true;
        };
        return s;
    }

    RecordingSettings settingsFor(RecordMode mode = RecordMode::FullScreen) {
        RecordingSettings s;
        s.recordMode = mode;
        s.frameRate = 10;
        s.path = (folder / "take").string();
        return s;
    }

    // Sends the settings through their dictionary form, so reading them back is tested as well.
    // The previous coordinator is destroyed when the new one takes its place, after the new one
    // has been constructed. The result is whether preparing succeeded, with the reason in
    // `errorOut` if the caller passed one.
    bool prepare(const RecordingSettings& settings, std::string* errorOut = nullptr) {
        coordinator = std::make_unique<RecordingCoordinator>(delegate, services());
        Status prepared = coordinator->prepareWithInfoDictionary(settings.toDictionary());
        if (errorOut) *errorOut = prepared.error();
        return prepared.ok();
    }

    // Prepared and really started at clock 1000.
    void startRecording(RecordingSettings settings) {
        // A failed assertion in here ends this helper and marks the test as failed, but the
        // calling test goes on with its next line.
        ASSERT_TRUE(prepare(settings));
        coordinator->startRecording();
        while (runMainLoopOnce()) {
        }
    }

    // Moves the clock on, running the timers that come due and the main queue.
    void advance(double seconds) {
        double end = clock + seconds;
        // The search starts anew after each timer because a task may schedule or cancel others,
        // and a new one may itself fall due before `end`.
        for (;;) {
            std::shared_ptr<Scheduled> next;
            // Takes the earliest entry that is due. The strict comparison lets the one scheduled
            // first win when two are due at the same instant.
            for (auto& entry : scheduled)
                if (!entry->cancelled && !entry->ran && entry->at <= end && (!next || entry->at < next->at))
                    next = entry;
            if (!next) break;
            // A slow recorder call may already have carried the clock past this timer's time. The
            // maximum keeps the clock from jumping back when such a late timer is run.
            clock = std::max(clock, next->at);
            // Marked before the call, so the entry no longer counts as pending while its own task
            // runs. The shared pointer in `next` keeps it alive even if the task makes the list
            // grow.
            next->ran = true;
            next->task();
            // Whatever the timer sent to the main thread runs at the timer's time, before a later
            // timer moves the clock on.
            while (runMainLoopOnce()) {
            }
        }
        clock = end;
        while (runMainLoopOnce()) {
        }
    }

    // Entries stay in the list after they have run or been cancelled, so its size says nothing
    // about what is still to come; both kinds are left out of the count.
    int pendingTimers() const {
        return static_cast<int>(std::count_if(scheduled.begin(), scheduled.end(),
                                              [](const auto& e) { return !e->cancelled && !e->ran; }));
    }

    struct Scheduled {
        double at;
        std::function<void()> task;
        bool cancelled;
        bool ran = false;
    };

    fs::path folder;
    std::vector<ScreenDescription> screens;
    // Starts away from zero, so a start time of 0 can be told from a recording that began at this
    // moment.
    double clock = 1000;
    std::vector<std::shared_ptr<Scheduled>> scheduled;
    std::vector<std::string> notifications;
    std::vector<std::string> log;
    std::vector<bool> screenSaverCalls;
    ScreenRecorderOptions options_;
    RecorderStatusItemActions statusActions;
    // Points into an item the coordinator owns. After a stop it may be read only until the main
    // loop runs, which destroys the item.
    FakeStatusItem* statusItem = nullptr;
    std::shared_ptr<NullAudioHardware> audioHardware = std::make_shared<NullAudioHardware>();
    bool recorderFails = false;
    bool recorderProducesData = true;
    double recordedSeconds = 7.5; // what the package holds when the recording ends
    std::function<std::unique_ptr<MouseRecorder>(RecordingCoordinator&, int)> makeMouse;
    WindowFrameReader::FrameSource frontWindowSource;
    std::map<std::string, double> screenCallSeconds;
    FakeDelegate delegate;
    // Declared last and so destroyed first: the coordinator and its recorder hold references to
    // the delegate, the log and the clock above.
    std::unique_ptr<RecordingCoordinator> coordinator;
};

TEST_F(RecordingCoordinatorTest, PrepareRefusesWhatCannotBeRecordedAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::function<void(RecordingSettings&)> change;
    };
    // Each case changes one thing in settings that would otherwise be accepted, so a refusal can
    // be put down to that change. The missing screen has index 2 because the two screens have the
    // indices 0 and 1.
    const Case cases[] = {
        {"iOS device mode", [](RecordingSettings& s) { s.recordMode = RecordMode::IOSDevice; }},
        {"unknown mode", [](RecordingSettings& s) { s.recordMode = static_cast<RecordMode>(7); }},
        {"frame rate too low", [](RecordingSettings& s) { s.frameRate = 1; }},
        {"frame rate too high", [](RecordingSettings& s) { s.frameRate = 1000; }},
        {"relative path", [](RecordingSettings& s) { s.path = "take"; }},
        {"no path", [](RecordingSettings& s) { s.path.clear(); }},
        {"no such screen", [](RecordingSettings& s) { s.recordScreenIndex = 2; }},
        {"area off the screen",
         [](RecordingSettings& s) {
             s.recordMode = RecordMode::Area;
             s.recordRect = Rect(5000, 5000, 100, 100);
         }},
        {"parent folder missing",
         [this](RecordingSettings& s) { s.path = (folder / "missing" / "take").string(); }},
        {"screen recorder fails", [this](RecordingSettings&) { recorderFails = true; }},
    };
    for (const Case& c : cases) {
        RecordingSettings settings = settingsFor();
        // The last case sets this flag through its change; resetting it before each change keeps
        // the cases independent of their order.
        recorderFails = false;
        c.change(settings);
        std::string error;
        EXPECT_FALSE(prepare(settings, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::created) << c.name;
        // A refused recording must not leave its package behind, or a later attempt at the same
        // path would find something there.
        EXPECT_FALSE(fs::exists(settings.recordPath())) << c.name;
    }

    // An earlier recording at the path is never replaced.
    RecordingSettings settings = settingsFor();
    // What makes this folder untouchable is the file in it. An empty folder at the path is
    // accepted, as the test of discarding shows.
    fs::create_directory(settings.recordPath());
    std::ofstream(fs::path(settings.recordPath()) / "vtldata") << "earlier";
    recorderFails = false;
    EXPECT_FALSE(prepare(settings));
    EXPECT_TRUE(fs::exists(fs::path(settings.recordPath()) / "vtldata"));
}

TEST_F(RecordingCoordinatorTest, PrepareWorksOutTheScreenAndTheAreaOnIt) {
    struct Case {
        RecordMode mode;
        int screenIndex;
        Rect recordRect;
        std::uint32_t displayID;
        Rect area; // relative to the screen, y up
    };
    // The index counts from 0 and the display ids from 1, so index 1 is display 2. In the third
    // case x becomes 1380 - 1280 = 100. In the last the right edge 1400.5 is cut to 1280 and the
    // left edge 1200.5 goes down to 1200, giving a width of 80; the top edge 800 is cut to 720,
    // giving a height of 120.
    const Case cases[] = {
        {RecordMode::FullScreen, 0, Rect(), 1, Rect(0, 0, 1280, 720)},
        {RecordMode::FullScreen, 1, Rect(), 2, Rect(0, 0, 1024, 768)},
        {RecordMode::Area, 1, Rect(1380, 100, 200, 150), 2, Rect(100, 100, 200, 150)},
        // Only the part on the screen, in whole points.
        {RecordMode::Area, 0, Rect(1200.5, 600, 200, 200), 1, Rect(1200, 600, 80, 120)},
    };
    for (const Case& c : cases) {
        RecordingSettings settings = settingsFor(c.mode);
        settings.recordScreenIndex = c.screenIndex;
        settings.recordRect = c.recordRect;
        ASSERT_TRUE(prepare(settings));
        EXPECT_EQ(coordinator->displayID(), c.displayID);
        EXPECT_EQ(coordinator->logicalAreaOnRecordingScreenRect(), c.area) << stringFromRect(c.recordRect);
        // Both screens have a scale of 1.0, so the physical area has the same numbers as the
        // logical one.
        EXPECT_EQ(coordinator->physicalAreaOnRecordingScreenRect(), c.area);
        EXPECT_EQ(coordinator->logicalRecordingScreenRect(), screens[c.screenIndex].frame);
        EXPECT_TRUE(fs::is_directory(settings.recordPath()));
        coordinator.reset();
        fs::remove_all(settings.recordPath());
    }
}

TEST_F(RecordingCoordinatorTest, TheGrabberGetsTheRawQualityAndTheFrameRate) {
    for (RecordQuality quality : {RecordQuality::Highest, RecordQuality::High, RecordQuality::Medium}) {
        RecordingSettings settings = settingsFor(RecordMode::Window);
        settings.recordQuality = quality;
        settings.frameRate = 25;
        settings.windowNumber = 77;
        settings.recordRect = Rect(10, 10, 300, 200);
        ASSERT_TRUE(prepare(settings));
        EXPECT_EQ(options_.recordQuality, quality);
        EXPECT_EQ(options_.frameRate, 25);
        EXPECT_EQ(options_.recordMode, RecordMode::Window);
        EXPECT_EQ(options_.windowNumber, 77);
        coordinator.reset();
        fs::remove_all(settings.recordPath());
    }
}

TEST_F(RecordingCoordinatorTest, TheRealStartComesOnTheMainThreadOnceTheRecorderDeliversData) {
    ASSERT_TRUE(prepare(settingsFor()));
    EXPECT_EQ(coordinator->recordStartTime(), 0);
    // A stop before the start must not be remembered either: the recording started below has to
    // reach the running state.
    coordinator->stopRecording(); // before the start: nothing
    EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::prepared);

    coordinator->startRecording();
    // The recorder has already reported its data at this point, yet `setWriteToMovie` is missing:
    // the real start waits for the main loop, even when the report came on the main thread.
    EXPECT_EQ(log, (std::vector<std::string>{"startProcessQueue", "startRecord"}));
    EXPECT_EQ(coordinator->recordStartTime(), 1000);
    while (runMainLoopOnce()) {
    }
    EXPECT_EQ(log.back(), "setWriteToMovie");
    EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::running);
}

TEST_F(RecordingCoordinatorTest, AStopInTheFirstFiveSecondsIsPutOffOnceAndThenFinishesTheRecording) {
    startRecording(settingsFor(RecordMode::FullScreen));
    advance(2);
    // Two seconds are recorded of the five required, so the stop becomes a timer for clock 1005.
    // The second request must find that timer and add no other.
    coordinator->stopRecording();
    coordinator->stopRecording();
    EXPECT_EQ(pendingTimers(), 1);
    EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::running);
    // The clock goes to 1004.9, just before the timer is due; the next 0.1 reaches 1005 and
    // finishes the recording.
    advance(2.9);
    EXPECT_TRUE(delegate.results.empty());
    advance(0.1);

    ASSERT_EQ(delegate.results.size(), 1u);
    const std::optional<PropertyList>& info = delegate.results[0];
    ASSERT_TRUE(info);
    // The duration comes from the recorder, not from the 5 seconds that passed on the clock.
    EXPECT_EQ(info->numberForKey("RecordingDuration"), 7.5);
    EXPECT_EQ(info->integerForKey("RecordingType"), static_cast<int>(RecordMode::FullScreen));
    ASSERT_TRUE(info->stringForKey("RecordingSize"));
    EXPECT_EQ(*info->stringForKey("RecordingSize"), "RecordingSize_640x480");
    EXPECT_EQ(delegate.hotkeysUnregistered, 1);
    EXPECT_EQ(delegate.finishingShown, 1);
    // The order matters: capturing ends first, then the frames still waiting are taken in, and
    // finalizing closes what they were written to.
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"stopRecord", "finishPendingFrames", "finalizeRecord"}));
    EXPECT_EQ(notifications, std::vector<std::string>{"VistrelMovieFinishedNotification"});
    EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::done);
    // No pauses: no pause list.
    EXPECT_FALSE(fs::exists(fs::path(coordinator->recordPath()) / "pauseTimes"));
}

TEST_F(RecordingCoordinatorTest, PausesMoveTheTimeBaseAndEndUpInThePauseList) {
    startRecording(settingsFor());
    advance(1);
    coordinator->pauseResumeRecord();
    EXPECT_TRUE(coordinator->isPaused());
    EXPECT_EQ(log.back(), "setPaused(1)");
    coordinator->promotePaused(true); // already paused: nothing
    advance(2);
    coordinator->pauseResumeRecord();
    EXPECT_FALSE(coordinator->isPaused());
    EXPECT_EQ(log.back(), "setPaused(0)");
    // The pause lasted from 1001 to 1003, and the start moves on by those 2 seconds from 1000 to
    // 1002. The recorded time is then simply the clock minus the start.
    EXPECT_EQ(coordinator->recordStartTime(), 1002);
    advance(3); // 4 recorded seconds
    // At clock 1006 the recorded time is 1006 - 1002 = 4 seconds, one short of the minimum, so the
    // stop is put off until 1007. Counted from the first start it would be 6 seconds and the stop
    // would go through at once.
    coordinator->stopRecording();
    EXPECT_TRUE(delegate.results.empty()) << "recorded time, not wall time, counts";
    advance(1);
    ASSERT_EQ(delegate.results.size(), 1u);
    EXPECT_EQ(notifications, (std::vector<std::string>{"VistrelRemoteRecorderDidPauseRecording",
                                                       "VistrelRemoteRecorderDidResumeRecording",
                                                       "VistrelMovieFinishedNotification"}));

    auto stored = PropertyList::fromFile(fs::path(coordinator->recordPath()) / "pauseTimes");
    ASSERT_TRUE(stored) << stored.error();
    ASSERT_EQ(stored.value().count(), 1u);
    // The position is given in recorded time: the pause began 1 second into the recording and
    // lasted 2.
    EXPECT_EQ(stored.value().at(0)->numberForKey("time"), 1.0);
    EXPECT_EQ(stored.value().at(0)->numberForKey("duration"), 2.0);
}

TEST_F(RecordingCoordinatorTest, AStopWhilePausedLeavesTheOpenPauseOut) {
    startRecording(settingsFor());
    advance(6);
    coordinator->pauseRecording();
    advance(1);
    // Six seconds were recorded before the pause, so the stop is carried out within the call. The
    // pause has no end, and as it is the only one, no list is written at all.
    coordinator->stopRecording();
    ASSERT_EQ(delegate.results.size(), 1u);
    EXPECT_FALSE(fs::exists(fs::path(coordinator->recordPath()) / "pauseTimes"));
}

TEST_F(RecordingCoordinatorTest, APauseWhileAStopIsPutOffDoesNotLoseTheStop) {
    startRecording(settingsFor());
    advance(2);
    coordinator->stopRecording();
    advance(1);
    coordinator->pauseRecording();
    // The clock reaches 1005, when the stop was due. The recording has to be finished by then
    // although the pause held it at 3 recorded seconds; waiting for 5 would leave a paused
    // recording open without end.
    advance(2);
    ASSERT_EQ(delegate.results.size(), 1u);
    EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::done);
}

TEST_F(RecordingCoordinatorTest, AStopWaitsForTheFirstDataOnlyForAWhile) {
    recorderProducesData = false;
    ASSERT_TRUE(prepare(settingsFor()));
    coordinator->startRecording();
    while (runMainLoopOnce()) {
    }
    EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::started);
    coordinator->stopRecording();
    // The clock has not moved since the start, so the wait is the same whether counted from the
    // start or from the stop. Half a second before its end the stop must still be waiting.
    advance(RecordingCoordinator::startWaitSeconds - 0.5);
    EXPECT_TRUE(delegate.results.empty());
    advance(0.5);
    ASSERT_EQ(delegate.results.size(), 1u);
    // Without data there was no real start, so writing was never switched on; the recorder is
    // finalized all the same, which ends the recording.
    EXPECT_TRUE(std::find(log.begin(), log.end(), "setWriteToMovie") == log.end());
    EXPECT_EQ(log.back(), "finalizeRecord");
}

// An error (a full disk, say) ends the recording with no result, whatever was recorded up to
// then: the main application hears of the error instead.
TEST_F(RecordingCoordinatorTest, AnErrorToShowLeavesNoResultAndTheTimeoutStopsTheRecording) {
    // The outcome must be the same with 7.5 recorded seconds and with none: the error decides, not
    // the length.
    for (double recorded : {7.5, 0.0}) {
        SCOPED_TRACE(recorded);
        recordedSeconds = recorded;
        delegate.results.clear();
        screenSaverCalls.clear();
        RecordingSettings settings = settingsFor();
        // The packages of the two rounds are `take7` and `take0`, so the second round doesn't meet
        // the folder of the first.
        settings.path += std::to_string(int(recorded));
        settings.recordTimeoutSeconds = 8;
        settings.suppressScreensaver = true;
        startRecording(settings);
        EXPECT_EQ(screenSaverCalls, std::vector<bool>{true});
        // This notes the error and doesn't stop anything. The recording goes on until its timeout
        // of 8 seconds, which the steps of 7.9 and 0.1 approach from below and then reach.
        coordinator->showError(1);
        advance(7.9);
        EXPECT_TRUE(delegate.results.empty());
        advance(0.1);
        ASSERT_EQ(delegate.results.size(), 1u);
        EXPECT_EQ(coordinator->errorToShow(), 1);
        // The screen saver is held back once and released once, the release also coming when the
        // recording ends with an error.
        EXPECT_EQ(screenSaverCalls, (std::vector<bool>{true, false}));
        EXPECT_FALSE(delegate.results[0]);
    }
}

TEST_F(RecordingCoordinatorTest, WhatCannotBeRecordedIsListedAndTheRestIsRecorded) {
    // What prepare finds missing is listed for the main application, which is told it in one
    // message; the recording is prepared all the same.
    struct Case {
        const char* name;
        std::function<void(RecordingSettings&)> change;
        const char* listed;    // empty: nothing listed
        const char* presented; // empty: no error shown
    };
    const Case cases[] = {
        {"nothing extra", [](RecordingSettings&) {}, "", ""},
        {"camera", [](RecordingSettings& s) { s.recordISight = true; }, "camera", ""},
        {"missing sound device",
         [](RecordingSettings& s) {
             s.audioDevicesToRecord = {{"gone-mic", 2}};
         },
         "gone-mic", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSettings settings = settingsFor();
        settings.path += c.name;
        c.change(settings);
        RecordingCoordinator::Services s = services();
        // Finds no device at all, so a requested sound device counts as missing whatever the audio
        // hardware of the fixture offers.
        s.findAudioDevice = [](std::string_view, std::uint32_t) {
            return std::optional<CompositionAudioRecordDevice>();
        };
        delegate.presentedErrors.clear();
        coordinator = std::make_unique<RecordingCoordinator>(delegate, std::move(s));
        ASSERT_TRUE(coordinator->prepareWithInfoDictionary(settings.toDictionary()));
        // An error could be sent to the delegate by way of the main queue, so the queue is emptied
        // before the test checks that none was shown.
        while (runMainLoopOnce()) {
        }
        const auto& listed = coordinator->unrecordedRequests();
        if (std::string(c.listed).empty()) {
            EXPECT_TRUE(listed.empty());
        } else {
            // Exactly one entry, since each case asks for one thing that is missing. The text is
            // searched for the part that names it, which leaves the wording around it free.
            ASSERT_EQ(listed.size(), 1u);
            EXPECT_NE(listed[0].find(c.listed), std::string::npos) << listed[0];
        }
        if (std::string(c.presented).empty()) {
            EXPECT_TRUE(delegate.presentedErrors.empty());
        } else {
            ASSERT_EQ(delegate.presentedErrors.size(), 1u);
            EXPECT_NE(delegate.presentedErrors[0].find(c.presented), std::string::npos)
                << delegate.presentedErrors[0];
        }
    }
}

TEST_F(RecordingCoordinatorTest, DiscardingAPreparedRecordingRemovesWhatPrepareMade) {
    // A folder prepare made goes; an empty folder that was there before stays, emptied.
    for (bool folderWasThere : {false, true}) {
        SCOPED_TRACE(folderWasThere);
        RecordingSettings settings = settingsFor();
        settings.path += folderWasThere ? "-there" : "-new";
        const fs::path package = settings.recordPath();
        if (folderWasThere) fs::create_directory(package);
        ASSERT_TRUE(prepare(settings));
        // Gives the folder some content, so the test can tell a folder that was emptied from one
        // that was merely left alone.
        std::ofstream(package / "vtldata") << ""; // as the real grabber makes its files
        coordinator->discardPreparedRecording();
        EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::created);
        // The coordinator has to remember whether it made the folder itself, because after
        // preparing both cases look the same on disk.
        EXPECT_EQ(fs::exists(package), folderWasThere);
        EXPECT_FALSE(fs::exists(package / "vtldata"));
    }
    // Once started, nothing is discarded.
    RecordingSettings settings = settingsFor();
    // From the start on the package holds a recording, so a late discard must leave the folder and
    // the state alone.
    startRecording(settings);
    coordinator->discardPreparedRecording();
    EXPECT_TRUE(fs::exists(settings.recordPath()));
    EXPECT_NE(coordinator->state(), RecordingCoordinator::State::created);
}

// A full disk's frames after the failure would all be lost: no waiting for the minimum length.
TEST_F(RecordingCoordinatorTest, AFailureStopsAtOnceAndTellsTheMainApplicationWhyOnce) {
    startRecording(settingsFor());
    advance(2);
    // The failure comes from another thread, as it may from a recorder at work. The thread is
    // joined before the main loop runs, so both calls have been made when the coordinator acts on
    // them.
    std::thread([this] {
        coordinator->showError(1);
        coordinator->stopRecordingAfterFailure("Recording stopped, the disk is full.");
    }).join();
    while (runMainLoopOnce()) {
    }
    // Two seconds were recorded and the clock has not moved since, so the stop cannot have waited
    // for the five-second minimum.
    EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::done);
    ASSERT_EQ(delegate.results.size(), 1u);
    EXPECT_FALSE(delegate.results[0]) << "the error stands in for the result";
    EXPECT_EQ(coordinator->errorToShow(), 1);
    // The recording is over by now: a second failure must neither show another message nor
    // announce the finishing again.
    coordinator->stopRecordingAfterFailure("Recording stopped, a second failure.");
    EXPECT_EQ(delegate.presentedErrors, std::vector<std::string>{"Recording stopped, the disk is full."});
    EXPECT_EQ(delegate.finishingShown, 1);
}

TEST_F(RecordingCoordinatorTest, StopRequestsFromOtherThreadsAreCarriedOutOnTheMainThread) {
    startRecording(settingsFor());
    advance(6);
    std::thread([this] { coordinator->stopRecording(); }).join();
    // The calling thread has finished, yet nothing has happened: the request waits in the main
    // queue. The 6 recorded seconds are past the minimum, so one run of the queue is enough to
    // finish.
    EXPECT_TRUE(delegate.results.empty());
    while (runMainLoopOnce()) {
    }
    EXPECT_EQ(delegate.results.size(), 1u);
}

TEST_F(RecordingCoordinatorTest, TheStatusItemShowsTheRecordedTimeAndItsMenuControlsTheRecording) {
    RecordingSettings settings = settingsFor();
    settings.showStatusItem = true;
    settings.recorderDisplayMode = RecorderDisplayMode::ElapsedTime;
    ASSERT_TRUE(prepare(settings));
    ASSERT_TRUE(statusItem);
    coordinator->updateStatusItem();
    EXPECT_EQ(statusItem->titles.back(), "") << "no time before the real start";
    coordinator->startRecording();
    while (runMainLoopOnce()) {
    }
    // 65 seconds are shown as 01:05. The next 10 pass while paused and must not change the title.
    advance(65);
    coordinator->updateStatusItem();
    EXPECT_EQ(statusItem->titles.back(), "01:05");
    statusActions.pause();
    advance(10);
    coordinator->updateStatusItem();
    EXPECT_EQ(statusItem->titles.back(), "01:05") << "the time stands still while paused";
    statusActions.resume();
    // Checked before the stop, because the item may be read only while it is still there.
    EXPECT_EQ(statusItem->pausedStates, (std::vector<bool>{true, false}));
    statusActions.stop();
    EXPECT_EQ(delegate.results.size(), 1u);
    EXPECT_FALSE(coordinator->hasStatusItem()) << "gone with the recording";
}

TEST_F(RecordingCoordinatorTest, StoppingFromTheStatusItemsMenuLeavesTheItemUntilTheChoiceIsDelivered) {
    RecordingSettings settings = settingsFor();
    settings.showStatusItem = true;
    startRecording(settings);
    advance(6);
    ASSERT_TRUE(statusItem);
    // Copied now, since the item itself can no longer be asked once it has been destroyed.
    std::shared_ptr<bool> itemAlive = statusItem->alive;
    // The function being called is a member of the item. If the stop destroyed the item directly,
    // the function would be destroyed while still running, so the coordinator gives the item up at
    // once but leaves its destruction to the main queue.
    statusItem->actions.stop();
    EXPECT_EQ(delegate.results.size(), 1u);
    EXPECT_FALSE(coordinator->hasStatusItem());
    EXPECT_TRUE(*itemAlive) << "destroyed while its own menu was delivering the stop";
    while (runMainLoopOnce()) {
    }
    EXPECT_FALSE(*itemAlive);
}

TEST(RecorderStatusTitle, ElapsedTimeAndSizeTexts) {
    struct Case {
        RecorderDisplayMode mode;
        std::optional<double> elapsed;
        std::uint64_t bytes;
        const char* expected;
    };
    // Seconds are cut, not rounded: 59.9 gives 00:59. Hours appear once there are any: 3661 = 1
    // hour, 1 minute and 1 second. Sizes use steps of 1024, with no decimal for KB, one for MB and
    // two for GB: 10240 / 1024 = 10 KB, and 3 * 1048576 + 524288 bytes are 3.5 MB. The size needs
    // no elapsed time, while the time without one is left empty.
    const Case cases[] = {
        {RecorderDisplayMode::Nothing, 12.0, 5000, ""},
        {RecorderDisplayMode::ElapsedTime, std::nullopt, 0, ""},
        {RecorderDisplayMode::ElapsedTime, 59.9, 0, "00:59"},
        {RecorderDisplayMode::ElapsedTime, 3599.0, 0, "59:59"},
        {RecorderDisplayMode::ElapsedTime, 3661.0, 0, "01:01:01"},
        {RecorderDisplayMode::RecordedSize, std::nullopt, 10240, "10 KB"},
        {RecorderDisplayMode::RecordedSize, std::nullopt, 3 * 1048576 + 524288, "3.5 MB"},
        {RecorderDisplayMode::RecordedSize, std::nullopt, 5ull << 30, "5.00 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recorderStatusTitle(c.mode, c.elapsed, c.bytes), c.expected)
            << static_cast<int>(c.mode) << " " << c.bytes;
}

TEST_F(RecordingCoordinatorTest, PointsFromTheTopOfTheReferenceScreenBecomeAreaPixelsFromItsBottom) {
    RecordingSettings settings = settingsFor(RecordMode::Area);
    settings.recordScreenIndex = 1;
    settings.recordRect = Rect(1380, 100, 200, 150); // area (100, 100) on the second screen
    ASSERT_TRUE(prepare(settings));
    struct Case {
        Point topDown;
        Point expected;
    };
    // For the second point x is 1430 - 1380 = 50, and y is 720 - 570 = 150 from the bottom, less
    // the area's 100, which gives 50. The height is that of the first screen although the area
    // lies on the second: with 768 the first point would come out at y 48 instead of 0.
    const Case cases[] = {
        // Global y up 100 is 620 from the top of the 720-point reference screen.
        {Point{1380, 620}, Point{0, 0}},
        {Point{1430, 570}, Point{50, 50}},
        {Point{1580, 470}, Point{200, 150}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coordinator->convertPointFromCarbonCoordinatesToMovieCoordinates(c.topDown), c.expected)
            << stringFromPoint(c.topDown);
    EXPECT_EQ(coordinator->unscaledRecordingScreenPoint(Point{3, 4}), (Point{3, 4}));
}

TEST_F(RecordingCoordinatorTest, TheMouseVisualizationOfTheSettingsIsRead) {
    MouseVisualization style;
    style.size = 31;
    style.visualizesClicks = false;
    RecordingSettings settings = settingsFor();
    settings.mouseVisualization = style.archivedData().value();
    ASSERT_TRUE(prepare(settings));
    ASSERT_TRUE(coordinator->mouseVisualization());
    EXPECT_TRUE(coordinator->mouseVisualization()->sameStoredValues(style));

    coordinator.reset();
    fs::remove_all(settings.recordPath());
    // Three bytes that are no archived style. The style is optional to a recording, so preparing
    // succeeds and the coordinator is left without one.
    settings.mouseVisualization = {1, 2, 3};
    ASSERT_TRUE(prepare(settings)) << "an unreadable style is logged, the recording goes on";
    EXPECT_FALSE(coordinator->mouseVisualization());
}

// An input of the null device layer, recordable under "mic".
AudioDeviceDescription microphone() {
    // The device id 7 is what the tests pass to `capture`, and the settings ask for the pair of
    // `mic` and the stream 700. The three have to stay in step with the tests below.
    AudioDeviceDescription d;
    d.deviceID = 7;
    d.name = "Microphone";
    d.persistentUID = "mic";
    d.inputChannelCount = 2;
    d.inputStreams.push_back({700, 1u});
    d.nominalSampleRates = {44100};
    return d;
}

TEST_F(RecordingCoordinatorTest, AnInputThatNeverDeliversIsLeftOutAndReportedAndTheRecordingGoesOn) {
    audioHardware->setDevices({microphone()}, 0, 7);
    RecordingSettings settings = settingsFor();
    // Two requests that fail in different ways: the first device exists but is never given a
    // buffer, and the second is not among the devices at all.
    settings.audioDevicesToRecord = {{"mic", 700}, {"gone", 1}};
    ASSERT_TRUE(prepare(settings));
    coordinator->startRecording();
    while (runMainLoopOnce()) {
    }
    EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::started) << "the input holds the start";
    // The silent input holds up the start for this long and is then left out, so the screen
    // recording can begin. The application hears of it in a single message.
    advance(RecordingCoordinator::silentRecorderSeconds);
    EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::running);
    ASSERT_EQ(delegate.presentedErrors.size(), 1u);
    EXPECT_NE(std::find(log.begin(), log.end(), "setWriteToMovie"), log.end());
    coordinator->stopRecording();
    // The real start came just before the stop, so the stop is put off; moving the clock by the
    // minimum length lets it through.
    advance(RecordingCoordinator::minimumRecordingSeconds);
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.results.empty(); }, 10));
    EXPECT_TRUE(delegate.results[0]);
    EXPECT_FALSE(fs::exists(fs::path(settings.recordPath()) / "additionalAudioAndVideo.mov"))
        << "a movie that never started leaves nothing behind";
}

TEST_F(RecordingCoordinatorTest, AnInputsSoundGoesIntoTheAdditionalMovieStartedAtTheRealStart) {
    audioHardware->setDevices({microphone()}, 0, 7);
    RecordingSettings settings = settingsFor();
    settings.audioDevicesToRecord = {{"mic", 700}};
    ASSERT_TRUE(prepare(settings));
    coordinator->startRecording();
    // 441 frames of two channels are 10 ms of sound at 44100 Hz.
    const std::vector<float> buffer(441 * 2, 0.25f);
    // The screen delivered at once; the input's first buffer completes the start.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // Sent again on every check, because a single buffer might arrive before the input is
            // ready to take it.
            audioHardware->capture(7, buffer.data(), 441, 2);
            return coordinator->state() == RecordingCoordinator::State::running;
        },
        10));
    // Twenty buffers are 0.2 seconds of sound, far less than the 5 seconds the clock moves
    // afterwards. The length expected below therefore comes from the coordinator's clock and not
    // from the number of samples delivered.
    for (int i = 0; i < 20; ++i)
        audioHardware->capture(7, buffer.data(), 441, 2);
    EXPECT_TRUE(delegate.presentedErrors.empty());
    advance(RecordingCoordinator::minimumRecordingSeconds);
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->sizeOfAdditionalAudioAndVideo() > 0; }, 10));
    // Both sizes are whole bytes, so being greater than the sum less one means at least the
    // screen's 1234 bytes plus the movie's.
    EXPECT_GT(coordinator->sizeOfEntireRecordingSoFar(),
              1234u + coordinator->sizeOfAdditionalAudioAndVideo() - 1);
    coordinator->stopRecording();
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.results.empty(); }, 10));
    EXPECT_EQ(log.back(), "finalizeRecord") << "the movie is finished before the recorders are finalized";

    auto asset = MediaAsset::open((fs::path(settings.recordPath()) / "additionalAudioAndVideo.mov").string());
    ASSERT_TRUE(asset) << asset.error();
    ASSERT_EQ((*asset)->tracks().size(), 1u);
    EXPECT_EQ((*asset)->tracks()[0].codecName, "aac");
    EXPECT_EQ((*asset)->tracks()[0].channelCount, 2);
    // The track lasts the recording on the coordinator's clock.
    EXPECT_NEAR((*asset)->tracks()[0].duration.seconds(), RecordingCoordinator::minimumRecordingSeconds, 0.1);
}

TEST_F(RecordingCoordinatorTest, AnInputsSoundLastsTheRecordingHoweverLongTheScreenTakesToStartPauseAndStop) {
    // The screen is started, paused, resumed and stopped first; on a busy machine each call
    // holds the main thread while the clock goes on. The sound keeps the coordinator's instants.
    screenCallSeconds = {
        {"setWriteToMovie", 0.25}, {"setPaused(1)", 0.3}, {"setPaused(0)", 0.05}, {"stopRecord", 0.4}};
    audioHardware->setDevices({microphone()}, 0, 7);
    RecordingSettings settings = settingsFor();
    settings.audioDevicesToRecord = {{"mic", 700}};
    ASSERT_TRUE(prepare(settings));
    coordinator->startRecording();
    const std::vector<float> buffer(441 * 2, 0.25f);
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            audioHardware->capture(7, buffer.data(), 441, 2);
            return coordinator->state() == RecordingCoordinator::State::running;
        },
        10));
    // Taken from the coordinator, since the clock has already moved on by the 0.25 seconds that
    // `setWriteToMovie` took.
    const double start = coordinator->recordStartTime();
    advance(3);
    // Read before the call, because pausing itself moves the clock; the same goes for resuming and
    // stopping below.
    const double pauseAt = clock;
    coordinator->pauseRecording();
    advance(2);
    const double resumeAt = clock;
    coordinator->resumeRecording();
    advance(3);
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->sizeOfAdditionalAudioAndVideo() > 0; }, 10));
    const double stopAt = clock;
    coordinator->stopRecording();
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.results.empty(); }, 10));
    EXPECT_TRUE(delegate.presentedErrors.empty());

    auto asset = MediaAsset::open((fs::path(settings.recordPath()) / "additionalAudioAndVideo.mov").string());
    ASSERT_TRUE(asset) << asset.error();
    ASSERT_EQ((*asset)->tracks().size(), 1u);
    // The clock reads 1003.25 at the pause, 1005.55 at the resume and 1008.6 at the stop. With a
    // start at 1000 that makes 3.25 + 3.05 = 6.3 seconds. The tolerance below, 1024 / 44100 or
    // about 0.023 seconds, is less than the shortest delay of 0.05, so none of the delays can slip
    // into the track unnoticed.
    const double recorded = (pauseAt - start) + (stopAt - resumeAt);
    // Within one AAC frame.
    EXPECT_NEAR((*asset)->tracks()[0].duration.seconds(), recorded, 1024.0 / 44100.0);
}

TEST_F(RecordingCoordinatorTest, ACameraThatIsNotThereIsReportedAndTheRecordingGoesOn) {
    RecordingSettings settings = settingsFor();
    settings.recordISight = true;
    settings.cameraDeviceUniqueID = "usb-Missing_Camera-video-index0";
    ASSERT_TRUE(prepare(settings));
    EXPECT_FALSE(coordinator->cameraRecorder());
    coordinator->startRecording();
    while (runMainLoopOnce()) {
    }
    // A camera left out at preparing must not be waited for: the screen's data alone completes the
    // start, without any timer.
    EXPECT_EQ(coordinator->state(), RecordingCoordinator::State::running);
    // Listed for the main application with whatever else prepare left out.
    ASSERT_EQ(coordinator->unrecordedRequests().size(), 1u);
    // The reason given when opening the camera failed has to reach the list, not just the fact
    // that there is no camera.
    EXPECT_NE(coordinator->unrecordedRequests()[0].find("There is no camera."), std::string::npos)
        << coordinator->unrecordedRequests()[0];
    advance(RecordingCoordinator::minimumRecordingSeconds);
    coordinator->stopRecording();
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.results.empty(); }, 10));
    EXPECT_TRUE(delegate.results[0]);
    EXPECT_FALSE(fs::exists(fs::path(settings.recordPath()) / "additionalAudioAndVideo.mov"));
}

TEST_F(RecordingCoordinatorTest, AnIOSDeviceRecordingResumesWhenTheDeviceDeliversAgain) {
    SyntheticMobileDevice* device = nullptr;
    RecordingSettings settings = settingsFor(RecordMode::IOSDevice);
    settings.iOSDeviceID = "device-1";
    // The services are put together in a function called on the spot, so the opening of the device
    // can be replaced before the coordinator takes them. `device` points into an object handed
    // over to the coordinator and is valid as long as that one keeps it.
    coordinator = std::make_unique<RecordingCoordinator>(delegate, [&] {
        auto s = services();
        s.openMobileDevice = [&](const std::string& id) -> Result<std::unique_ptr<MobileDevice>> {
            EXPECT_EQ(id, "device-1");
            auto made = std::make_unique<SyntheticMobileDevice>(MobileDeviceDescription{id, "Test Phone"});
            device = made.get();
            return std::unique_ptr<MobileDevice>(std::move(made));
        };
        return s;
    }());
    ASSERT_TRUE(coordinator->prepareWithInfoDictionary(settings.toDictionary()));
    ASSERT_TRUE(device);
    auto meta = PropertyList::fromFile(fs::path(settings.recordPath()) / "iOSDeviceMeta.plist");
    ASSERT_TRUE(meta) << meta.error();
    ASSERT_TRUE(meta.value().stringForKey("DeviceName"));
    EXPECT_EQ(*meta.value().stringForKey("DeviceName"), "Test Phone");

    // Pictures of a made-up stream: the movie keeps them as they come.
    auto picture = [&](double time, bool sync) {
        MobileDeviceSample s;
        s.kind = MobileSampleKind::Video;
        // A picture that depends on others cannot be decoded by itself. This flag decides below
        // which picture may end the pause.
        s.dependsOnOthers = !sync;
        // The device counts its own time, from 100 here, while the coordinator's clock starts at
        // 1000. The two must not be mixed.
        s.presentationTimeSeconds = time;
        s.durationSeconds = 0.1;
        s.widthPixels = 640;
        s.heightPixels = 1136;
        s.data = std::make_shared<const std::vector<std::uint8_t>>(
            std::vector<std::uint8_t>{0, 0, 0, 2, 0x09, 0x10});
        s.codecConfiguration = std::make_shared<const std::vector<std::uint8_t>>(
            std::vector<std::uint8_t>{1, 0x42, 0xc0, 0x1e, 0xff, 0xe0, 0x00});
        device->deliver(s);
    };
    coordinator->startRecording();
    picture(100.0, true);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return coordinator->state() == RecordingCoordinator::State::running; }, 10));
    // With the first picture these make 20 pictures of 0.1 seconds, 2 seconds in all, and the
    // clock is then moved on by the same amount.
    for (int i = 1; i < 20; ++i)
        picture(100.0 + i * 0.1, false);
    advance(2.0);
    coordinator->pauseRecording();
    picture(102.0, false);
    advance(3.0);
    coordinator->resumeRecording();
    EXPECT_TRUE(coordinator->waitingToBeUnpaused()) << "the device has to deliver first";
    // This picture depends on earlier ones that fell into the pause, so recording cannot go on
    // from it and the pause stays.
    picture(102.5, false);
    advance(1.0);
    EXPECT_TRUE(coordinator->isPaused());
    // The first picture after the request that stands by itself, so the recording resumes here.
    // The clock is at 1006 and the pause began at 1002, which gives the 4 seconds checked below;
    // counted to the request for resuming it would be 3.
    picture(103.0, true);
    ASSERT_TRUE(runMainLoopUntil([&] { return !coordinator->isPaused(); }, 10));
    ASSERT_EQ(coordinator->pauseTimes().entries().size(), 1u);
    EXPECT_NEAR(coordinator->pauseTimes().entries()[0].durationSeconds.value_or(0), 4.0, 1e-9)
        << "until the device resumed";
    for (int i = 1; i < 30; ++i)
        picture(103.0 + i * 0.1, false);
    advance(RecordingCoordinator::minimumRecordingSeconds);
    coordinator->stopRecording();
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.results.empty(); }, 10));
    ASSERT_TRUE(delegate.results[0]);
    const PropertyList& info = *delegate.results[0];
    EXPECT_EQ(info.integerForKey("RecordingType"), 3);
    // Before the pause there are 20 pictures and after it 30, about 5 seconds together. The
    // device's own second from 102.0 to 103.0 is not part of them and would take the result beyond
    // the tolerance.
    EXPECT_NEAR(info.numberForKey("RecordingDuration").value_or(0), 4.9, 0.15)
        << "the movie without the pause";
    ASSERT_TRUE(info.stringForKey("RecordingSize"));
    EXPECT_EQ(*info.stringForKey("RecordingSize"), "RecordingSize_640x1136");
}

TEST_F(RecordingCoordinatorTest, AnIOSDeviceRecordingSendsTheIdOfItsLivePicture) {
    RecordingSettings settings = settingsFor(RecordMode::IOSDevice);
    settings.iOSDeviceID = "device-1";
    settings.iosPreviewVideo = true;
    coordinator = std::make_unique<RecordingCoordinator>(delegate, [&] {
        auto s = services();
        s.openMobileDevice = [](const std::string& id) -> Result<std::unique_ptr<MobileDevice>> {
            return makeTestPatternMobileDevice({id, "Test Phone"}, {64, 112, 30});
        };
        return s;
    }());
    ASSERT_TRUE(coordinator->prepareWithInfoDictionary(settings.toDictionary()));
    coordinator->startRecording();
    // Finds the first id that isn't 0, as 0 tells the application to let go of the picture. The
    // list is searched anew on each call because it may have grown since.
    const auto shown = [&] {
        return std::find_if(delegate.surfaceIDs.begin(), delegate.surfaceIDs.end(),
                            [](std::uint32_t id) { return id != 0; });
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return shown() != delegate.surfaceIDs.end(); }, 20));
    const std::uint32_t id = *shown();
    auto surface = SharedSurface::open(id);
    ASSERT_TRUE(surface) << surface.error();
    EXPECT_EQ(surface.value()->layout().widthPixels, 64);
    EXPECT_EQ(surface.value()->layout().heightPixels, 112);
    // Switched off from the sheet: the application is told to let go at once.
    coordinator->setPlayIOSVideo(false);
    // Checked without running the main loop, so the 0 has to be sent within the call that switches
    // the preview off.
    EXPECT_EQ(delegate.surfaceIDs.back(), 0u);
    advance(RecordingCoordinator::minimumRecordingSeconds);
    coordinator->stopRecording();
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.results.empty(); }, 20));
    // The id must no longer open anything after the recording, even though `surface` in this test
    // is still held.
    EXPECT_FALSE(SharedSurface::open(id));
}

TEST_F(RecordingCoordinatorTest, TheCameraIsShownInTheMiddleOfAScreenThatIsNotRecordedUntilTheStop) {
    struct Window final : CameraPreviewWindow {
        void hide() override { hidden = true; }
        bool hidden = false;
    };
    Window* window = nullptr;
    std::string title;
    Rect content;
    RecordingSettings settings = settingsFor();
    settings.recordISight = true;
    settings.showISightOnSecondaryMonitor = true;
    coordinator = std::make_unique<RecordingCoordinator>(delegate, [&] {
        auto s = services();
        s.openCamera = [](const std::string&) -> Result<std::unique_ptr<Camera>> {
            return makeTestPatternCamera(64, 48, 10);
        };
        // Asks the source for a picture while the window is being made, so the camera must already
        // have one to give at that moment.
        s.makeCameraPreviewWindow = [&](const std::string& t, const Rect& r, CameraPictureSource source) {
            title = t;
            content = r;
            auto made = std::make_unique<Window>();
            window = made.get();
            std::vector<std::uint8_t> pixels;
            int w = 0, h = 0;
            EXPECT_TRUE(source);
            (void)source(pixels, w, h);
            EXPECT_EQ(w, 64);
            return std::unique_ptr<CameraPreviewWindow>(std::move(made));
        };
        return s;
    }());
    ASSERT_TRUE(coordinator->prepareWithInfoDictionary(settings.toDictionary()));
    ASSERT_TRUE(window);
    EXPECT_EQ(title, "Test Pattern Camera");
    // The first screen is recorded, so the window goes to the second. In numbers: x is 1280 + 192
    // = 1472 and y is 144. The content is 640 by 480 although the camera delivers 64 by 48, which
    // has the same shape.
    EXPECT_EQ(content, Rect(1280 + (1024 - 640) / 2, (768 - 480) / 2, 640, 480));
    coordinator->startRecording();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return coordinator->state() == RecordingCoordinator::State::running; }, 10))
        << "the camera's first picture completes the start";
    advance(RecordingCoordinator::minimumRecordingSeconds);
    EXPECT_FALSE(window->hidden);
    coordinator->stopRecording();
    // Hidden within the call to stop, while the movie may still take a while to finish.
    EXPECT_TRUE(window->hidden);
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.results.empty(); }, 20));
    EXPECT_TRUE(fs::exists(fs::path(settings.recordPath()) / "additionalAudioAndVideo.mov"));
}

TEST_F(RecordingCoordinatorTest, ThePointerAndTheFrontWindowEndUpInTheMouseFileAtTheStop) {
    testing::FakePointer* pointer = nullptr;
    makeMouse = [&](RecordingCoordinator& c, int fps) {
        auto monitor = std::make_unique<testing::FakePointer>();
        pointer = monitor.get();
        // The coordinator is passed twice because it serves the mouse recorder in two roles.
        return std::make_unique<MouseRecorder>(c, c, std::move(monitor), fps);
    };
    frontWindowSource = [] { return std::optional<Rect>(Rect(100, 50, 300, 200)); };
    RecordingSettings settings = settingsFor(RecordMode::FullScreen);
    settings.recordMouse = true;
    std::string red = "1;0;0;1";
    settings.desktopFillColor.assign(red.begin(), red.end());
    ASSERT_TRUE(prepare(settings));
    ASSERT_TRUE(coordinator->mouseRecorder());
    ASSERT_TRUE(coordinator->windowFrameReader());
    EXPECT_EQ(coordinator->desktopFillColor(), (DesktopFillColor{1, 0, 0, 1}));
    coordinator->startRecording();
    // The real start waits for the mouse recorder's first tick.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return coordinator->state() == RecordingCoordinator::State::running; }, 10));
    // The clock is moved directly, without running any timers, so the click below falls exactly
    // one second after the start.
    clock += 1;
    pointer->handler(PointerButtonEvent{PointerButtonEvent::Kind::Down, 1, 0, 0});
    // The window's frame is read on real time, not on the test's clock. Stopping before it has
    // reached the mouse recorder would leave the file without a rectangle.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            PropertyList contents = coordinator->mouseRecorder()->mouseFileContents();
            const PlistArray* rects = contents.arrayForKey(mouse_keys::focusWindowRects);
            return rects && !rects->empty();
        },
        10));
    advance(RecordingCoordinator::minimumRecordingSeconds);
    coordinator->stopRecording();
    while (runMainLoopOnce()) {
    }
    ASSERT_EQ(delegate.results.size(), 1u);
    EXPECT_FALSE(coordinator->windowFrameReader()->isRunning());

    Result<PropertyList> mouse = PropertyList::fromFile(fs::path(settings.recordPath()) / "mouse");
    ASSERT_TRUE(mouse) << mouse.error();
    EXPECT_EQ(mouse->boolForKey(mouse_keys::mouseVisible), true);
    const PlistArray* events = mouse->arrayForKey(mouse_keys::mouseEvents);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 1u);
    // Times in the file count from the start of the recording: the click at 1001 is stored as 1.0.
    EXPECT_NEAR(*(*events)[0].numberForKey(mouse_keys::timeKey), 1.0, 1e-9);
    const PlistArray* rects = mouse->arrayForKey(mouse_keys::focusWindowRects);
    ASSERT_TRUE(rects);
    ASSERT_EQ(rects->size(), 1u) << "reported once, then only on change";
    EXPECT_EQ(*(*rects)[0].stringForKey(mouse_keys::focusRectKey), "{{100, 50}, {300, 200}}");
    EXPECT_TRUE(fs::exists(fs::path(settings.recordPath()) / "mouseVisualization"));
}

TEST_F(RecordingCoordinatorTest, AnUnreadableDesktopColourIsBlack) {
    RecordingSettings settings = settingsFor();
    // This isn't in the form of four numbers parted by semicolons, such as `1;0;0;1` in the mouse
    // test. Preparing must accept it and fall back to opaque black.
    std::string text = "red";
    settings.desktopFillColor.assign(text.begin(), text.end());
    ASSERT_TRUE(prepare(settings));
    EXPECT_EQ(coordinator->desktopFillColor(), (DesktopFillColor{0, 0, 0, 1}));
}

} // namespace
} // namespace vtl
