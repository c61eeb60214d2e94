// The voice-over's logic on a fake take and clock: every state change, the display while recording,
// the chapter countdown, what happens to the take's file, the input menu and its choice as devices
// come and go, and the level meter's scale.

#include "audio/PeakMeterScale.h"
#include "audio/VoiceOverChapterCountdown.h"
#include "audio/VoiceOverDeviceChoice.h"
#include "audio/VoiceOverSession.h"
#include "platform/audio/NullAudioHardware.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vtl;

namespace voiceover_test {

namespace fs = std::filesystem;

// Builds an input whose ids follow from its number, so tests can write them out: microphone(6,
// "Interface", 4, 2) has the UID "mic-6", stream 60 from channel 1, stream 61 from channel 3, and
// the channel names "In 1" to "In 4".
AudioDeviceDescription microphone(std::uint32_t id, std::string name, std::uint32_t channels,
                                  std::uint32_t streams = 1) {
    AudioDeviceDescription d;
    d.deviceID = id;
    d.name = std::move(name);
    d.persistentUID = "mic-" + std::to_string(id);
    d.inputChannelCount = channels;
    // The streams share the channels evenly. The stream count must not be zero, and channels left
    // over by the division would belong to no stream.
    const std::uint32_t perStream = channels / streams;
    for (std::uint32_t k = 0; k < streams; ++k)
        d.inputStreams.push_back({id * 10 + k, 1 + k * perStream});
    for (std::uint32_t c = 1; c <= channels; ++c)
        d.inputChannelNames.push_back("In " + std::to_string(c));
    return d;
}

// Belongs to the fixture and not to a take, so its counts run on over several takes and can be
// read after a take is gone. The listener is null until the session has asked for its first take.
struct TakeLog {
    int starts = 0;
    int stops = 0;
    int aborts = 0;
    std::string device;
    VoiceOverTakeListener* listener = nullptr;
    Status startResult;
};

// Reports nothing by itself: stop() and abort() only count, and the test plays the take's answers
// through the logged listener. This lets a test hold the session in the states where it waits for
// an answer.
class FakeTake final : public VoiceOverTake {
public:
    FakeTake(TakeLog& log, std::string path)
        : log_(log)
        , path_(std::move(path)) {}
    Status start() override {
        ++log_.starts;
        // A refused start leaves no file behind.
        if (!log_.startResult) return log_.startResult;
        // The temporary stream closes at the end of the statement, so the file is on disk when
        // start() returns and the tests can check for it.
        std::ofstream(path_) << "take";
        return {};
    }
    void stop() override { ++log_.stops; }
    // The file stays, so when a test finds it gone after an abort, the session has deleted it.
    void abort() override { ++log_.aborts; }

private:
    TakeLog& log_;
    std::string path_;
};

// Keeps what the session tells its delegate. Lists keep the order of calls, counters only their
// number, and the remembered device only its latest value.
struct Recorded final : VoiceOverSessionDelegate {
    void voiceOverStateChanged(VoiceOverState, VoiceOverState current) override {
        states.push_back(static_cast<int>(current));
    }
    void voiceOverDisplayChanged(const VoiceOverDisplay& d) override { displays.push_back(d); }
    void voiceOverTimeJumped() override { ++jumps; }
    void voiceOverRememberDevice(const RememberedVoiceOverDevice& d) override { remembered = d; }
    void voiceOverReviewTake(const std::string& path) override { reviewed.push_back(path); }
    void voiceOverStopReview() override { ++reviewStops; }
    void voiceOverFailed(const std::string& message) override { failures.push_back(message); }
    void voiceOverInputStopped() override { ++inputStopped; }
    // The result is the number of objects the insert made. A test sets objectsMade to 0 to play a
    // document that could make nothing of the take.
    int voiceOverInsert(const std::string& path, double insertTimeSeconds) override {
        inserted.emplace_back(path, insertTimeSeconds);
        return objectsMade;
    }
    void voiceOverInsertMadeNothing(const std::string&) override { ++madeNothing; }
    void voiceOverClose() override { ++closes; }

    std::vector<int> states;
    std::vector<VoiceOverDisplay> displays;
    int jumps = 0;
    std::optional<RememberedVoiceOverDevice> remembered;
    std::vector<std::string> reviewed;
    int reviewStops = 0;
    std::vector<std::string> failures;
    int inputStopped = 0;
    std::vector<std::pair<std::string, double>> inserted;
    int objectsMade = 1;
    int madeNothing = 0;
    int closes = 0;
};

// A session with its hardware, clock, take log and delegate. The session refers to these members
// and its callbacks capture this fixture, so it has to stay where it was built.
class Fixture {
public:
    explicit Fixture(double insertTime = 0, double maxTime = 60,
                     std::vector<VoiceOverChapterMark> marks = {}) {
        // Desk Mic, device 5, is the default input, so it is what a session records from unless
        // something else is chosen.
        hardware->setDevices({microphone(5, "Desk Mic", 1), microphone(6, "Interface", 4, 2)}, 0, 5);
        // The serial number gives each fixture of the process its own take path, so a file left by
        // one case cannot satisfy another.
        static int serial = 0;
        path = (fs::temp_directory_path() /
                ("vistrel-voiceover-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".mov"))
                   .string();
        VoiceOverSessionSetup setup;
        setup.insertTimeSeconds = insertTime;
        setup.maxTimeSeconds = maxTime;
        setup.chapterMarks = std::move(marks);
        setup.takePath = path;
        // Reads the member at each call, so a test moves the session's time by assigning to clock.
        setup.clockSeconds = [this] { return clock; };
        // Noting the device and the listener here gives the test its line back to the session,
        // which firstData() and finished() use.
        setup.takeFactory = [this](const CompositionAudioRecordDevice& device, const std::string& takePath,
                                   VoiceOverTakeListener& listener) {
            log.device = device.name();
            log.listener = &listener;
            return std::make_unique<FakeTake>(log, takePath);
        };
        session = std::make_unique<VoiceOverSession>(std::move(setup), *hardware, delegate);
    }
    ~Fixture() {
        // The session goes first because it may still deal with its take's file. The remove after
        // it uses the overload that does not throw, as an exception leaving a destructor would end
        // the program.
        session.reset();
        std::error_code ignored;
        fs::remove(path, ignored);
    }

    // The take's first sound at the clock's time.
    void firstData() { log.listener->takeStartedProducingData(clock); }
    // Needs a take that was already asked for, as does firstData(): before the first
    // recordStopOK() the listener is null. An outcome left out means success.
    void finished(Status outcome = {}) { log.listener->takeFinished(std::move(outcome)); }
    int state() const { return static_cast<int>(session->state()); }
    bool takeExists() const { return fs::exists(path); }

    std::shared_ptr<NullAudioHardware> hardware = std::make_shared<NullAudioHardware>();
    double clock = 1000;
    std::string path;
    TakeLog log;
    Recorded delegate;
    std::unique_ptr<VoiceOverSession> session;
};

} // namespace voiceover_test

using namespace voiceover_test;

TEST(VoiceOverSession, StateChanges) {
    // The steps stand for what the user does, what the take answers and what the hardware does.
    // Record is the one main button, whose effect depends on the state: it starts, stops or
    // inserts.
    enum class Step { Record, FirstData, Finished, WriterFailed, Cancel, Discard, DeviceGone };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> states; // every state entered, in order
        int closes;
        int stops;
        int failures;
    };
    using enum Step;
    // As the cases show, 0 is choosing, 1 starting, 5 recording, 3 stopping, 6 reviewing and 7
    // failed. A cancel while recording goes to 2 until the file is finished and then to 4. The
    // first 0 is not listed, since the session begins there without a change.
    const std::vector<Case> cases = {
        {"record, stop, insert", {Record, FirstData, Record, Finished, Record}, {1, 5, 3, 6}, 1, 1, 0},
        {"cancel while choosing closes", {Cancel}, {}, 1, 0, 0},
        {"cancel while starting is ignored", {Record, Cancel, Cancel}, {1}, 0, 0, 0},
        {"cancel while recording waits for the file",
         {Record, FirstData, Cancel, Cancel},
         {1, 5, 2},
         0,
         1,
         0},
        {"the file after cancel closes", {Record, FirstData, Cancel, Finished}, {1, 5, 2, 4}, 1, 1, 0},
        {"cancel while stopping is ignored", {Record, FirstData, Record, Cancel}, {1, 5, 3}, 0, 1, 0},
        {"cancel after the take closes",
         {Record, FirstData, Record, Finished, Cancel},
         {1, 5, 3, 6},
         1,
         1,
         0},
        {"discard returns to choosing",
         {Record, FirstData, Record, Finished, Discard},
         {1, 5, 3, 6, 0},
         0,
         1,
         0},
        {"discard and a second take",
         {Record, FirstData, Record, Finished, Discard, Record, FirstData},
         {1, 5, 3, 6, 0, 1, 5},
         0,
         1,
         0},
        {"a file finished while starting is unexpected", {Record, Finished}, {1, 7}, 0, 0, 1},
        {"the alert's cancel closes", {Record, Finished, Cancel}, {1, 7}, 1, 0, 1},
        {"a writer that fails while recording", {Record, FirstData, WriterFailed}, {1, 5, 7}, 0, 0, 1},
        {"a device gone while recording keeps the take",
         {Record, FirstData, DeviceGone, Finished},
         {1, 5, 3, 6},
         0,
         1,
         0},
        {"a device gone while starting returns to choosing", {Record, DeviceGone}, {1, 0}, 0, 0, 0},
        {"discard outside review does nothing", {Discard, Record, Discard}, {1}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case starts the counts at zero and the session at choosing.
        Fixture f;
        for (Step step : c.steps) {
            switch (step) {
            case Record:
                f.session->recordStopOK();
                break;
            case FirstData:
                f.firstData();
                break;
            case Finished:
                f.finished();
                break;
            case WriterFailed:
                f.finished(fail("The disk is full."));
                break;
            case Cancel:
                f.session->cancel();
                break;
            case Discard:
                f.session->discardAndRedo();
                break;
            case DeviceGone:
                // The device has to be gone from the hardware before the session is told, because
                // the session looks at the list as it is at that moment.
                f.hardware->removeDevice(5);
                f.session->devicesChanged();
                break;
            }
        }
        // The whole list is compared, so a step that should be ignored must not add a state, not
        // even the current one again.
        EXPECT_EQ(f.delegate.states, c.states);
        EXPECT_EQ(f.delegate.closes, c.closes);
        EXPECT_EQ(f.log.stops, c.stops);
        EXPECT_EQ(static_cast<int>(f.delegate.failures.size()), c.failures);
    }
}

// Both buttons are off in the two states that wait for the take, starting and stopping, and on
// again once its answer has come.
TEST(VoiceOverSession, ButtonsFollowTheState) {
    Fixture f;
    EXPECT_TRUE(f.session->buttonEnabled());
    EXPECT_TRUE(f.session->cancelEnabled());
    f.session->recordStopOK();
    EXPECT_FALSE(f.session->buttonEnabled());
    EXPECT_FALSE(f.session->cancelEnabled());
    f.firstData();
    EXPECT_TRUE(f.session->buttonEnabled());
    EXPECT_TRUE(f.session->cancelEnabled());
    f.session->recordStopOK();
    EXPECT_FALSE(f.session->buttonEnabled());
    EXPECT_FALSE(f.session->cancelEnabled());
    f.finished();
    EXPECT_TRUE(f.session->buttonEnabled());
    EXPECT_TRUE(f.session->cancelEnabled());
}

TEST(VoiceOverSession, ATakeAtTwelveAndAHalfSecondsRunsThreeSecondsAndInsertsThere) {
    Fixture f(12.5, 60);
    EXPECT_DOUBLE_EQ(f.session->display().compositionTimeSeconds, 12.5);
    f.session->recordStopOK();
    EXPECT_EQ(f.log.device, "Desk Mic");
    ASSERT_TRUE(f.delegate.remembered);
    EXPECT_EQ(f.delegate.remembered->persistentUID, "mic-5");
    // The clock is at 1000.3 when the sound begins, and the display below still shows 12.5. Time
    // counted from the press would show 12.8.
    f.clock += 0.3; // the input takes a while to answer; time runs from its first sound
    f.firstData();
    EXPECT_DOUBLE_EQ(f.delegate.displays.back().compositionTimeSeconds, 12.5);
    // 75 ticks of 0.04 s make 3 s. The sum picks up rounding errors, so the results are compared
    // with a small tolerance.
    for (int tick = 1; tick <= 75; ++tick) {
        f.clock += 0.04;
        f.session->advanceTime();
    }
    EXPECT_NEAR(f.delegate.displays.back().elapsedSeconds, 3.0, 1e-9);
    EXPECT_NEAR(f.delegate.displays.back().compositionTimeSeconds, 15.5, 1e-9);
    // The time to the end is negative while the end is ahead: 15.5 - 60 gives -44.5.
    EXPECT_NEAR(f.delegate.displays.back().timeToEndSeconds, 15.5 - 60, 1e-9);
    f.session->recordStopOK();
    f.finished();
    ASSERT_EQ(f.delegate.reviewed.size(), 1u);
    EXPECT_EQ(f.delegate.reviewed[0], f.path);
    // The third press accepts the reviewed take. It goes in at 12.5, where recording began, and
    // not at 15.5, where it ended.
    f.session->recordStopOK();
    ASSERT_EQ(f.delegate.inserted.size(), 1u);
    EXPECT_EQ(f.delegate.inserted[0].first, f.path);
    EXPECT_DOUBLE_EQ(f.delegate.inserted[0].second, 12.5);
    // The document holds the file now.
    f.session.reset();
    EXPECT_TRUE(f.takeExists());
}

TEST(VoiceOverSession, ChapterMarksAtFiveTwentyAndFortyFromTenShowTwentyThenFortyThenNone) {
    // The marks are given out of order on purpose, so the session has to put them in order. The
    // one at 5 lies before the insert time of 10 and is passed over, which leaves 20 as the next,
    // at 10 - 20 = -10.
    Fixture f(10, 60, {{40, "Outro"}, {5, "Intro"}, {20, "Demo"}});
    ASSERT_TRUE(f.session->display().nextMarkName);
    EXPECT_EQ(*f.session->display().nextMarkName, "Demo");
    EXPECT_DOUBLE_EQ(*f.session->display().nextMarkCountdownSeconds, -10);
    f.session->recordStopOK();
    f.firstData();
    struct Seen {
        double elapsed;
        std::optional<std::string> name;
        std::optional<double> countdown;
    };
    // A mark is still shown at its own time and goes just after it. With the insert time of 10, an
    // elapsed 10 is time 20, where Demo stands at 0; an elapsed 10.5 is 20.5, where Outro stands
    // at 20.5 - 40 = -19.5.
    const std::vector<Seen> expected = {
        {5, "Demo", -5},
        {10, "Demo", 0},
        {10.5, "Outro", -19.5},
        {30, "Outro", 0},
        {30.5, std::nullopt, std::nullopt},
    };
    const double start = f.clock;
    for (const Seen& e : expected) {
        // Set from the start and not added up, so rounding does not build up and the rows at
        // exactly 0 land on their marks.
        f.clock = start + e.elapsed;
        f.session->advanceTime();
        const VoiceOverDisplay& d = f.delegate.displays.back();
        EXPECT_EQ(d.nextMarkName, e.name) << e.elapsed;
        // An ASSERT, because the next lines read the countdown whenever one is expected.
        ASSERT_EQ(d.nextMarkCountdownSeconds.has_value(), e.countdown.has_value()) << e.elapsed;
        if (e.countdown) {
            EXPECT_NEAR(*d.nextMarkCountdownSeconds, *e.countdown, 1e-9) << e.elapsed;
        }
    }
}

TEST(VoiceOverChapterCountdown, MarksAtOrBeforeTheInsertTimeNeverCome) {
    // A mark exactly at the insert time counts as passed, and one whose time is not a number is
    // dropped. Of the four marks only the one at 12 is left.
    VoiceOverChapterCountdown countdown({{5, "a"}, {10, "b"}, {NAN, "broken"}, {12, "c"}}, 10);
    ASSERT_NE(countdown.nextMark(), nullptr);
    EXPECT_EQ(countdown.nextMark()->name, "c");
    countdown.advance(100);
    EXPECT_EQ(countdown.nextMark(), nullptr);
    // With no mark left the countdown is empty instead of counting on from the last one.
    EXPECT_FALSE(countdown.countdownSeconds(100));
}

TEST(VoiceOverSession, TheTakeFileGoesUnlessTheDocumentHasIt) {
    struct Case {
        const char* name;
        int objectsMade;
        bool insert;
        bool fileKept;
        int toldNothingMade;
    };
    // The second case keeps the file although no object was made, and the delegate is told so
    // once. Only a take that was never handed over is deleted.
    const std::vector<Case> cases = {
        {"inserted", 1, true, true, 0},
        {"an insert that made nothing keeps the take", 0, true, true, 1},
        {"reviewed, then the window closed", 1, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.delegate.objectsMade = c.objectsMade;
        f.session->recordStopOK();
        f.firstData();
        f.session->recordStopOK();
        f.finished();
        // Without this check, a take that was never written would pass for one that was deleted.
        ASSERT_TRUE(f.takeExists());
        if (c.insert) f.session->recordStopOK();
        // The file is looked at after the session is gone, since its end is the last moment at
        // which it could delete the take.
        f.session.reset();
        EXPECT_EQ(f.takeExists(), c.fileKept);
        EXPECT_EQ(f.delegate.madeNothing, c.toldNothingMade);
    }
}

TEST(VoiceOverSession, DiscardDeletesTheTakeAndTheNextTakeUsesTheSamePath) {
    Fixture f(4, 60, {{8, "Mark"}});
    f.session->recordStopOK();
    f.firstData();
    // From 4, five seconds lead to 9, past the mark at 8, so the discard has a used-up mark to
    // bring back.
    f.clock += 5;
    f.session->advanceTime();
    EXPECT_FALSE(f.session->display().nextMarkName);
    f.session->recordStopOK();
    f.finished();
    f.session->discardAndRedo();
    EXPECT_FALSE(f.takeExists());
    EXPECT_EQ(f.delegate.states.back(), 0);
    // Back at the insert time, with the mark to come again.
    EXPECT_DOUBLE_EQ(f.delegate.displays.back().compositionTimeSeconds, 4);
    EXPECT_EQ(f.delegate.displays.back().nextMarkName, std::optional<std::string>("Mark"));
    f.session->recordStopOK();
    // The log counts over both takes, so 2 means that the discard led to a new start.
    EXPECT_EQ(f.log.starts, 2);
    // The file was gone after the discard, so this one was written by the second take, at the same
    // path.
    EXPECT_TRUE(f.takeExists());
}

TEST(VoiceOverSession, ATakeThatCannotStartFailsAndTheWindowClosingAbortsARunningOne) {
    {
        Fixture f;
        // Set before the press, because the fake take reads it inside start(). The failure is then
        // known when recordStopOK() returns, with no answer from the listener.
        f.log.startResult = fail("The input is busy.");
        f.session->recordStopOK();
        EXPECT_EQ(f.state(), 7);
        ASSERT_EQ(f.delegate.failures.size(), 1u);
        EXPECT_EQ(f.delegate.failures[0], "The input is busy.");
    }
    {
        Fixture f;
        f.session->recordStopOK();
        f.firstData();
        // The abort is counted before the session is destroyed, so it comes from shutdown()
        // itself. The fake leaves its file in place, so its absence at the end is the session's
        // work.
        f.session->shutdown();
        EXPECT_EQ(f.log.aborts, 1);
        f.session.reset();
        EXPECT_FALSE(f.takeExists());
    }
}

TEST(VoiceOverSession, ADeviceGoneWhileRecordingSaysTheInputStopped) {
    Fixture f;
    f.session->recordStopOK();
    f.firstData();
    f.hardware->removeDevice(5);
    f.session->devicesChanged();
    // The lost device only stops the take. The review begins when the take reports its file
    // finished, and the sound recorded up to then is kept, so no failure is reported.
    f.finished();
    EXPECT_EQ(f.delegate.inputStopped, 1);
    EXPECT_TRUE(f.session->inputStoppedDuringTake());
    EXPECT_EQ(f.delegate.reviewed.size(), 1u);
    EXPECT_TRUE(f.delegate.failures.empty());
}

TEST(VoiceOverDeviceChoice, TitlesNameTheChannelsOfDevicesWithSeveralStreams) {
    NullAudioHardware hardware;
    // Interface has four channels in two streams and becomes two entries with two channel names
    // each. Desk Mic has a single stream, so its name alone is enough.
    hardware.setDevices({microphone(5, "Desk Mic", 1), microphone(6, "Interface", 4, 2)}, 0, 5);
    VoiceOverDeviceChoice choice(hardware, std::nullopt);
    std::vector<std::string> titles;
    for (const auto& entry : choice.entries())
        titles.push_back(VoiceOverDeviceChoice::title(entry));
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Desk Mic", "Interface (In 1, In 2)", "Interface (In 3, In 4)"}));
}

TEST(VoiceOverDeviceChoice, TheRememberedInputOrTheDefault) {
    struct Case {
        const char* name;
        std::optional<RememberedVoiceOverDevice> remembered;
        std::optional<std::size_t> selected;
    };
    // An input is remembered by device UID and stream id, and both must match. The entries are
    // Desk Mic at 0 and the streams 60 and 61 at 1 and 2. For the missing stream 69 the choice
    // goes to the default at 0, not to the other stream of the same device.
    const std::vector<Case> cases = {
        {"nothing remembered: the default input", std::nullopt, 0},
        {"the remembered second stream", RememberedVoiceOverDevice{"mic-6", 61}, 2},
        {"a remembered device that is gone: the default", RememberedVoiceOverDevice{"mic-9", 90}, 0},
        {"a remembered stream that is gone: the default", RememberedVoiceOverDevice{"mic-6", 69}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NullAudioHardware hardware;
        hardware.setDevices({microphone(5, "Desk Mic", 1), microphone(6, "Interface", 4, 2)}, 0, 5);
        VoiceOverDeviceChoice choice(hardware, c.remembered);
        EXPECT_EQ(choice.selectedIndex(), c.selected);
    }
}

TEST(VoiceOverDeviceChoice, DevicesComingAndGoing) {
    NullAudioHardware hardware;
    hardware.setDevices({microphone(5, "Desk Mic", 1), microphone(6, "Interface", 4, 2)}, 0, 5);
    int notices = 0;
    const auto token = hardware.addDeviceListObserver([&] { ++notices; });
    VoiceOverDeviceChoice choice(hardware, RememberedVoiceOverDevice{"mic-6", 61});
    // Nothing has changed since the choice was made, so it reports no change and keeps the
    // remembered stream.
    EXPECT_FALSE(choice.devicesChanged());

    // A device plugged in becomes the choice.
    hardware.addDevice(microphone(7, "Headset", 1));
    // The notice and the choice are separate: the observer here only counts, and the choice takes
    // in the new list when devicesChanged() is called.
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(choice.devicesChanged());
    ASSERT_TRUE(choice.chosen());
    EXPECT_EQ(choice.chosen()->name(), "Headset");
    // One entry for Desk Mic, two for the streams of Interface and one for Headset.
    EXPECT_EQ(choice.entries().size(), 4u);

    // Pulling out another device keeps it.
    choice.select(2);
    // Desk Mic stands before the chosen entry, so the removal shifts the list. The choice has to
    // follow the device's UID and stream, not its old index.
    hardware.removeDevice(5);
    EXPECT_TRUE(choice.devicesChanged());
    EXPECT_EQ(choice.chosen()->persistentDeviceUID(), "mic-6");
    EXPECT_EQ(choice.chosen()->audioStreamID(), 61u);

    // Pulling out the chosen one falls back to the default input.
    hardware.setDevices({microphone(7, "Headset", 1)}, 0, 7);
    EXPECT_TRUE(choice.devicesChanged());
    EXPECT_EQ(choice.chosen()->name(), "Headset");

    // A device that comes back counts as plugged in.
    hardware.addDevice(microphone(5, "Desk Mic", 1));
    EXPECT_TRUE(choice.devicesChanged());
    EXPECT_EQ(choice.chosen()->name(), "Desk Mic");

    hardware.removeDeviceListObserver(token);
    hardware.setDevices({}, 0, 0);
    // The four are the added Headset, the removed Desk Mic, the replaced list and the Desk Mic
    // added again. The first setDevices() came before the observer and the last one after its
    // removal.
    EXPECT_EQ(notices, 4);
    // With no input left there is nothing to choose.
    EXPECT_TRUE(choice.devicesChanged());
    EXPECT_FALSE(choice.chosen());
    EXPECT_FALSE(choice.selectedIndex());
}

TEST(PeakMeterScale, FractionsOfTheBar) {
    struct Case {
        double decibels;
        double fraction;
    };
    // The bar is linear in decibels from -60 to 0, so -6 gives 54 / 60 = 0.9. Values beyond either
    // end, the infinite ones included, are held at 0 or 1, and a value that is not a number shows
    // an empty bar.
    const std::vector<Case> cases = {
        {-60, 0}, {-30, 0.5}, {0, 1}, {3, 1}, {NAN, 0}, {-INFINITY, 0}, {INFINITY, 1}, {-120, 0}, {-6, 0.9},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(peakmeter::levelFraction(c.decibels), c.fraction, 1e-12) << c.decibels;
    // Silence and an amplitude that is not a number both become minus infinity, which
    // levelFraction() turns into an empty bar.
    EXPECT_EQ(peakmeter::decibelsFromAmplitude(0), -INFINITY);
    EXPECT_EQ(peakmeter::decibelsFromAmplitude(NAN), -INFINITY);
    EXPECT_NEAR(peakmeter::decibelsFromAmplitude(0.5), -6.0206, 1e-4);
    // The sign of a sample does not matter: -1 is full scale, just as 1 is.
    EXPECT_NEAR(peakmeter::decibelsFromAmplitude(-1), 0, 1e-12);
}

TEST(PeakMeterScale, LayoutOfBarLinesAndHoldMarker) {
    // The bar starts 12 from the left and leaves 4 above and below, so 132 by 30 gives 120 by 22.
    // Seven lines cut it into six parts of 20, one for each 10 dB.
    const peakmeter::Layout l = peakmeter::layout(132, 30, -30, -12);
    EXPECT_DOUBLE_EQ(l.bar.x, 12);
    EXPECT_DOUBLE_EQ(l.bar.y, 4);
    EXPECT_DOUBLE_EQ(l.bar.width, 120);
    EXPECT_DOUBLE_EQ(l.bar.height, 22);
    EXPECT_EQ(l.scaleLineX, (std::array<double, 7>{12, 32, 52, 72, 92, 112, 132}));
    EXPECT_DOUBLE_EQ(l.levelFraction, 0.5);
    // A hold level of -12 is 48 / 60 = 0.8 of the bar, 96 of its 120. The marker begins one unit
    // before that point, at 12 - 1 + 96 = 107.
    EXPECT_DOUBLE_EQ(l.holdMarkerX, 12 - 1 + 0.8 * 120);
    // Nothing to draw in: an empty bar, no division.
    const peakmeter::Layout empty = peakmeter::layout(0, 0, NAN, 5);
    // Taking the margins off a size of zero would give a negative bar, so width and height stop at
    // 0. The hold fraction depends on the level alone, and 5 dB is held at 1.
    EXPECT_DOUBLE_EQ(empty.bar.width, 0);
    EXPECT_DOUBLE_EQ(empty.bar.height, 0);
    EXPECT_DOUBLE_EQ(empty.holdFraction, 1);
}
