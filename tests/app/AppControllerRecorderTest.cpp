/*
 * Tests how the application controller starts, cancels and supervises a recording made by a
 * separate recorder process. fullScreenAction begins a start; the countdown and the launch of the
 * recorder then run side by side, and the capture starts once the recorder has announced itself
 * and answered the prepare call and the countdown has finished. The fakes write their calls into
 * one journal, so the order can be checked across them, and the tests pass time by advancing the
 * timers. Other tests cover old recorders that will not leave, and what reaches the user during a
 * recording.
 */
#include "support/AppFakes.h"

#include <ctime>
#include <gtest/gtest.h>

using namespace vtl;
using namespace vtl::testing;

namespace {

TEST(AppControllerRecorder, CountdownRoadSendsInOrder) {
    AppHarness h;
    h.app->fullScreenAction(RecordSource::HotKey);
    h.app->remoteRecorderAvailable();
    ASSERT_TRUE(h.countdown);
    h.countdown->prepare();
    h.countdown->finished(true);
    // The whole journal is compared, so an extra or missing call fails the test as well as a wrong
    // order.
    EXPECT_EQ(h.journal, (Journal{"hideRecordWindow", "launchRecorder", "prepareMovie", "startAudioRouting",
                                  "hideApplication", "startRecording"}));
    EXPECT_TRUE(h.countdown->hidden);
}

// A composition the user brings back during the countdown is put away again at the start, before
// the rest is hidden: a hidden composition would be lost to the window manager.
TEST(AppControllerRecorder, CompositionsArePutAwayAgainAtTheStart) {
    AppHarness h;
    h.documents.open = 1;
    h.app->fullScreenAction(RecordSource::HotKey);
    h.app->remoteRecorderAvailable();
    ASSERT_TRUE(h.countdown);
    h.countdown->prepare();
    h.countdown->finished(true);
    // miniaturizeAll stands here twice: once at the request and once just before hideApplication.
    EXPECT_EQ(h.journal,
              (Journal{"miniaturizeAll", "hideRecordWindow", "launchRecorder", "prepareMovie",
                       "startAudioRouting", "miniaturizeAll", "hideApplication", "startRecording"}));
}

// The countdown's windows leave the screen before the capture starts, and a stop in that moment
// still cancels.
TEST(AppControllerRecorder, TheStartWaitsForTheCountdownToLeaveTheScreen) {
    AppHarness h;
    h.app->fullScreenAction(RecordSource::HotKey);
    h.app->remoteRecorderAvailable();
    ASSERT_TRUE(h.countdown);
    // With this hook cleared the start no longer follows finished at once, so the wait can be seen
    // by advancing the timers.
    h.countdown->afterRanOut = nullptr;
    h.countdown->finished(true);
    EXPECT_TRUE(h.countdown->hidden);
    // 0.09 s and then 0.11 s bracket a wait of a tenth of a second.
    h.timers.advance(0.09);
    EXPECT_FALSE(h.journalHas("startRecording"));
    h.timers.advance(0.02);
    EXPECT_TRUE(h.journalHas("startRecording"));

    AppHarness stopped;
    stopped.app->fullScreenAction(RecordSource::HotKey);
    stopped.app->remoteRecorderAvailable();
    stopped.countdown->afterRanOut = nullptr;
    stopped.countdown->finished(true);
    stopped.app->stopAction();
    stopped.timers.advance(1);
    EXPECT_FALSE(stopped.journalHas("startRecording"));
    EXPECT_EQ(stopped.app->vistrelState(), VistrelState::Idle);
}

TEST(AppControllerRecorder, CountdownRunsWhileTheRecorderStarts) {
    AppHarness h;
    h.app->fullScreenAction(RecordSource::HotKey);
    ASSERT_TRUE(h.countdown) << "shown at the hot key, not when the recorder is up";
    EXPECT_TRUE(h.countdown->shown);
    h.countdown->prepare(); // nothing to route yet
    h.countdown->finished(true);
    EXPECT_FALSE(h.journalHas("startRecording"));
    h.app->remoteRecorderAvailable();
    // Here startAudioRouting comes after hideApplication, the reverse of the usual order: the
    // countdown ended first, and the sound had to wait for the recorder.
    EXPECT_EQ(h.journal, (Journal{"hideRecordWindow", "launchRecorder", "prepareMovie", "hideApplication",
                                  "startAudioRouting", "startRecording"}));

    AppHarness cancelled;
    cancelled.app->fullScreenAction(RecordSource::HotKey);
    cancelled.countdown->finished(false);
    EXPECT_EQ(cancelled.app->vistrelState(), VistrelState::Idle);
    // The cancelled start leaves no recording to serve, so the recorder is told to quit and gets
    // no settings.
    cancelled.app->remoteRecorderAvailable();
    EXPECT_TRUE(cancelled.journalHas("quitWithoutRecording")) << "the late recorder is sent away";
    EXPECT_FALSE(cancelled.recorder.preparedSettings);
}

TEST(AppControllerRecorder, ShortCountdownStillRoutesTheSoundBeforeTheStart) {
    AppHarness h;
    h.set("recordDelaySeconds", std::int64_t{1});
    h.app->fullScreenAction(RecordSource::HotKey);
    h.app->remoteRecorderAvailable();
    h.countdown->finished(true); // a one-second countdown never asks to prepare
    // The sound is normally routed when the countdown asks to prepare; if it never asks, the start
    // must do it first. The journal positions show the order.
    auto routed = std::find(h.journal.begin(), h.journal.end(), "startAudioRouting");
    auto started = std::find(h.journal.begin(), h.journal.end(), "startRecording");
    ASSERT_NE(routed, h.journal.end());
    EXPECT_LT(routed, started);
}

TEST(AppControllerRecorder, CountdownEndingBeforePrepareAnswersWaitsForIt) {
    AppHarness h;
    // Holds back the answer to the prepare call until answerAll, so that the countdown ends first.
    h.recorder.answerAtOnce = false;
    h.app->fullScreenAction(RecordSource::HotKey);
    h.app->remoteRecorderAvailable();
    h.countdown->finished(true);
    EXPECT_FALSE(h.journalHas("startRecording"));
    h.recorder.answerAll();
    EXPECT_TRUE(h.journalHas("startRecording"));
}

TEST(AppControllerRecorder, FailedPrepareAbandonsTheRecording) {
    AppHarness h;
    h.recorder.prepareError = "The settings are not usable.";
    h.app->fullScreenAction(RecordSource::HotKey);
    h.app->remoteRecorderAvailable();
    // The prepare call fails as soon as the recorder is available, so the recording is given up
    // while the countdown is still running.
    EXPECT_EQ(h.app->vistrelState(), VistrelState::Idle);
    EXPECT_TRUE(h.journalHas("quitWithoutRecording"));
    EXPECT_FALSE(h.journalHas("startRecording"));
    ASSERT_EQ(h.shell.alerts.size(), 1u);
    EXPECT_EQ(h.shell.alerts[0].second, "The settings are not usable.");
}

TEST(AppControllerRecorder, StaleRecorderPoliteThenKilledThenGivenUp) {
    AppHarness h;
    h.recorder.staleRecorderRunning = true;
    h.app->fullScreenAction(RecordSource::HotKey);
    // The first try comes with the request, then one each second. Tries 1 to 15 only ask; from the
    // 16th a kill goes with each, so try 21 makes 6 kills. After the last second the start is
    // given up, with one alert and no launch.
    for (int attempt = 1; attempt <= 21; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(h.recorder.staleStops, attempt);
        EXPECT_EQ(h.recorder.kills, attempt <= 15 ? 0 : attempt - 15);
        h.timers.advance(1.0);
    }
    EXPECT_EQ(h.recorder.staleStops, 21) << "no try after the 21st";
    EXPECT_EQ(h.timers.pendingCount(), 0u);
    EXPECT_EQ(h.recorder.launches, 0);
    EXPECT_EQ(h.app->vistrelState(), VistrelState::Idle);
    EXPECT_EQ(h.shell.alerts.size(), 1u);
}

TEST(AppControllerRecorder, StaleRecorderThatEndsLetsTheRecordingStart) {
    AppHarness h;
    h.recorder.staleRecorderRunning = true;
    h.app->fullScreenAction(RecordSource::HotKey);
    h.timers.advance(1.0);
    h.recorder.staleRecorderRunning = false;
    h.timers.advance(1.0);
    EXPECT_EQ(h.recorder.staleStops, 2);
    EXPECT_EQ(h.recorder.launches, 1);
    // The count of tries is back at 0 for the next start.
    EXPECT_EQ(h.app->remoteRecorderStopCount(), 0u);
}

TEST(AppControllerRecorder, CancelRemovesExactlyThePathSentOnceTheRecorderHasGone) {
    AppHarness h;
    h.app->fullScreenAction(RecordSource::HotKey);
    h.app->remoteRecorderAvailable();
    // Kept now, because cancelling clears the controller's names.
    const std::string sent = h.app->sentSettings()->recordPath();
    h.writePackage(h.app->temporaryMovieName());
    // A second package in the library shows that the removal goes by exact path.
    const auto other = h.library() / "Mine.vistrelRecord";
    std::filesystem::create_directories(other);
    h.countdown->finished(false);
    EXPECT_TRUE(h.journalHas("postTerminate"));
    // It may not yet listen for the notification: it is also asked directly.
    EXPECT_TRUE(h.journalHas("quitWithoutRecording"));
    EXPECT_EQ(h.app->vistrelState(), VistrelState::Idle);
    EXPECT_TRUE(h.app->movieName().empty());
    EXPECT_TRUE(std::filesystem::exists(sent)) << "the recorder may still hold it";
    h.app->recorderNameLost();
    h.app->recorderProcessEnded();
    // The files go only after the process has ended; until then it could still write to them.
    EXPECT_FALSE(std::filesystem::exists(sent));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(h.documents.opened.empty());
}

// When the recorder of a cancelled countdown announces itself.
enum class LateAnnouncement { BeforeTheCancel, WhileIdle, AfterTheNewStart, Never };

struct LateRecorderCase {
    const char* name;
    LateAnnouncement announces;
    // Its bus name goes only after its process has ended and the new recorder was launched.
    bool nameGoesLast;
};

// A countdown cancelled before its recorder is ready and a new recording asked for at once: the
// cancelled start's recorder is sent away whenever it announces itself, the new recorder is
// launched once it has ended, and nothing of it is taken for the new recorder's.
TEST(AppControllerRecorder, TheRecorderOfACancelledStartNeverStandsInForTheNextOne) {
    const LateRecorderCase cases[] = {
        {"announced before the cancel", LateAnnouncement::BeforeTheCancel, true},
        {"announced while idle", LateAnnouncement::WhileIdle, false},
        {"announces after the new start", LateAnnouncement::AfterTheNewStart, true},
        {"never announces", LateAnnouncement::Never, false},
    };
    // Each case on its own, so a failed one does not hide the rest.
    const auto check = [](const LateRecorderCase& c) {
        AppHarness h;
        h.app->fullScreenAction(RecordSource::HotKey);
        if (c.announces == LateAnnouncement::BeforeTheCancel) h.app->remoteRecorderAvailable();
        h.countdown->finished(false);
        EXPECT_TRUE(h.journalHas("postTerminate"));
        if (c.announces == LateAnnouncement::WhileIdle) {
            h.app->remoteRecorderAvailable();
            EXPECT_TRUE(h.journalHas("quitWithoutRecording"));
        }
        // The flag stands for the old recorder being reachable, which here holds only for one that
        // has already announced itself.
        h.recorder.staleRecorderRunning =
            c.announces == LateAnnouncement::BeforeTheCancel || c.announces == LateAnnouncement::WhileIdle;
        // Cleared so that the checks below see just what the new start causes; in the first case
        // the old recorder did get settings.
        h.recorder.preparedSettings.reset();
        h.journal.clear();

        h.app->fullScreenAction(RecordSource::HotKey);
        // The new countdown asks for the sound while at most the old recorder is there, which must
        // not be used for it.
        h.countdown->prepare();
        if (c.announces == LateAnnouncement::AfterTheNewStart) {
            h.app->remoteRecorderAvailable();
            h.recorder.staleRecorderRunning = true;
            EXPECT_TRUE(h.journalHas("quitWithoutRecording")) << "sent away";
        }
        h.timers.advance(1.0);
        EXPECT_EQ(h.recorder.launches, 1) << "a second recorder while the first still runs";
        EXPECT_FALSE(h.recorder.preparedSettings) << "the new settings went to the old recorder";
        EXPECT_FALSE(h.journalHas("startAudioRouting")) << "the old recorder was asked for the sound";

        // Read before the flag is cleared: a recorder that never announced itself has no name to
        // lose.
        const bool hadName = h.recorder.staleRecorderRunning;
        h.recorder.staleRecorderRunning = false;
        if (hadName && !c.nameGoesLast) h.app->recorderNameLost();
        h.recorder.alive = false;
        h.app->recorderProcessEnded();
        // The next round finds the old recorder gone and launches the new one.
        h.timers.advance(1.0);
        EXPECT_EQ(h.recorder.launches, 2) << "the new recorder was not launched once the old one ended";
        // The old name's loss arrives when the new recorder is already launched; taking it for the
        // new one's would end the recording.
        if (hadName && c.nameGoesLast) h.app->recorderNameLost();
        EXPECT_TRUE(h.shell.alerts.empty());
        ASSERT_EQ(h.app->vistrelState(), VistrelState::FullScreen);

        // The new recorder records, and its own end is still heard.
        h.recorder.alive = true;
        h.app->remoteRecorderAvailable();
        EXPECT_TRUE(h.recorder.preparedSettings);
        h.countdown->finished(true);
        EXPECT_TRUE(h.journalHas("startRecording"));
        h.app->recorderNameLost();
        // The same signal now concerns the new recorder, whose process still lives, so the full
        // wait has to pass.
        h.timers.advance(AppController::lostRecorderWaitSeconds);
        EXPECT_EQ(h.app->vistrelState(), VistrelState::Idle) << "the new recorder's loss went unheard";
    };
    for (const LateRecorderCase& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// A cancelled start's recorder that neither reaches the bus nor ends is killed as a stale one is.
TEST(AppControllerRecorder, AHungRecorderOfACancelledStartIsKilledBeforeTheNextOneStarts) {
    AppHarness h;
    h.app->fullScreenAction(RecordSource::HotKey);
    h.countdown->finished(false);
    h.app->fullScreenAction(RecordSource::HotKey);
    // Tries go out each second, the first at once, so the first kill falls at politeStopTries
    // seconds. The checks stand half a second before and after it.
    h.timers.advance(AppController::politeStopTries - 0.5);
    EXPECT_EQ(h.recorder.launchedKills, 0);
    h.timers.advance(1.0);
    EXPECT_EQ(h.recorder.launchedKills, 1);
    h.recorder.alive = false;
    // The end of the process launches the new recorder directly, without another timer step.
    h.app->recorderProcessEnded();
    EXPECT_EQ(h.recorder.launches, 2);
    EXPECT_TRUE(h.shell.alerts.empty());
    EXPECT_EQ(h.app->vistrelState(), VistrelState::FullScreen);
}

TEST(AppControllerRecorder, StopDuringTheCountdownCancelsIt) {
    AppHarness h;
    h.app->fullScreenAction(RecordSource::HotKey);
    h.app->remoteRecorderAvailable();
    h.app->stopAction();
    EXPECT_EQ(h.app->vistrelState(), VistrelState::Idle);
    // Nothing is being recorded yet, so there is no stop to send: the start is cancelled and the
    // recorder sent away.
    EXPECT_FALSE(h.journalHas("stopRecord"));
    EXPECT_TRUE(h.journalHas("postTerminate"));
    EXPECT_TRUE(h.journalHas("quitWithoutRecording"));
}

TEST(AppControllerRecorder, HintTimerIsArmedWhenTheRecordingStarts) {
    AppHarness h;
    std::tm oneMinute{};
    oneMinute.tm_year = 101;
    oneMinute.tm_mday = 1;
    oneMinute.tm_min = 1;
    oneMinute.tm_isdst = -1;
    // The setting is a time of day whose hours and minutes are the length. 00:01 local time on 1
    // January 2001 becomes seconds since 2001 began in UTC: 60 in a UTC zone, -3540 one hour east
    // of it. Both must give a timeout of 60 s.
    const double since2001 = static_cast<double>(std::mktime(&oneMinute)) - 978307200.0;
    h.set("enableRecordDuration", true);
    h.set("enableRecordDurationHintSound", true);
    h.set("recordDuration", PlistDate{since2001});
    h.app->fullScreenAction(RecordSource::HotKey);
    h.app->remoteRecorderAvailable();
    EXPECT_EQ(*h.recorder.preparedSettings->get("recordTimeout")->numberValue(), 60.0);
    // If the hint were counted from here it would sound 15 s into the recording, as 30 of its 45 s
    // would be gone.
    h.timers.advance(30); // the countdown takes its time
    EXPECT_FALSE(h.app->hintTimerArmed());
    h.countdown->finished(true);
    EXPECT_TRUE(h.app->hintTimerArmed());
    // The hint comes 45 s in, 15 s before the 60 s end: silent at 44.9 s, heard by 45.1 s.
    h.timers.advance(44.9);
    EXPECT_FALSE(h.journalHas("hintSound"));
    h.timers.advance(0.2);
    EXPECT_TRUE(h.journalHas("hintSound"));
}

TEST(AppControllerRecorder, PauseAndStopAreOneWaySends) {
    AppHarness h;
    h.recordFullScreen();
    h.app->pauseResumeAction();
    // Unlike a stop during the countdown, this only sends the request and leaves the state alone.
    h.app->stopAction();
    EXPECT_TRUE(h.journalHas("pauseResumeRecord"));
    EXPECT_TRUE(h.journalHas("stopRecord"));
    EXPECT_EQ(h.app->vistrelState(), VistrelState::FullScreen) << "the end comes from the recorder";
}

} // namespace

namespace {

TEST(AppControllerRecorder, ScreenChangeStopsAFullScreenRecording) {
    AppHarness h;
    h.recordFullScreen();
    h.app->screenResolutionChanged();
    EXPECT_TRUE(h.journalHas("stopRecord"));
    EXPECT_EQ(h.shell.alerts.size(), 1u);
}

} // namespace

namespace {

TEST(AppControllerRecorder, RecorderErrorsAndPausesReachTheUser) {
    struct Case {
        int code;
        bool alert;
        bool titled;
    };
    // 0 is no error; 1 is a full disk; any other code is an alert with neither title nor text.
    for (const Case c : {Case{0, false, false}, Case{1, true, true}, Case{7, true, false}}) {
        AppHarness h;
        h.recordFullScreen();
        h.app->setRecordingError(c.code);
        // An ASSERT, since the lines below read the first alert.
        ASSERT_EQ(h.shell.alerts.size(), c.alert ? 1u : 0u) << c.code;
        if (c.alert) {
            EXPECT_EQ(!h.shell.alerts[0].first.empty(), c.titled) << c.code;
            EXPECT_EQ(!h.shell.alerts[0].second.empty(), c.titled) << c.code;
        }
        EXPECT_EQ(h.app->vistrelState(), VistrelState::FullScreen) << "the recorder stops on its own";
    }

    AppHarness presented;
    presented.recordFullScreen();
    // Unlike setRecordingError, this sends the stop itself and shows the given text.
    presented.app->presentRecordError("The camera went away.");
    EXPECT_TRUE(presented.journalHas("stopRecord"));
    ASSERT_EQ(presented.shell.alerts.size(), 1u);
    EXPECT_EQ(presented.shell.alerts[0].second, "The camera went away.");

    AppHarness paused;
    paused.recordFullScreen();
    // The paused state changes with the recorder's reports; no pause was asked for here.
    paused.app->remoteRecorderPausedRecording();
    EXPECT_TRUE(paused.app->recordingIsPaused());
    paused.app->remoteRecorderResumedRecording();
    EXPECT_FALSE(paused.app->recordingIsPaused());
}

} // namespace
