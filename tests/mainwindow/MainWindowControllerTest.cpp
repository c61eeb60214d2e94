/*
 * Drives a window controller without widgets through playback, keys, selection, speech and undo,
 * and checks what it does to its document and asks of its surroundings. The fixture ties the
 * controller to a document with one clip of 10 s and gives it views and a power assertion that
 * merely count calls. Playback notifications and changes of isPlaying all go into one list of
 * strings, so tests can check their order as well as their number. Speech is simulated by posting
 * its begin and done notifications, and tests clear the list when just the next step matters.
 */
#include "document/SpeechSynthesisTracker.h"
#include "editing/EditTransaction.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "model/support/ModelFixture.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/GeneratedSpeech.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vtl {
namespace {

// Counts what the controller asks of its window.
class CountingViews : public CompositionMainWindowViews {
public:
    void closeCurrentPopover() override { ++popoverCloses; }
    void revalidateToolbarItems() override { ++revalidations; }
    void setTransportMaxTime(double seconds) override { transportMaxTime = seconds; }
    void beep() override { ++beeps; }
    void updateSequencerView() override { ++sequencerUpdates; }
    void showEditorForChapterMark(const std::shared_ptr<CompositionChapterMark>& mark) override {
        editedMarks.push_back(mark);
    }
    std::vector<std::shared_ptr<CompositionChapterMark>> editedMarks;
    void resumeInspectorObserving() override { ++inspectorResumes; }
    // Where the controller has typing committed before a command. It does nothing unless a test
    // has set commitTyping to close an edit it holds open.
    void takeValuesFromInspector() override {
        if (commitTyping) commitTyping();
    }
    std::function<void()> commitTyping;
    int popoverCloses = 0;
    int inspectorResumes = 0;
    int revalidations = 0;
    int beeps = 0;
    int sequencerUpdates = 0;
    // Below any real time, so a maximum that was never passed on cannot be taken for one.
    double transportMaxTime = -1;
};

// Counts calls, not successes: create() raises the count even when it reports failure, and
// release() lowers it even when it does. A failed create that is rightly never released therefore
// leaves the count at 1.
class CountingPower : public PlaybackPowerAssertion {
public:
    bool create(const std::string& name) override {
        lastName = name;
        ++held;
        return createSucceeds;
    }
    bool release() override {
        --held;
        return releaseSucceeds;
    }
    bool createSucceeds = true;
    bool releaseSucceeds = true;
    int held = 0;
    std::string lastName;
};

// A window controller on a document whose composition ends at 10 s.
class MainWindowControllerTest : public test::ModelFixture {
protected:
    // The clip is added and settled before the controller and the observers are connected, so
    // building the composition leaves no entries in the list.
    MainWindowControllerTest() {
        clip = makeObject(0, 10);
        container()->addObject(clip);
        settle();
        controller.setViews(&views);
        controller.setPowerAssertion(&power);
        controller.setDocument(&document);
        document.setWindow(&controller);
        NotificationCenter& center = NotificationCenter::defaultCenter();
        for (const char* name :
             {didStartPlayNotification, didStopPlayNotification, manuallyChangedTimeNotification})
            observers.emplace_back(center,
                                   center.addObserver(name, container(), [this](const Notification& n) {
                                       const double* time = n.value<double>("currentTime");
                                       if (!time) time = n.value<double>("time");
                                       posted.push_back(n.name + "@" + std::to_string(time ? *time : -1));
                                   }));
        // The value is read from the controller when the change is heard, so the entry shows what
        // another observer would see at that moment.
        controller.editingState().addObserver(
            "isPlaying", KeyValueObservingOptions::none, nullptr, [this](const KeyValueChange&) {
                posted.push_back(std::string("isPlaying=") + (controller.isPlaying() ? "1" : "0"));
            });
    }
    // The document belongs to the base fixture and outlives the controller, so it must forget its
    // window here or it would keep a pointer to a destroyed one.
    ~MainWindowControllerTest() override {
        controller.setDocument(nullptr);
        document.setWindow(nullptr);
    }
    // Posts a begin or done for the fixture's composition. The container goes along both as the
    // sender and in the user info, which is how the event is matched to its document.
    void postSpeech(const char* name) {
        NotificationUserInfo info;
        info[speechObjectsContainerKey] = container();
        NotificationCenter::defaultCenter().post(name, container(), std::move(info));
    }

    std::shared_ptr<CompositionRectangularObject> clip;
    CountingViews views;
    CountingPower power;
    CompositionMainWindowController controller;
    std::vector<ScopedNotificationObserver> observers;
    std::vector<std::string> posted;
};

constexpr std::uint16_t space = 49, left = 123, right = 124, down = 125, up = 126;

// The snippet sheet hands the inspector back through the bus; only its own document's sheet counts.
TEST_F(MainWindowControllerTest, TheSnippetSheetClosingLetsTheInspectorFollowAgain) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(resumeObservingForInspectorNotification, &document);
    EXPECT_EQ(views.inspectorResumes, 1);
    // Serves for its address alone: a sender that is not this window's document.
    int otherDocument = 0;
    center.post(resumeObservingForInspectorNotification, &otherDocument);
    EXPECT_EQ(views.inspectorResumes, 1) << "another window's sheet";
}

// With the time scale at 0.5 a plain arrow moves half a second, so right takes 1 to 1.5, while
// option makes it a hundredth whatever the scale. An arrow with nowhere to go still counts as
// handled and is not passed on to the window.
TEST_F(MainWindowControllerTest, KeysMoveTheTimeAsTheTableSays) {
    document.setTimeScale(0.5);
    struct Case {
        const char* what;
        std::uint16_t key;
        // In the braces below command comes first and option second: {false, true} is option
        // alone.
        WindowKeyModifiers modifiers;
        double start;
        double expected;
        bool handled;
        bool manualPost;
    };
    const Case cases[] = {
        {"right steps by the time scale", right, {}, 1, 1.5, true, false},
        {"left steps back", left, {}, 1, 0.5, true, false},
        {"option-right steps a hundredth", right, {false, true}, 1, 1.01, true, false},
        {"option-left steps back a hundredth", left, {false, true}, 1, 0.99, true, false},
        {"command-right jumps to the end, as a manual change", right, {true, false}, 1, 10, true, true},
        {"command wins over option", right, {true, true}, 1, 10, true, true},
        {"command-left goes to 0 without a manual change", left, {true, false}, 4, 0, true, false},
        {"right at the end stays", right, {}, 10, 10, true, false},
        {"left at 0 stays", left, {}, 0, 0, true, false},
        {"up is the window's", up, {}, 3, 3, false, false},
        {"down is the window's", down, {}, 3, 3, false, false},
        {"another key is the window's", 36, {}, 3, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.setCurrentTime(c.start);
        // Cleared after the start time is set, so what is counted below was posted by the key
        // itself.
        posted.clear();
        EXPECT_EQ(controller.handleKeyEquivalent(c.key, c.modifiers), c.handled);
        EXPECT_NEAR(controller.currentTime(), c.expected, 1e-9);
        EXPECT_EQ(posted.size(), c.manualPost ? 1u : 0u);
    }
}

TEST_F(MainWindowControllerTest, StartingNearTheEndRestartsFromZero) {
    struct Case {
        double start;
        double playsFrom;
    };
    for (const Case c : {Case{9.9, 0}, Case{9.7, 9.7}, Case{12, 0}, Case{3, 3}}) {
        SCOPED_TRACE(c.start);
        controller.setCurrentTime(c.start);
        controller.startPlay();
        EXPECT_TRUE(controller.isPlaying());
        EXPECT_DOUBLE_EQ(controller.currentTime(), c.playsFrom);
        // The next round needs a stopped controller, because a start while already playing changes
        // nothing.
        controller.stopPlay();
    }
}

// The tick at 11.5 lies past the end, yet the stop is posted with 10: listeners to the stop
// already get the clamped time. isPlaying changes first at the start and last at the stop, so the
// two notifications lie between its changes.
TEST_F(MainWindowControllerTest, StoppingClampsBeforeTheStopIsPostedAndIsPlayingIsHeardLast) {
    controller.startPlay();
    EXPECT_EQ(power.lastName, "Vistrel Recording");
    EXPECT_EQ(power.held, 1);
    controller.setCurrentTimeFromPlayback(11.5);
    controller.stopPlay();
    EXPECT_EQ(posted, (std::vector<std::string>{"isPlaying=1", "didStartPlay@" + std::to_string(0.0),
                                                "didStopPlay@" + std::to_string(10.0), "isPlaying=0"}));
    EXPECT_EQ(power.held, 0);
    // A tick queued before the stop lands after it: it must not undo the clamp.
    controller.setCurrentTimeFromPlayback(12);
    EXPECT_DOUBLE_EQ(controller.currentTime(), 10);
    // A second stop changes nothing.
    posted.clear();
    controller.stopPlay();
    EXPECT_TRUE(posted.empty());
}

// Closing the popover comes before the check for running playback: the second request closes it
// again, but posts nothing and leaves playback as it was.
TEST_F(MainWindowControllerTest, PlayRequestsCloseThePopoverEvenWhenAlreadyPlaying) {
    controller.startPlay();
    EXPECT_EQ(views.popoverCloses, 1);
    posted.clear();
    controller.startPlay();
    EXPECT_EQ(views.popoverCloses, 2);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(controller.isPlaying());
}

// Playback goes on without the power assertion. Since creating it failed there is nothing to give
// back, and the stop must not call release().
TEST_F(MainWindowControllerTest, SpaceTogglesAndAFailedAssertionIsNotReleased) {
    power.createSucceeds = false;
    EXPECT_TRUE(controller.handleKeyEquivalent(space, {}));
    EXPECT_TRUE(controller.isPlaying());
    EXPECT_TRUE(controller.handleKeyEquivalent(space, {}));
    EXPECT_FALSE(controller.isPlaying());
    // Made once, never released: the count stays up.
    EXPECT_EQ(power.held, 1);
}

TEST_F(MainWindowControllerTest, AFailedReleaseIsLogged) {
    std::vector<std::string> lines;
    setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    power.releaseSucceeds = false;
    controller.startPlay();
    controller.stopPlay();
    // The sink writes into a local list, so it is taken away before that list goes out of scope.
    setLogSink(nullptr);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.find("IOPMAssertionRelease() failed") != std::string::npos;
                           }),
              lines.end());
}

// This controller has no views and no power assertion set, so the refused start must also get by
// without them.
TEST_F(MainWindowControllerTest, AnEmptyCompositionDoesNotPlay) {
    CompositionDocument empty;
    CompositionMainWindowController other;
    other.setDocument(&empty);
    other.startPlay();
    EXPECT_FALSE(other.isPlaying());
    other.setDocument(nullptr);
}

// Making the clip longer stops playback at once and moves the end from 10 to 20, for the
// controller and for the transport. Undoing that change is a change of the composition too, and
// stops playback again.
TEST_F(MainWindowControllerTest, ChangesOfTheCompositionAndUndoStopPlayback) {
    controller.startPlay();
    clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 20);
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_DOUBLE_EQ(controller.maxTime(), 20);
    EXPECT_DOUBLE_EQ(views.transportMaxTime, 20);
    // Ends the pass so that the new length is a finished undo step, which the undo further down
    // takes back.
    endPass();
    controller.startPlay();
    ASSERT_TRUE(controller.isPlaying());
    undoManager().undo();
    EXPECT_FALSE(controller.isPlaying());
}

// Two things are tracked: a flag, set by a begin and cleared by a done, and a count of
// regenerations pending. The count here runs 1, 2, 1, 0. A request is dropped while the flag is
// set, kept while just the count is above zero, and carried out when the count reaches zero.
TEST_F(MainWindowControllerTest, SpeechStopsPlaybackAndDefersARequestUntilItIsDone) {
    controller.startPlay();
    postSpeech(speechSynthesizerRegenerationBeginningNotification);
    EXPECT_FALSE(controller.isPlaying());
    // While the flag is set a request is ignored.
    controller.startPlay();
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_FALSE(controller.hasDeferredPlayRequest());
    // Two under way, one done: the flag is clear but one is pending, so the request waits.
    postSpeech(speechSynthesizerRegenerationBeginningNotification);
    postSpeech(speechSynthesizerRegenerationDoneNotification);
    controller.startPlay();
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_TRUE(controller.hasDeferredPlayRequest());
    postSpeech(speechSynthesizerRegenerationDoneNotification);
    EXPECT_TRUE(controller.isPlaying());
    EXPECT_FALSE(controller.hasDeferredPlayRequest());
    EXPECT_EQ(document.speechSynthesisTracker().pending(), 0);
}

TEST_F(MainWindowControllerTest, SpaceWithdrawsAWaitingRequestAndOtherCompositionsDoNotCount) {
    CompositionDocument other;
    // A begin from another composition reaches the same notification center; it must be told apart
    // by its container and leave this document's count at 0.
    NotificationUserInfo info;
    info[speechObjectsContainerKey] = other.objectsContainer().get();
    NotificationCenter::defaultCenter().post(speechSynthesizerRegenerationBeginningNotification,
                                             other.objectsContainer().get(), info);
    EXPECT_EQ(document.speechSynthesisTracker().pending(), 0);
    postSpeech(speechSynthesizerRegenerationBeginningNotification);
    postSpeech(speechSynthesizerRegenerationBeginningNotification);
    postSpeech(speechSynthesizerRegenerationDoneNotification);
    // The flag is clear and one regeneration is pending, so the first press leaves a waiting
    // request and the second takes it back. The last done then finds nothing to start.
    controller.handleKeyEquivalent(space, {});
    EXPECT_TRUE(controller.hasDeferredPlayRequest());
    controller.handleKeyEquivalent(space, {});
    EXPECT_FALSE(controller.hasDeferredPlayRequest());
    postSpeech(speechSynthesizerRegenerationDoneNotification);
    EXPECT_FALSE(controller.isPlaying());
    // A done without its begin does not go below zero.
    postSpeech(speechSynthesizerRegenerationDoneNotification);
    EXPECT_EQ(document.speechSynthesisTracker().pending(), 0);
}

// A timeout of 0 succeeds when nothing is pending, and with speech under way the wait gives up
// after its time and reports false.
TEST_F(MainWindowControllerTest, TheExportWaitEndsWhenTheSpeechIsDone) {
    SpeechSynthesisTracker& tracker = document.speechSynthesisTracker();
    EXPECT_TRUE(tracker.waitUntilIdle(0));
    postSpeech(speechSynthesizerRegenerationBeginningNotification);
    EXPECT_FALSE(tracker.waitUntilIdle(0.05));
    // The done is queued on the main queue while this same thread goes on to wait. It can arrive
    // only if the wait lets the main queue run; a wait that merely blocked would use up its 5
    // seconds and fail.
    DispatchQueue::mainQueue()->async([this] { postSpeech(speechSynthesizerRegenerationDoneNotification); });
    EXPECT_TRUE(tracker.waitUntilIdle(5));
}

// A time past the end becomes the end: 25 gives 10. Jumping during playback posts the start again
// with the new time, so the last entry is a start at 6 and not at 4.
TEST_F(MainWindowControllerTest, GoingToATimeStopsAtTheEndAndKeepsPlaying) {
    controller.goToCompositionTime(25);
    EXPECT_DOUBLE_EQ(controller.currentTime(), 10);
    controller.goToCompositionTime(4);
    controller.startPlay();
    controller.goToCompositionTime(6);
    EXPECT_TRUE(controller.isPlaying());
    EXPECT_DOUBLE_EQ(controller.currentTime(), 6);
    EXPECT_EQ(posted.back(), "didStartPlay@" + std::to_string(6.0));
}

// Not-a-number compares false with everything, so clamping to the range alone cannot be trusted to
// catch it. Both the manual change and the playback tick must drop such values and keep the 4 set
// before.
TEST_F(MainWindowControllerTest, NonFiniteTimesAreRefused) {
    controller.setCurrentTime(4);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        controller.setCurrentTime(bad, TimeChange::Manual);
        controller.startPlay();
        controller.setCurrentTimeFromPlayback(bad);
        controller.stopPlay();
        EXPECT_DOUBLE_EQ(controller.currentTime(), 4);
    }
}

// The clip runs from 0 to 10, so its middle is 5. The fixture still holds the clip after its
// removal, so the selection empties because the object left the composition, not because it was
// destroyed.
TEST_F(MainWindowControllerTest, SelectionScrollsToTheMiddleOfTheFirstObjectAndDeletionEmptiesIt) {
    controller.setSelectedObjects({clip}, true, SelectionScope::DeselectEverythingElse);
    EXPECT_DOUBLE_EQ(controller.currentTime(), 5);
    EXPECT_EQ(controller.editingState().selectedObjects().size(), 1u);
    container()->removeObject(clip.get());
    EXPECT_TRUE(controller.editingState().selectedObjects().empty());
}

// The editor must be given the very mark that was added, not an equal one, since the name typed
// there has to reach the composition.
TEST_F(MainWindowControllerTest, ANewChapterMarkAtThePlayheadOpensItsNameEditor) {
    controller.setCurrentTime(4);
    ASSERT_TRUE(controller.performCommand(WindowCommand::CreateChapterMark));
    ASSERT_EQ(container()->chapterMarks().size(), 1u);
    EXPECT_DOUBLE_EQ(container()->chapterMarks().front()->time(), 4);
    ASSERT_EQ(views.editedMarks.size(), 1u);
    EXPECT_EQ(views.editedMarks.front(), container()->chapterMarks().front());
    endPass();
    EXPECT_EQ(undoManager().undoActionName(), "Add Chapter Mark");
}

// Words typed into the inspector change the object as they come, in an edit held open until they
// are committed. A command whose key the entry leaves to the window (or a toolbar button, which
// takes no keys) commits them first: the typing and the command are two steps, not one.
TEST_F(MainWindowControllerTest, ACommandCommitsTheTypingBeforeItsOwnStep) {
    auto typing = std::make_unique<EditTransaction>(*container(), "Text");
    typing->step([&] {
        clip->setName("Typed");
        return Status{};
    });
    views.commitTyping = [&] {
        // The edit is moved out of the variable before it is committed, so a second call, even one
        // during the commit, finds nothing left to commit.
        if (typing) logIfFailed(std::exchange(typing, nullptr)->commit(), "the typing");
    };
    endPass();
    // Counted while the typing is still open and so not yet a step. The command must add two:
    // first the typing, then the chapter mark, which the undos take back in the opposite order.
    const std::size_t steps = undoManager().undoStepCount();
    controller.setCurrentTime(4);
    ASSERT_TRUE(controller.performCommand(WindowCommand::CreateChapterMark));
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps + 2);
    undoManager().undo();
    EXPECT_TRUE(container()->chapterMarks().empty());
    EXPECT_EQ(clip->name(), "Typed") << "the command's undo took the typing back too";
    undoManager().undo();
    EXPECT_NE(clip->name(), "Typed");
}

// None and two selected objects are both refused, one is accepted. The item's state and the
// command must agree: where validation says no, calling the command anyway beeps once and inserts
// nothing.
TEST_F(MainWindowControllerTest, InsertingATrackNeedsExactlyOneSelectedObject) {
    auto second = makeObject(0, 5);
    container()->addObject(second);
    struct Case {
        ObjectList selection;
        bool enabled;
    };
    for (const Case& c : {Case{{}, false}, Case{{clip, second}, false}, Case{{clip}, true}}) {
        controller.editingState().setSelectedObjects(c.selection);
        EXPECT_EQ(controller.validateCommand(WindowCommand::InsertEmptyTrackAboveSelection), c.enabled);
        const int beeps = views.beeps;
        controller.insertEmptyTrackAboveSelection();
        EXPECT_EQ(views.beeps, beeps + (c.enabled ? 0 : 1));
    }
    endPass();
    EXPECT_EQ(undoManager().undoActionName(), "Insert Empty Track");
}

// The second end has no begin to match; the count stays at 0 instead of going below it, which
// would make the next sheet count as none.
TEST_F(MainWindowControllerTest, SheetsCloseThePopoverAndAreCounted) {
    controller.windowWillBeginSheet();
    EXPECT_EQ(views.popoverCloses, 1);
    EXPECT_EQ(controller.numberOfSheetsCurrentlyAttached(), 1);
    controller.windowDidEndSheet();
    controller.windowDidEndSheet();
    EXPECT_EQ(controller.numberOfSheetsCurrentlyAttached(), 0);
}

// The document keeps no playhead of its own here but answers with the window's time, and closing
// the window ends playback without a separate stop.
TEST_F(MainWindowControllerTest, TheDocumentReadsItsTimeFromTheWindowAndClosingStops) {
    controller.setCurrentTime(3);
    EXPECT_EQ(document.currentTime(), std::optional<double>(3));
    controller.startPlay();
    controller.close();
    EXPECT_FALSE(controller.isPlaying());
}

} // namespace
} // namespace vtl
