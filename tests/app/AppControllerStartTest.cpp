/*
 * Drives an application controller built on a harness of fakes through launch, naming a recording,
 * starting one, waiting or counting down, and quitting. A start request first passes its checks,
 * may wait for a display change, then launches the recorder. Only when the test reports the
 * recorder as available are settings handed over and a countdown or the recording begun. Outcomes
 * are read from the controller's state, the files and defaults left behind, and a shared journal
 * in which the fakes log calls in order. Tests clear that journal midway when only later calls
 * matter.
 */
#include "platform/foundation/Localization.h"
#include "support/AppFakes.h"

#include <functional>
#include <gtest/gtest.h>

using namespace vtl;
using namespace vtl::testing;

namespace {

// Builds the expected folder name from the same localized text key each time, so the naming tests
// do not depend on one language. For n = 3 it gives that text, a space and 3.vistrelRecord.
std::string packageName(std::size_t n) {
    return localizedString("_new_recording_name") + " " + std::to_string(n) + ".vistrelRecord";
}

TEST(AppControllerStartUp, RunsInOrderAndMakesTheFolders) {
    AppHarness h;
    // The old folder has to exist before launch. Without it the later emptiness check would pass
    // even if launch never cleared TemporaryResources.
    std::filesystem::create_directories(h.root / "data/com.morlunesoftware.vistrel3/TemporaryResources/old");
    h.app->applicationDidFinishLaunching();
    // Comparing the whole journal pins both the order and the absence of other calls, so a new
    // logged step at launch has to be added here too.
    EXPECT_EQ(h.journal, (Journal{"hotKeysOn", "vend", "showRecordWindow", "postDidLaunch"}));
    EXPECT_TRUE(std::filesystem::is_directory(h.library()));
    EXPECT_TRUE(std::filesystem::is_directory(h.root / "data/com.morlunesoftware.vistrel3/PhotoAlbums"));
    EXPECT_TRUE(std::filesystem::is_empty(h.root / "data/com.morlunesoftware.vistrel3/TemporaryResources"));
    EXPECT_EQ(h.defaults->integerForKey("launchCount"), 1);
    // A leftover recorder is left alone at start.
    EXPECT_EQ(h.recorder.kills, 0);
}

TEST(AppControllerStartUp, RegisteredDefaultsNeverOverwriteTheUsers) {
    AppHarness h;
    // The count is pinned, so adding or dropping a registered default means changing this number
    // as well.
    EXPECT_EQ(registeredDefaultValues().size(), 35u);
    // The user's values are stored first and the defaults registered afterwards, the order in
    // which an overwrite could happen. 3 and false must survive, while the two keys this test
    // leaves unset must read true and 60.
    h.set("recordDelaySeconds", std::int64_t{3});
    h.set("captureMousePointer", false);
    registerApplicationDefaults(*h.defaults);
    EXPECT_EQ(h.defaults->integerForKey("recordDelaySeconds"), 3);
    EXPECT_FALSE(h.defaults->boolForKey("captureMousePointer"));
    EXPECT_TRUE(h.defaults->boolForKey("enableRecordDelay"));
    EXPECT_DOUBLE_EQ(h.defaults->doubleForKey("maximumRecordingFrameRate"), 60.0);
}

TEST(AppControllerStartUp, LibraryFolderFollowsAnExistingStoredFolderOnly) {
    AppHarness h;
    EXPECT_EQ(h.app->storePath(), h.library());
    const std::filesystem::path chosen = h.root / "Elsewhere";
    const std::string text = chosen.string();
    // The stored folder is kept as the raw bytes of its path. Nothing is stored again before the
    // last check, so storePath must look at the disk on each call: the same value gives the
    // library while the folder is missing and the chosen folder once it exists.
    h.set("mediaLibraryBookmark", PlistBytes(text.begin(), text.end()));
    EXPECT_EQ(h.app->storePath(), h.library()) << "a missing folder falls back";
    std::filesystem::create_directories(chosen);
    EXPECT_EQ(h.app->storePath(), chosen);
}

// Reads the prepared dictionary of a recording started by `start`.
struct DictionaryCase {
    const char* name;
    std::function<void(AppHarness&)> start;
    Rect rect;
    // The numeric value of the record mode: 0 in the full screen cases and 2 in the area cases.
    int mode;
    // Counts from zero, so 1 is the second screen.
    int screen;
    // Also selects which restart flag, application path and target folder the loop expects.
    bool stealth;
};

TEST(AppControllerSettingsDictionary, Goldens) {
    const DictionaryCase cases[] = {
        {"full screen of screen 2", [](AppHarness& h) { h.app->startRecordFullscreen(1); },
         Rect{1920, 200, 1280, 800}, 0, 1, false},
        {"area flipped and offset on screen 2",
         [](AppHarness& h) {
             // The area's y is flipped within the screen's height and then moved by the screen's
             // origin. The second screen starts at 1920, 200 and is 800 high, so x is 1920 + 10 =
             // 1930 and y is 200 + 800 - 20 - 100 = 880.
             h.app->startRecordFixedArea(Rect{10, 20, 300, 100}, 1, true);
         },
         Rect{1930, 200 + 800 - 20 - 100, 300, 100}, 2, 1, false},
        {"area on the first screen is only flipped",
         [](AppHarness& h) {
             // The first screen starts at 0, 0, so only the flip shows: y is 1080 - 20 - 100 = 960
             // and x stays 10.
             h.app->startRecordFixedArea(Rect{10, 20, 300, 100}, 0, false);
         },
         Rect{10, 1080 - 20 - 100, 300, 100}, 2, 0, false},
        {"stealth full screen",
         [](AppHarness& h) {
             h.set("recordStealth", true);
             h.app->startRecordFullscreen(0);
         },
         Rect{0, 0, 1920, 1080}, 0, 0, true},
    };
    for (const DictionaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        c.start(h);
        // Stands for the recorder reporting that it is ready. The settings are prepared in answer
        // to this, so they can't be read straight after the start call.
        h.app->remoteRecorderAvailable();
        ASSERT_TRUE(h.recorder.preparedSettings);
        const PropertyList& d = *h.recorder.preparedSettings;
        std::vector<std::string> problems;
        // Reading the dictionary back through fromDictionary checks that the keys and value types
        // written are ones the reader accepts. Anything it objects to lands in problems, which
        // must stay empty.
        const RecordingSettings read = RecordingSettings::fromDictionary(d, problems);
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(read.recordRect, c.rect);
        EXPECT_EQ(static_cast<int>(read.recordMode), c.mode);
        EXPECT_EQ(read.recordScreenIndex, c.screen);
        EXPECT_EQ(*d.get("recordTimeout")->numberValue(), 0.0) << "no maximum duration";
        EXPECT_EQ(read.frameRate, 60);
        EXPECT_TRUE(read.recordMouse);
        EXPECT_FALSE(read.mouseVisualization.empty());
        // 6144 is 0x1800, Ctrl and Alt together, so this is the stop key in its default form.
        EXPECT_EQ(read.hotkeys.stop, (HotKeyRecord{8, 6144}));
        // Only a stealth recording asks for the application to be started again, so the path to
        // start is filled in for that case and empty for the others.
        EXPECT_EQ(read.restartGUIApp, c.stealth);
        EXPECT_EQ(read.GUIAppPath, c.stealth ? "/opt/vistrel/bin/vistrel" : "");
        // A stealth recording is written straight into the library under its final name. The
        // others go to the hidden .currentRecordings folder first, under the temporary name.
        EXPECT_EQ(std::filesystem::path(read.path).parent_path(),
                  c.stealth ? h.library() : h.library() / ".currentRecordings");
        EXPECT_EQ(read.path, c.stealth ? h.app->movieName() : h.app->temporaryMovieName());
    }
}

TEST(AppControllerNaming, CountsVisibleItemsAndSkipsTakenNames) {
    struct Case {
        const char* name;
        std::vector<std::string> items;
        std::size_t expected;
    };
    // Numbering starts at the count of visible items plus one and moves up past names already
    // taken. With 1 and 3 present the count gives 3, which is taken, so the result is 4; the gap
    // at 2 is not filled. The hidden item does not count, so the first case gives 3 and not 4.
    const Case cases[] = {
        {"hidden item and two recordings", {".hidden", packageName(1), packageName(2)}, 3},
        {"an existing 3", {packageName(1), packageName(3)}, 4},
        {"empty library", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        std::filesystem::create_directories(h.library());
        for (const std::string& item : c.items)
            std::filesystem::create_directories(h.library() / item);
        h.app->nameRecordingPackage();
        const std::string expected = (h.library() / packageName(c.expected)).string();
        // movieName carries no extension, while lastRecordingName is stored with it, so the
        // extension is added here before comparing.
        EXPECT_EQ(h.app->movieName() + ".vistrelRecord", expected);
        EXPECT_EQ(h.defaults->stringForKey("lastRecordingName"), expected);
        EXPECT_EQ(std::filesystem::path(h.app->temporaryMovieName()).parent_path(),
                  h.library() / ".currentRecordings");
    }
}

TEST(AppControllerNaming, LeftoversWithFramesJoinTheLibraryEmptyOnesGo) {
    AppHarness h;
    const auto current = h.library() / ".currentRecordings";
    h.writePackage((current / "crashed").string());
    std::filesystem::create_directories(current / "empty.vistrelRecord");
    // Leftovers are dealt with before the new name is chosen. The package with data takes number 1
    // in the library, the empty one is deleted, and the new recording therefore gets number 2.
    h.app->nameRecordingPackage();
    EXPECT_TRUE(std::filesystem::is_empty(current));
    EXPECT_TRUE(std::filesystem::exists(h.library() / packageName(1) / "vtldata"));
    EXPECT_EQ(h.app->movieName(), (h.library() / packageName(2)).replace_extension().string());
}

TEST(AppControllerStates, RefusalsReturnToIdleWithoutARecorder) {
    struct Case {
        const char* name;
        std::function<void(AppHarness&)> arrange;
        // Whether the refusal is expected to show an alert. The case where the user keeps a
        // document open ends without one.
        bool alert;
    };
    const Case cases[] = {
        {"little disk space", [](AppHarness& h) { h.shell.freeBytes = std::uint64_t{999'999'999}; }, true},
        {"unreadable disk", [](AppHarness& h) { h.shell.freeBytes = fail("No such folder."); }, true},
        {"stealth with a document the user keeps",
         [](AppHarness& h) {
             h.set("recordStealth", true);
             h.documents.open = 1;
             h.documents.userKeepsOne = true;
         },
         false},
        {"recorder that cannot start", [](AppHarness& h) { h.recorder.launchFails = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        c.arrange(h);
        h.app->fullScreenAction(RecordSource::HotKey);
        EXPECT_EQ(h.app->vistrelState(), VistrelState::Idle);
        EXPECT_EQ(h.shell.alerts.size(), c.alert ? 1u : 0u);
        // Fails only if a recorder was launched that was able to start. The case with launchFails
        // may count its attempt without failing here.
        EXPECT_FALSE(h.recorder.launches > 0 && !h.recorder.launchFails);
    }
    // The table only counts alerts, so the unreadable disk is run once more to check that the
    // alert text passes on the underlying error. The size is asserted first because the next check
    // reads element 0.
    AppHarness unreadable;
    unreadable.shell.freeBytes = fail("No such folder.");
    unreadable.app->fullScreenAction(RecordSource::HotKey);
    ASSERT_EQ(unreadable.shell.alerts.size(), 1u);
    EXPECT_NE(unreadable.shell.alerts[0].second.find("No such folder."), std::string::npos)
        << "the reason is shown";
}

TEST(AppControllerStates, StealthClosesDocumentsThenStarts) {
    AppHarness h;
    h.set("recordStealth", true);
    h.documents.open = 2;
    h.app->fullScreenAction(RecordSource::HotKey);
    // Documents must be closed before the recorder is launched, since a user who keeps one open
    // still has to be able to stop the start. Without stealth they are only miniaturized, as the
    // next test shows.
    EXPECT_EQ(h.journal, (Journal{"closeAll", "hideRecordWindow", "launchRecorder"}));
    EXPECT_EQ(h.app->vistrelState(), VistrelState::FullScreen);
}

TEST(AppControllerStates, OpenDocumentsAreMiniaturizedWithoutStealth) {
    AppHarness h;
    h.documents.open = 1;
    h.app->fullScreenAction(RecordSource::HotKey);
    EXPECT_EQ(h.journal, (Journal{"miniaturizeAll", "hideRecordWindow", "launchRecorder"}));
}

TEST(AppControllerStates, ResolutionOptionWaitsWithItsPanelUntilAWayOut) {
    struct Case {
        const char* name;
        std::function<void(AppController&)> wayOut;
        VistrelState after;
        int launches;
    };
    const Case cases[] = {
        {"display change", [](AppController& app) { app.screenResolutionChanged(); },
         VistrelState::FullScreen, 1},
        {"start now", [](AppController& app) { app.initButtonClicked(); }, VistrelState::FullScreen, 1},
        {"cancel", [](AppController& app) { app.cancelWaitingForResolutionChange(); }, VistrelState::Idle, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        h.set("resolutionChangeTriggersRecord", true);
        h.app->startRecordFullscreen(1);
        EXPECT_EQ(h.app->vistrelState(), VistrelState::WaitingForResolutionChange);
        // While waiting, only the panel has appeared: the record window is not hidden and no
        // recorder is launched yet.
        EXPECT_EQ(h.journal, (Journal{"showWaitingPanel"}));
        // While it waits, the other start commands are refused.
        h.app->startRecordFixedArea(Rect{10, 10, 100, 100}, 0, false);
        EXPECT_EQ(h.recorder.launches, 0);
        // Cleared so that the first entry afterwards shows that closing the panel comes before
        // anything else the way out does.
        h.journal.clear();
        c.wayOut(*h.app);
        EXPECT_EQ(h.app->vistrelState(), c.after);
        EXPECT_EQ(h.recorder.launches, c.launches);
        ASSERT_FALSE(h.journal.empty());
        EXPECT_EQ(h.journal.front(), "closeWaitingPanel");
        // The screen picked before the wait must still be the selected one when the recording
        // starts; the refused area command on screen 0 must not have replaced it.
        if (c.launches) {
            EXPECT_EQ(h.app->lastSelectedScreenIndex(), 1);
        }
        // A second way out does nothing more.
        h.journal.clear();
        h.app->cancelWaitingForResolutionChange();
        h.app->initButtonClicked();
        EXPECT_EQ(h.app->vistrelState(), c.after);
        EXPECT_TRUE(h.journal.empty());
    }
}

TEST(AppControllerStates, CancelledWaitLeavesTheStartCommandsWorking) {
    AppHarness h;
    h.set("resolutionChangeTriggersRecord", true);
    h.app->fullScreenAction(RecordSource::HotKey);
    h.app->cancelWaitingForResolutionChange();
    // Cancelling has to bring back the hot keys and the record window, or the user would have no
    // way to start again.
    EXPECT_TRUE(h.journalHas("hotKeysOn"));
    EXPECT_TRUE(h.journalHas("showRecordWindow"));
    // With the option still on, the second start would only wait again and never reach the
    // recorder.
    h.set("resolutionChangeTriggersRecord", false);
    h.app->fullScreenAction(RecordSource::HotKey);
    EXPECT_EQ(h.app->vistrelState(), VistrelState::FullScreen);
    EXPECT_EQ(h.recorder.launches, 1);
}

TEST(AppControllerStates, CountdownRules) {
    struct Case {
        const char* name;
        bool delay;
        std::int64_t seconds;
        bool stealth;
        bool statusItem;
        // No value means that recording starts at once, without a countdown.
        std::optional<unsigned> expected;
    };
    // With the delay on, the stored seconds are used, and 0 becomes 5. With it off there is no
    // countdown, except for stealth without a status item, which counts from 5 and ignores the
    // stored 10.
    const Case cases[] = {
        {"delay on", true, 10, false, true, 10u},
        {"0 counts from 5", true, 0, false, true, 5u},
        {"delay off", false, 10, false, true, std::nullopt},
        {"stealth without status item", false, 10, true, false, 5u},
        {"stealth with status item", false, 10, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        h.set("enableRecordDelay", c.delay);
        h.set("recordDelaySeconds", c.seconds);
        h.set("recordStealth", c.stealth);
        h.set("showStatusItem", c.statusItem);
        h.app->startRecordFullscreen(1);
        h.app->remoteRecorderAvailable();
        if (c.expected) {
            ASSERT_TRUE(h.countdown);
            EXPECT_EQ(h.countdown->seconds, *c.expected);
            // The countdown covers the whole chosen screen, in coordinates shared by all screens,
            // hence the origin 1920, 200.
            EXPECT_EQ(h.countdown->frame, (Rect{1920, 200, 1280, 800}));
            EXPECT_EQ(h.countdown->stopKey, "Ctrl+Alt+C");
            EXPECT_TRUE(h.countdown->shown);
            // Recording must not begin while the countdown is still showing.
            EXPECT_FALSE(h.journalHas("startRecording"));
        } else {
            EXPECT_FALSE(h.countdown);
            EXPECT_TRUE(h.journalHas("startRecording"));
        }
    }
}

TEST(AppControllerStates, UnaskedRecorderIsToldToQuit) {
    AppHarness h;
    // No start was requested, so a recorder that reports in is told to quit and gets no settings.
    h.app->remoteRecorderAvailable();
    EXPECT_TRUE(h.journalHas("quitWithoutRecording"));
    EXPECT_FALSE(h.recorder.preparedSettings);
}

} // namespace

namespace {

TEST(AppControllerStartUp, DocumentsHideTheRecordWindowAndListedItemsGoAtQuit) {
    AppHarness h;
    h.app->applicationDidFinishLaunching();
    h.journal.clear();
    h.app->documentCountChanged(1);
    h.app->documentCountChanged(0);
    EXPECT_EQ(h.journal, (Journal{"hideRecordWindow", "showRecordWindow"}));
    // While a recording is prepared the window stays away when the last document closes.
    h.app->fullScreenAction(RecordSource::HotKey);
    h.journal.clear();
    h.app->documentCountChanged(0);
    EXPECT_FALSE(h.journalHas("showRecordWindow"));
    h.countdown->finished(false);

    const auto kept = h.root / "kept.png";
    const auto removed = h.root / "removed.png";
    std::ofstream(kept) << "x";
    std::ofstream(removed) << "x";
    // Listing a path does not delete the file yet; that happens at quit, so a path can be taken
    // off the list until then. Taking off a path that was never listed must do nothing.
    h.app->addImagePathToDeletedImages(removed.string());
    h.app->addImagePathToDeletedImages(kept.string());
    h.app->removeImagePathFromDeletedImages(kept.string());
    h.app->removeImagePathFromDeletedImages((h.root / "never-listed.png").string());
    EXPECT_EQ(h.app->applicationShouldTerminate(), TerminateReply::Now);
    EXPECT_FALSE(std::filesystem::exists(removed));
    EXPECT_TRUE(std::filesystem::exists(kept));
}

} // namespace
