/*
 * Tests what the application controller does when a recording ends: after the recorder's done
 * report, after a lost name or process, on quitting, and after a relaunch. The tests drive an
 * AppHarness: a recording is started, a package is written where the recorder would have put it,
 * the end is reported and the timers are advanced by hand. The results are read from the opened
 * documents, the alerts and the journal of calls. The package has to be on disk before the end is
 * reported, because the report makes the controller move it.
 */
#include "support/AppFakes.h"

#include <gtest/gtest.h>

using namespace vtl;
using namespace vtl::testing;

namespace {

PropertyList doneInfo() {
    return PropertyList::dictionary(
        {{"RecordingDuration", 4.5}, {"RecordingType", std::int64_t{0}}, {"RecordingSize", "Small"}});
}

TEST(AppControllerDone, MovesThePackageAndOpensItOnce) {
    AppHarness h;
    h.recordFullScreen();
    const std::string finalPath = h.app->movieName() + ".vistrelRecord";
    h.writePackage(h.app->temporaryMovieName());
    h.app->showFinishingRecord();
    h.app->recordDoneWithInfo(doneInfo());
    h.app->recordDoneWithInfo(doneInfo()); // a second report of the same end
    EXPECT_EQ(h.app->vistrelState(), VistrelState::Idle);
    EXPECT_TRUE(h.documents.opened.empty()) << "opened a moment later";
    // The opening is put off by a timer, so it shows only after the time has been advanced.
    h.timers.advance(0.1);
    EXPECT_EQ(h.documents.opened, std::vector<std::string>{finalPath});
    EXPECT_TRUE(std::filesystem::exists(finalPath + "/vtldata"));
    EXPECT_TRUE(std::filesystem::is_empty(h.library() / ".currentRecordings"));
    // After a done report, losing the name and the process is the normal end and must raise no
    // alert.
    h.app->recorderNameLost();
    h.app->recorderProcessEnded();
    EXPECT_TRUE(h.shell.alerts.empty());
}

TEST(AppControllerDone, FailedMoveOpensThePackageWhereItIsAndSaysSo) {
    AppHarness h;
    h.recordFullScreen();
    const std::string temporary = h.app->temporaryMovieName() + ".vistrelRecord";
    h.writePackage(h.app->temporaryMovieName());
    std::filesystem::create_directories(h.app->movieName() + ".vistrelRecord"); // the place is taken
    h.app->recordDoneWithInfo(doneInfo());
    h.timers.advance(0.1);
    // With the move refused, the temporary path is the one opened and the one the alert must name.
    EXPECT_EQ(h.documents.opened, std::vector<std::string>{temporary});
    ASSERT_EQ(h.shell.alerts.size(), 1u);
    EXPECT_NE(h.shell.alerts[0].second.find(temporary), std::string::npos);
}

TEST(AppControllerDone, QuittingWhileRecordingWaitsForTheEnd) {
    AppHarness h;
    h.recordFullScreen();
    h.writePackage(h.app->temporaryMovieName());
    // The quit is refused and turned into a stop; the controller terminates by itself later.
    EXPECT_EQ(h.app->applicationShouldTerminate(), TerminateReply::Cancel);
    EXPECT_TRUE(h.journalHas("stopRecord"));
    EXPECT_EQ(h.app->applicationShouldTerminate(), TerminateReply::Cancel) << "a second quit is refused";
    h.app->recordDoneWithInfo(doneInfo());
    // The package opens within this 0.4 s and the application ends by 0.5 s after the report, so
    // the checks around the two steps prove the order.
    h.timers.advance(0.4);
    EXPECT_EQ(h.documents.opened.size(), 1u) << "the composition is still made";
    EXPECT_FALSE(h.journalHas("terminate"));
    h.timers.advance(0.1);
    EXPECT_TRUE(h.journalHas("terminate"));
}

TEST(AppControllerDone, QuitGoesAheadWhenTheRecorderNeverAnswers) {
    AppHarness h;
    h.recordFullScreen();
    EXPECT_EQ(h.app->applicationShouldTerminate(), TerminateReply::Cancel);
    // 29.9 s and then 30.1 s bracket the longest wait for a done report that never comes.
    h.timers.advance(29.9);
    EXPECT_FALSE(h.journalHas("terminate"));
    h.timers.advance(0.2);
    EXPECT_TRUE(h.journalHas("terminate"));
}

TEST(AppControllerDone, LostConnectionWaitsForTheRecorderToEnd) {
    struct Case {
        const char* name;
        double processEndsAfter; // negative: never
        double doneAt;
    };
    // When the process ends, the recording is closed at once, here after 4 s. When it never does,
    // the wait runs out at 10 s: not yet idle at 9.99 s, idle 0.01 s later.
    const Case cases[] = {{"ends after 4 s", 4, 4}, {"never ends", -1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        h.recordFullScreen();
        h.writePackage(h.app->temporaryMovieName());
        const std::string finalPath = h.app->movieName() + ".vistrelRecord";
        h.app->recorderNameLost();
        EXPECT_NE(h.app->vistrelState(), VistrelState::Idle) << "a living recorder may still write";
        if (c.processEndsAfter >= 0) {
            h.timers.advance(c.processEndsAfter);
            h.recorder.alive = false;
            h.app->recorderProcessEnded();
        } else {
            h.timers.advance(c.doneAt - 0.01);
            EXPECT_NE(h.app->vistrelState(), VistrelState::Idle);
            h.timers.advance(0.01);
        }
        EXPECT_EQ(h.app->vistrelState(), VistrelState::Idle);
        h.timers.advance(0.1);
        EXPECT_EQ(h.documents.opened, std::vector<std::string>{finalPath});
    }
}

TEST(AppControllerDone, NameLostAfterFinishingIsTheNormalEnd) {
    AppHarness h;
    h.recordFullScreen();
    h.app->showFinishingRecord();
    h.app->recorderNameLost();
    EXPECT_EQ(h.app->vistrelState(), VistrelState::FullScreen) << "the done report follows";
}

TEST(AppControllerDone, StealthRecordingQuitsOnceStartedAndIsOpenedAfterTheRelaunch) {
    AppHarness h;
    h.set("recordStealth", true);
    h.recordFullScreen();
    EXPECT_TRUE(h.journalHas("terminate"));
    const std::string package = h.app->movieName() + ".vistrelRecord";
    // The recorder is given the final path, not the temporary one, because the application quits
    // and cannot move the package later.
    EXPECT_EQ(h.app->sentSettings()->recordPath(), package);

    // The relaunched application.
    h.writePackage(h.app->movieName());
    PlistBytes info = doneInfo().toBytes(PropertyListFormat::Xml).value();
    std::ofstream(h.library() / "StealthRecordingInfo", std::ios::binary)
        .write(reinterpret_cast<const char*>(info.data()), static_cast<std::streamsize>(info.size()));
    // Only the application goes; the harness stays, since its library folder is used again below.
    h.app.reset();
    AppHarness relaunched;
    relaunched.set("lastRecordingName", package);
    // Points the second harness at the first one's library, as the bytes of its path.
    relaunched.set("mediaLibraryBookmark", [&] {
        const std::string text = h.library().string();
        return PlistBytes(text.begin(), text.end());
    }());
    relaunched.app->applicationDidFinishLaunching();
    relaunched.app->openLastRecording();
    EXPECT_EQ(relaunched.documents.opened, std::vector<std::string>{package});
    EXPECT_FALSE(std::filesystem::exists(h.library() / "StealthRecordingInfo"));
}

TEST(AppControllerDone, OpenLastRecordingTrustsOnlyAPackageInTheLibrary) {
    struct Case {
        const char* name;
        std::function<std::string(AppHarness&)> stored;
    };
    const Case cases[] = {
        {"outside the library",
         [](AppHarness& h) {
             // A written package, so that only its place can be the reason for the refusal.
             h.writePackage((h.root / "Elsewhere").string());
             return (h.root / "Elsewhere.vistrelRecord").string();
         }},
        {"missing package", [](AppHarness& h) { return (h.library() / "Gone.vistrelRecord").string(); }},
        {"not a package",
         [](AppHarness& h) {
             std::filesystem::create_directories(h.library() / "Folder");
             return (h.library() / "Folder").string();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        std::filesystem::create_directories(h.library());
        h.set("lastRecordingName", c.stored(h));
        h.app->openLastRecording();
        EXPECT_TRUE(h.documents.opened.empty());
    }
    AppHarness notText;
    // A number where text is expected must count as no recording.
    notText.set("lastRecordingName", std::int64_t{7});
    notText.app->openLastRecording();
    EXPECT_TRUE(notText.documents.opened.empty());
}

} // namespace
