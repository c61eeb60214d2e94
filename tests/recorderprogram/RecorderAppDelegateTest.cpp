// The recorder's application delegate in this process, on connections of a private bus: stealth
// recordings that relaunch only the installed main application, and who may end a recording.

#include "ipc/PrivateSessionBus.h"
#include "platform/foundation/Log.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/ipc/RemoteObjectProxy.h"
#include "platform/ipc/VistrelBusNames.h"
#include "recorder/app/VistrelRecorderAppDelegate.h"
#include "recordui/RemoteRecorderClient.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

// Takes the place of a real recorder and captures nothing. It calls its delegate back from inside
// the starting and finishing calls, so a recording passes through its states without threads or
// delays.
class InstantScreenRecorder final : public CoordinatedScreenRecorder {
public:
    explicit InstantScreenRecorder(RecorderDelegate& delegate)
        : delegate_(delegate) {}
    void startProcessQueue() override { delegate_.recorderStartedProducingData(*this); }
    void finalizeRecord() override { delegate_.recorderDone(*this); }
    // The same six seconds by which the tests move the clock, so both sources of a duration agree.
    double durationSeconds() const override { return 6; }
    std::optional<Size> sizePixels() const override { return Size{320, 200}; }
    std::uint64_t bytesWrittenSoFar() const override { return 0; }

private:
    // Not owned. In the fixture below this is the coordinator that the recorder was made for.
    RecorderDelegate& delegate_;
};

// Runs the real delegate with replaced services: quitting and launching are only noted down, time
// is a number the tests change, and the recorder is the instant one. The bus is real, so checks on
// who sent a message work on real connections.
class RecorderAppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Without a private bus the test is skipped. `TearDown` still runs then, with an empty
        // `delegate`.
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        vtl::testing::ensureApplication();
        // Each connection is a peer of its own on the bus although one process holds all three.
        // That lets a test act as the recorder, as the main application or as a stranger.
        recorderBus = BusConnection::openSeparate(error);
        mainBus = BusConnection::openSeparate(error);
        strangerBus = BusConnection::openSeparate(error);
        ASSERT_TRUE(recorderBus && mainBus && strangerBus) << error;
        // The name is taken before the delegate exists, so a main application is there to be found
        // when the delegate starts.
        ASSERT_TRUE(mainBus->requestName(mainApplicationServiceName, error)) << error;
        // Process id and test name make the folder unique among tests and among test programs
        // running at once.
        folder =
            fs::temp_directory_path() / ("vistrel-app-delegate-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run that had the same process id would otherwise mix with the
        // new results.
        fs::remove_all(folder);
        fs::create_directories(folder);

        VistrelRecorderAppDelegate::Services services;
        services.bus = recorderBus.get();
        // Copied here, so a derived fixture has to change `starter` before this method runs.
        services.starterProcessId = starter;
        // Only counts, so the test goes on after a quit. `onQuit` lets a test look at the state at
        // that very moment.
        services.quitApplication = [this] {
            ++quits;
            if (onQuit) onQuit();
        };
        // Differs on purpose from the path in `settings`, so a test can tell which of the two was
        // launched.
        services.installedMainApplicationPath = "/opt/vistrel/bin/vistrel";
        // Notes the path and reports success; no process is started.
        services.launchApplication = [this](const std::string& path) {
            launched.push_back(path);
            return true;
        };
        auto& c = services.coordinatorServices;
        // Reads the member at each call, so `clock += 6` lets six seconds pass at once.
        c.clockSeconds = [this] { return clock; };
        c.screens = []() -> Result<std::vector<ScreenDescription>> {
            return std::vector<ScreenDescription>{
                {1, "screen", Rect(0, 0, 320, 200), Rect(0, 0, 320, 200), 1.0, true}};
        };
        // Ignores the options: whatever is asked for, the instant recorder is made, with the
        // coordinator as its delegate.
        c.makeScreenRecorder =
            [](RecordingCoordinator& coordinator,
               const ScreenRecorderOptions&) -> Result<std::unique_ptr<CoordinatedScreenRecorder>> {
            return std::unique_ptr<CoordinatedScreenRecorder>(new InstantScreenRecorder(coordinator));
        };
        // The work handed in is dropped, so nothing in these tests may depend on a delayed action.
        // The function returned does nothing.
        c.scheduleAfter = [](double, std::function<void()>) { return std::function<void()>([] {}); };
        c.postNotification = [](std::string_view) {};
        delegate = std::make_unique<VistrelRecorderAppDelegate>(std::move(services));
        // Has to succeed before launching is finished; a failure ends the set-up with its reason.
        Status vended = delegate->awakeFromNib();
        ASSERT_TRUE(vended) << vended.error();
        ASSERT_TRUE(delegate->applicationDidFinishLaunching());
        // The subscriptions reach the bus before anything is posted.
        recorderBus->flush();
        // The delegate learns of the main application through bus events. Without this wait a test
        // could post a notification before the delegate knows whose word counts.
        ASSERT_TRUE(processEventsUntil([&] { return delegate->knowsMainApplication(); }, 30));
    }

    // The delegate goes first: it uses `recorderBus` through a plain pointer and holds functions
    // that refer to this fixture. Only then is the folder removed, so nothing is still at work in
    // it.
    void TearDown() override {
        delegate.reset();
        fs::remove_all(folder);
    }

    // `stealth` switches the relaunch of the main application on. The path given for it is a wrong
    // one, which a recorder must not launch.
    PropertyList settings(bool stealth) {
        RecordingSettings s;
        s.frameRate = 10;
        s.path = (folder / "take").string();
        s.restartGUIApp = stealth;
        s.GUIAppPath = "/tmp/not-vistrel";
        return s.toDictionary();
    }

    // Prepared, started and stopped after six seconds of recording.
    void record(bool stealth) {
        std::string error;
        // Preparing can fail, for instance when a recording was prepared before, so the error is
        // checked before the start.
        error = delegate->prepareMovieWithInfoDictionary(settings(stealth)).error();
        ASSERT_TRUE(error.empty()) << error;
        delegate->startRecording();
        processEventsUntil(
            [&] { return delegate->coordinator()->state() == RecordingCoordinator::State::running; }, 30);
        // Moved between start and stop, so the recording is six seconds long without any waiting.
        clock += 6;
        // The instant recorder reports that it is done during this call, so a test can check the
        // final state right after `record`.
        delegate->stopRecord();
    }

    // The process that started the recorder: this one, whose `mainBus` owns the main name.
    std::int64_t starter = ::getpid();
    // Declared before the delegate, so on destruction the connections outlast it.
    std::unique_ptr<BusConnection> recorderBus, mainBus, strangerBus;
    std::unique_ptr<VistrelRecorderAppDelegate> delegate;
    fs::path folder;
    // In seconds. The starting value has no meaning of its own; the tests only add to it.
    double clock = 100;
    int quits = 0;
    // Empty unless a test sets it. It runs inside the quit call, after the count has gone up.
    std::function<void()> onQuit;
    // The paths in the order they were launched.
    std::vector<std::string> launched;
};

// A stealth recording has no main application to take its result, so it is left in a file and the
// installed program is started. The recorder then waits for that program to announce itself before
// it quits.
TEST_F(RecorderAppDelegateTest,
       AStealthRecordingLeavesItsResultBesideThePackageAndRelaunchesOnlyTheInstalledProgram) {
    record(true);
    EXPECT_FALSE(delegate->hasGuiApp());
    EXPECT_EQ(delegate->coordinator()->state(), RecordingCoordinator::State::done);
    // Comparing the whole list proves two things: there was one launch, and the path from the
    // settings was not used.
    EXPECT_EQ(launched, std::vector<std::string>{"/opt/vistrel/bin/vistrel"});
    // Lies in the folder that holds the package, not inside the package.
    auto info = PropertyList::fromFile(folder / "StealthRecordingInfo");
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info.value().numberForKey("RecordingDuration"), 6.0);

    DistributedNotificationCenter mainNotifications(*mainBus);
    int openLast = 0;
    mainNotifications.addObserver(std::string(openLastRecordingNotification),
                                  [&](const DistributedNotification&) { ++openLast; });
    // The subscription has to be on the bus before the announcement below, or the request to open
    // the last recording could be missed.
    mainBus->flush();
    // Only the main application's own announcement counts.
    DistributedNotificationCenter(*strangerBus).post(didLaunchNotification);
    // Gives the stranger's message time to arrive and be ignored. A check made at once would pass
    // even if the recorder obeyed it.
    processEventsFor(0.3);
    EXPECT_EQ(quits, 0);
    // The same notification, now from the connection that owns the main name, brings one quit and
    // one request to open the recording.
    mainNotifications.post(didLaunchNotification);
    EXPECT_TRUE(processEventsUntil([&] { return quits == 1 && openLast == 1; }, 30));
}

// Two different requests to end come from a connection without the main name and must change
// nothing. The same terminate request from the owner of the name ends the recorder, but the
// recording is finished before that.
TEST_F(RecorderAppDelegateTest, OnlyTheMainApplicationEndsARecordingAndATerminateFinishesItFirst) {
    std::string error;
    error = delegate->prepareMovieWithInfoDictionary(settings(false)).error();
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_TRUE(delegate->hasGuiApp());
    delegate->startRecording();
    ASSERT_TRUE(processEventsUntil(
        [&] { return delegate->coordinator()->state() == RecordingCoordinator::State::running; }, 30));
    clock += 6;

    DistributedNotificationCenter(*strangerBus).post(remoteRecorderTerminateNotification);
    DistributedNotificationCenter(*strangerBus).post(remoteRecorderEndNotification);
    // Both messages get their chance to be handled before the state is checked.
    processEventsFor(0.3);
    EXPECT_EQ(delegate->coordinator()->state(), RecordingCoordinator::State::running);
    EXPECT_EQ(quits, 0);

    DistributedNotificationCenter(*mainBus).post(remoteRecorderTerminateNotification);
    ASSERT_TRUE(processEventsUntil([&] { return quits == 1; }, 30));
    // `done` at the time of the quit shows that the terminate request did not cut the recording
    // short.
    EXPECT_EQ(delegate->coordinator()->state(), RecordingCoordinator::State::done);
}

// A program that takes the main name while the main application is not running did not start
// this recorder: neither its calls nor its notifications are obeyed.
class RecorderStartedByAnotherProcessTest : public RecorderAppDelegateTest {
protected:
    void SetUp() override {
        // Set before the base class copies it into the services. Process 1 is not this test, so
        // the holder of the main name no longer counts as the one that started the recorder.
        starter = 1;
        RecorderAppDelegateTest::SetUp();
    }
};

// Holding the right name is not enough: the caller's process must also be the one that started the
// recorder. Calls are answered with an error, while a notification has no reply and can only be
// seen in the log.
TEST_F(RecorderStartedByAnotherProcessTest, TheHolderOfTheMainNameIsRefused) {
    std::vector<std::string> log;
    // The sink refers to the local `log`, so the previous one must be put back before the test
    // returns. The checks that follow are all EXPECT, which go on after a failure, so the last
    // line is reached.
    LogSink previous = setLogSink([&](std::string_view line) { log.emplace_back(line); });
    RemoteObjectProxy recorder(*mainBus, std::string(recorderServiceName),
                               std::string(remoteRecorderInterface));
    // The recorder is served by this same thread.
    recorder.setHandlesEventsWhileWaiting(true);
    // The settings travel as the bytes of a binary property list.
    IpcReply prepared = recorder.call("prepareMovieWithInfoDictionary",
                                      {settings(false).toBytes(PropertyListFormat::Binary).value()});
    EXPECT_FALSE(prepared);
    EXPECT_NE(prepared.error.find("not the process"), std::string::npos) << prepared.error;
    // The refusal comes before any work: no coordinator was made.
    EXPECT_EQ(delegate->coordinator(), nullptr) << "nothing was prepared";
    EXPECT_FALSE(recorder.call("startRecording"));

    DistributedNotificationCenter(*mainBus).post(remoteRecorderTerminateNotification);
    // Waiting for the log line proves that the notification has arrived and been turned down. Only
    // then does a quit count of zero mean anything.
    EXPECT_TRUE(processEventsUntil(
        [&] {
            return std::any_of(log.begin(), log.end(), [](const std::string& line) {
                return line.find("is ignored") != std::string::npos;
            });
        },
        30));
    EXPECT_EQ(quits, 0);
    setLogSink(previous);
}

// The counterpart of the refusal above: here `starter` is this process, which also owns `mainBus`.
// The call needs no prepared recording, so its success depends on the caller alone.
TEST_F(RecorderAppDelegateTest, ItsStarterIsObeyedOverTheBus) {
    RemoteObjectProxy recorder(*mainBus, std::string(recorderServiceName),
                               std::string(remoteRecorderInterface));
    // The recorder is served by this same thread.
    recorder.setHandlesEventsWhileWaiting(true);
    IpcReply paused = recorder.call("isPaused");
    EXPECT_TRUE(paused) << paused.error;
}

// The recorder's name is free whenever nothing records: whoever takes it is heard only when it is
// the recorder the main application started.
TEST_F(RecorderAppDelegateTest, TheMainApplicationHearsOnlyTheRecorderItStarted) {
    // The same rule in the other direction: the main application checks the process that calls it.
    // A refused call must give an error and must not reach the callback.
    std::vector<std::string> messages;
    VistrelCallbacks callbacks;
    callbacks.presentRecordError = [&](const std::string& message) { messages.push_back(message); };
    RemoteRecorderClient mainApplication(callbacks, mainBus.get());
    std::string error;
    // From here on the client answers calls on `mainBus`, beside the name the fixture has already
    // taken there.
    ASSERT_TRUE(mainApplication.vend(error)) << error;
    // `recorderBus` holds the recorder's name; this process is the caller.
    RemoteObjectProxy program(*recorderBus, std::string(mainApplicationServiceName),
                              std::string(vistrelInterface));
    // Caller and callee share this thread, so a call that merely waited would block the side that
    // has to answer it.
    program.setHandlesEventsWhileWaiting(true);
    struct Case {
        const char* name;
        std::int64_t accepted; // -1: none set (no recorder started)
        bool heard;
    };
    // The order matters: an accepted process stays set for the cases after it, so the case without
    // one has to come first.
    const Case cases[] = {
        {"no recorder started", -1, false},
        {"another recorder started", 1, false},
        {"this recorder started", ::getpid(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted >= 0) mainApplication.acceptRecorderProcess(c.accepted);
        // Emptied for each case, so the count below belongs to this call alone.
        messages.clear();
        IpcReply reply = program.call("presentRecordError", {std::string("any text at all")});
        // The reply and the callback are checked separately: an error reply alone would not show
        // that the text was kept from the user.
        EXPECT_EQ(bool(reply), c.heard) << reply.error;
        EXPECT_EQ(messages.size(), c.heard ? 1u : 0u);
        if (!c.heard) {
            EXPECT_NE(reply.error.find("not the process"), std::string::npos) << reply.error;
        }
    }
}

// Despite its name, the request does not throw away a recording that is already running: the quit
// comes only after the recording is done.
TEST_F(RecorderAppDelegateTest, AQuitWithoutRecordingDuringARecordingFinishesItFirst) {
    std::string error;
    error = delegate->prepareMovieWithInfoDictionary(settings(false)).error();
    ASSERT_TRUE(error.empty()) << error;
    delegate->startRecording();
    ASSERT_TRUE(processEventsUntil(
        [&] { return delegate->coordinator()->state() == RecordingCoordinator::State::running; }, 30));
    clock += 6;
    delegate->quitWithoutRecording();
    ASSERT_TRUE(processEventsUntil([&] { return quits == 1; }, 30));
    // The state is read after the quit was counted, so it shows what the recorder had finished by
    // then.
    EXPECT_EQ(delegate->coordinator()->state(), RecordingCoordinator::State::done);
}

// The main application vanishes between preparing and starting. The recorder has to notice it
// unasked, remove the package folder it had already made and quit.
TEST_F(RecorderAppDelegateTest, AMainApplicationGoneBeforeTheStartEndsTheRecorderAndLeavesNoPackage) {
    std::string error;
    error = delegate->prepareMovieWithInfoDictionary(settings(false)).error();
    ASSERT_TRUE(error.empty()) << error;
    // Kept before the connection is closed, as the path is needed for the check at the end. The
    // folder exists from the preparation on, not only from the start.
    const fs::path package = delegate->coordinator()->recordPath();
    EXPECT_TRUE(fs::is_directory(package));
    EXPECT_FALSE(delegate->prepareMovieWithInfoDictionary(settings(false))) << "one recording per recorder";
    // Closing the connection releases the main name, which is how the recorder learns that its
    // main application is gone.
    mainBus.reset();
    EXPECT_TRUE(processEventsUntil([&] { return quits == 1; }, 30));
    EXPECT_FALSE(delegate->hasGuiApp());
    // Still `created`: the recording was given up without ever being started.
    EXPECT_EQ(delegate->coordinator()->state(), RecordingCoordinator::State::created);
    EXPECT_FALSE(fs::exists(package)) << "a package without frames cannot be opened";
}

// The main application's side, served on its own connection in this same thread: the recorder
// must not wait for it while handing over the result, or neither side could answer the other.
class RecorderAppDelegateWithMainApplicationTest : public RecorderAppDelegateTest {
protected:
    void SetUp() override {
        RecorderAppDelegateTest::SetUp();
        // A skip or a fatal failure in the base method returns only to this point. Going on would
        // use connections that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        VistrelCallbacks callbacks;
        // An empty optional is a valid call too and tells that the recording gave no result, so
        // both kinds are noted.
        callbacks.recordDoneWithInfo = [this](const std::optional<PropertyList>& info) {
            done.push_back(info);
            heard.push_back(info ? "result" : "no result");
        };
        callbacks.setRecordingError = [this](int code) { heard.push_back("error " + std::to_string(code)); };
        callbacks.presentRecordError = [this](const std::string& message) { messages.push_back(message); };
        // Takes the place of the main application on the connection that owns its name, so the
        // delegate's calls end in the callbacks above.
        mainApplication = std::make_unique<RemoteRecorderClient>(callbacks, mainBus.get());
        // The recorder runs in this process here.
        mainApplication->acceptRecorderProcess(::getpid());
        std::string error;
        ASSERT_TRUE(mainApplication->vend(error)) << error;
        // From here on the log is collected, so a test can look for complaints about a result that
        // was not taken.
        previousSink = setLogSink([this](std::string_view line) { log.emplace_back(line); });
    }
    // The sink goes first because it writes into this fixture. The client goes before the base
    // class takes the delegate and the folder away.
    void TearDown() override {
        setLogSink(previousSink);
        mainApplication.reset();
        RecorderAppDelegateTest::TearDown();
    }

    std::unique_ptr<RemoteRecorderClient> mainApplication;
    // One entry for each result call, empty where the recording gave none.
    std::vector<std::optional<PropertyList>> done;
    // The result and error calls in the order they came.
    std::vector<std::string> heard;
    std::vector<std::string> messages;
    std::vector<std::string> log;
    LogSink previousSink;
};

// Checks the hand-over in two moments: straight after the stop, and after events have been
// handled.
TEST_F(RecorderAppDelegateWithMainApplicationTest, TheResultIsHandedOverWithoutWaitingForTheMainApplication) {
    record(false);
    // Handed over but not yet taken: the main application has not had a turn.
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(quits, 0) << "the recorder ends only once the result was taken";
    // Handling events gives both sides their turn: the client takes the result, and the recorder
    // quits after it.
    ASSERT_TRUE(processEventsUntil([&] { return quits == 1; }, 5));
    ASSERT_EQ(done.size(), 1u);
    ASSERT_TRUE(done[0]);
    EXPECT_EQ(done[0]->numberForKey("RecordingDuration"), 6.0);
    // A quit alone could also follow a result that was given up, so the log must hold no line that
    // says so.
    for (const std::string& line : log)
        EXPECT_EQ(line.find("did not take"), std::string::npos) << line;
}

// A recording that ends in an error (a full disk) gives no result, and the error follows it; the
// recorder ends only once the main application has both.
TEST_F(RecorderAppDelegateWithMainApplicationTest, AnErrorFollowsAnEmptyResultBeforeTheRecorderEnds) {
    std::vector<std::string> heardAtQuit;
    // Copies the calls heard so far at the moment of quitting. An error that arrived after the
    // quit would be missing from the copy and fail the test.
    onQuit = [&] { heardAtQuit = heard; };
    Status prepared = delegate->prepareMovieWithInfoDictionary(settings(false));
    ASSERT_TRUE(prepared) << prepared.error();
    delegate->startRecording();
    ASSERT_TRUE(processEventsUntil(
        [&] { return delegate->coordinator()->state() == RecordingCoordinator::State::running; }, 30));
    // The error is reported while the recording runs, and the usual stop follows. The main
    // application must still hear of the missing result first and of the error second.
    delegate->coordinator()->showError(1);
    clock += 6;
    delegate->stopRecord();
    ASSERT_TRUE(processEventsUntil([&] { return quits == 1; }, 30));
    EXPECT_EQ(heardAtQuit, (std::vector<std::string>{"no result", "error 1"}));
    for (const std::string& line : log)
        EXPECT_EQ(line.find("did not take"), std::string::npos) << line;
}

// Asks for a camera and for a microphone that does not exist. Neither stops the preparation, but
// the user must be told what will be missing.
TEST_F(RecorderAppDelegateWithMainApplicationTest, WhatCannotBeRecordedIsToldToTheMainApplication) {
    RecordingSettings s;
    s.frameRate = 10;
    s.path = (folder / "take").string();
    s.recordISight = true;
    s.audioDevicesToRecord = {{"no-such-microphone", 3}};
    Status prepared = delegate->prepareMovieWithInfoDictionary(s.toDictionary());
    ASSERT_TRUE(prepared) << prepared.error();
    // The message comes over the bus, so it is there only after events have been handled.
    ASSERT_TRUE(processEventsUntil([&] { return !messages.empty(); }, 5));
    // Both missing devices are named in a single message, not in one message each.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("camera"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("no-such-microphone"), std::string::npos) << messages[0];
}

} // namespace
} // namespace vtl
