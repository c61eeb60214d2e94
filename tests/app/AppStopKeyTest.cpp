/*
 * Presses the stop key on an app controller that runs on fakes and checks that the recording ends
 * whichever stage it has reached. fullScreenAction starts a recording, remoteRecorderAvailable
 * announces the recorder, the countdown's finished(true) plays Return and stopAction is the key
 * press, so the order of these calls sets the stage. What the app did is read back from the
 * harness journal, the app state and the flags of the fake shell and recorder. With answerAtOnce
 * off, the recorder's replies wait until answerAll, which lets a test put the stop between a
 * request and its reply.
 */
#include "support/AppFakes.h"

#include <gtest/gtest.h>

using namespace vtl;
using namespace vtl::testing;

namespace {

// Where the recording stands when the user presses the stop key.
enum class StopAt {
    CountdownBeforeRecorder,
    CountdownAfterPrepare,
    ReturnBeforeRecorder, // countdown over, recorder not announced yet
    ReturnPrepareUnanswered,
    ReturnNoCountdown, // no countdown, prepare not answered yet
    Recording,
};

struct StopCase {
    const char* name;
    StopAt at;
    bool stopSentToRecorder; // otherwise the recording is cancelled here
};

TEST(AppStopKey, StopAtEveryStageEndsTheRecording) {
    const StopCase cases[] = {
        {"countdown, recorder not up", StopAt::CountdownBeforeRecorder, false},
        {"countdown, recorder prepared", StopAt::CountdownAfterPrepare, false},
        {"after Return, recorder not up", StopAt::ReturnBeforeRecorder, false},
        {"after Return, prepare pending", StopAt::ReturnPrepareUnanswered, false},
        {"no countdown, prepare pending", StopAt::ReturnNoCountdown, false},
        {"recording", StopAt::Recording, true},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        const bool pendingPrepare =
            c.at == StopAt::ReturnPrepareUnanswered || c.at == StopAt::ReturnNoCountdown;
        h.recorder.answerAtOnce = !pendingPrepare;
        // Has to be set before fullScreenAction, which begins the countdown.
        if (c.at == StopAt::ReturnNoCountdown) h.set(app_defaults::enableRecordDelay, false);
        h.app->fullScreenAction(RecordSource::HotKey);
        const bool announced =
            c.at != StopAt::CountdownBeforeRecorder && c.at != StopAt::ReturnBeforeRecorder;
        if (announced) h.app->remoteRecorderAvailable();
        const bool countdownOver =
            c.at != StopAt::CountdownBeforeRecorder && c.at != StopAt::CountdownAfterPrepare;
        // ReturnNoCountdown counts as over too but has no countdown to finish, so the pointer and
        // its callback are tested before the call.
        if (countdownOver && h.countdown && h.countdown->finished) h.countdown->finished(true);
        if (c.at == StopAt::Recording) {
            ASSERT_TRUE(h.journalHas("startRecording"));
        }

        h.app->stopAction();
        EXPECT_EQ(h.journalHas("stopRecord"), c.stopSentToRecorder);
        if (!c.stopSentToRecorder) {
            EXPECT_EQ(h.app->vistrelState(), VistrelState::Idle);
            EXPECT_FALSE(h.app->countdownShowing());
        }
        // What the recorder says late must not start what the user stopped.
        h.recorder.answerAll();
        // In the two stages before the recorder, it announces itself only now, after the stop. It
        // still answers at once there, so a prepare sent by mistake would not be held back.
        if (!announced) h.app->remoteRecorderAvailable();
        // Moves the manual clock on, so that a start delayed by a timer would be in the journal
        // before it is checked.
        h.timers.advance(2);
        // The journal is not cleared after the stop: for Recording the entry comes from before it,
        // for the other stages there must be none at all.
        EXPECT_EQ(h.journalHas("startRecording"), c.at == StopAt::Recording);
        if (!c.stopSentToRecorder) {
            EXPECT_TRUE(h.journalHas("postTerminate"));
        }
    }
}

TEST(AppStopKey, PackageOfAStopBeforeTheStartIsRemovedOnceTheRecorderIsGone) {
    AppHarness h;
    h.recorder.answerAtOnce = false;
    h.app->fullScreenAction(RecordSource::HotKey);
    h.app->remoteRecorderAvailable();
    ASSERT_TRUE(h.app->sentSettings());
    // Read before the stop, while the settings are known to be there.
    const std::string base = h.app->sentSettings()->recordPath();
    h.countdown->finished(true);
    h.app->stopAction();
    // Makes the package folder by hand, so that there is something to remove once the recorder
    // process has ended.
    std::filesystem::create_directories(base);
    h.recorder.answerAll();
    h.app->recorderProcessEnded();
    EXPECT_FALSE(std::filesystem::exists(base));
}

TEST(AppStopKey, HeldUntilTheRecorderTakesItAndBackForTheNextRecording) {
    AppHarness h;
    EXPECT_FALSE(h.shell.stopKeyHeld) << "not taken from other programs while idle";
    h.app->fullScreenAction(RecordSource::HotKey);
    EXPECT_TRUE(h.shell.stopKeyHeld) << "held during the countdown, before any recorder";
    h.app->remoteRecorderAvailable();
    EXPECT_TRUE(h.shell.stopKeyHeld) << "a prepared recorder does not hold it yet";
    h.countdown->finished(true);
    // The flag checks the order: letting the key go just after the start would leave the same end
    // state on the next line.
    EXPECT_FALSE(h.recorder.stopKeyClashed) << "released before the recorder is told to start";
    EXPECT_FALSE(h.shell.stopKeyHeld) << "the recorder holds it while it records";

    h.app->stopAction();
    h.app->showFinishingRecord();
    h.app->recordDoneWithInfo(std::nullopt);
    h.app->recorderProcessEnded();
    EXPECT_EQ(h.app->vistrelState(), VistrelState::Idle);
    EXPECT_FALSE(h.shell.stopKeyHeld);

    // A second recording holds it again through its countdown.
    h.recorder.stopKeyClashed = false;
    h.app->fullScreenAction(RecordSource::HotKey);
    EXPECT_TRUE(h.shell.stopKeyHeld);
    h.app->remoteRecorderAvailable();
    h.countdown->finished(true);
    EXPECT_TRUE(h.journalHas("startRecording"));
    EXPECT_FALSE(h.recorder.stopKeyClashed);
}

} // namespace
