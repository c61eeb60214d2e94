/*
 * Drives a RecordWindowController through fakes of the application, the window and the area
 * selection, with real UserDefaults in a temporary folder. The tests call the controller as a
 * window would, on clicks, resizes and popover events, and then read what it asked of the fakes
 * and what it saved. The fake window answers resizes at once or holds their completions back, so
 * that the time during an animation can be tested. Window heights are frame heights, 21 more than
 * the content height that the fake stores.
 */
#include "recordui/RecordWindowController.h"

#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Journals the recording starts with their arguments and reports an idle recorder throughout. The
// library path matters to the controller's restore, which looks there for recordings when no
// height is saved.
struct FakeApplication : RecordWindowApplication {
    void startRecordFullscreen(int screenIndex) override { fullscreenStarts.push_back(screenIndex); }
    void startRecordFixedArea(const Rect& rect, int screenIndex, bool showRecordArea) override {
        areaStarts.push_back({rect, screenIndex, showRecordArea});
    }
    void startRecordSingleWindow(std::uint32_t, const Rect&, std::int64_t, int) override {}
    void setAreaSelectionCurrentlyOpen(bool open) override { selectionOpen = open; }
    fs::path storePath() const override { return library; }
    bool recordingStateIsIdle() const override { return true; }

    struct AreaStart {
        Rect rect;
        int screen;
        bool show;
    };
    std::vector<int> fullscreenStarts;
    std::vector<AreaStart> areaStarts;
    bool selectionOpen = false;
    fs::path library;
};

struct FakeSelection : AreaSelectionHandle {
    Rect screen, rect;
    bool show = false;
    // Points at a flag in the host, because the controller owns the selection and may destroy it
    // after closing; the flag can still be read then.
    bool* closed = nullptr;
    Rect screenRect() const override { return screen; }
    Rect recordRect() const override { return rect; }
    bool showRecordAreaWhileRecording() const override { return show; }
    void close() override { *closed = true; }
};

// The window: a content height, animations that finish when told, and a journal.
struct FakeHost : RecordWindowHost {
    // The 21 added here is taken off again in resizeWindowToFrameHeight, so both must change
    // together. The initial content height of 320 makes a frame of 341, which is neither collapsed
    // nor expanded.
    double windowFrameHeight() const override { return contentHeight + 21; }
    Size contentSize() const override { return Size{650, contentHeight}; }
    void resizeWindowToFrameHeight(double frameHeight, bool animated, std::function<void()> done) override {
        resizes.push_back({frameHeight, animated});
        contentHeight = frameHeight - 21;
        // The new height is already in place while the completion waits in pending, so a test sees
        // the controller in the middle of an animation. Resizes without animation complete at once
        // even when holding is on.
        if (animated && holdAnimations)
            pending.push_back(std::move(done));
        else if (done)
            done();
    }
    void setMinimumFrameHeight(double frameHeight) override { minimum = frameHeight; }
    void applyLayout(const RecordWindowFrames& frames, ExpandTriangleState state) override {
        laidOut = frames;
        triangle = state;
        ++layouts;
    }
    void scheduleLiveResizeEnd() override { ++liveResizeSchedules; }
    void orderOut() override { visible = false; }
    void makeKeyAndOrderFront() override { visible = true; }
    void beep() override { ++beeps; }
    void setButtonEnabled(RecordWindowButton button, bool on) override { enabled[button] = on; }
    void setRecordingsDisplayCount(std::int64_t c) override { count = c; }
    std::vector<Rect> screenFrames() const override { return screens; }
    bool openConfigurationPopover(RecordWindowButton button) override {
        opened.push_back(button);
        return true;
    }
    std::unique_ptr<AreaSelectionHandle> openAreaSelection(int index, const Rect& screen, const Rect& area,
                                                           bool show) override {
        selectionOpens.push_back({index, area, show});
        auto selection = std::make_unique<FakeSelection>();
        selection->screen = screen;
        selection->rect = area;
        selection->show = show;
        selection->closed = &selectionClosed;
        selectionClosed = false;
        // Ownership goes to the controller with the return value; this pointer lets a test move
        // the rectangle as a user would. It is good only until the controller lets go of the
        // selection, and the next opening replaces it.
        current = selection.get();
        return selection;
    }

    struct Resize {
        double height;
        bool animated;
    };
    struct Open {
        int index;
        Rect area;
        bool show;
    };
    double contentHeight = 320;
    bool holdAnimations = false;
    // Completions of held animations, run by the test itself in the order it chooses.
    std::vector<std::function<void()>> pending;
    std::vector<Resize> resizes;
    double minimum = 0;
    RecordWindowFrames laidOut;
    ExpandTriangleState triangle = ExpandTriangleState::None;
    int layouts = 0, liveResizeSchedules = 0, beeps = 0;
    bool visible = false;
    std::map<RecordWindowButton, bool> enabled;
    // Starts at -1 so that a reported count of 0 can be told from no report.
    std::int64_t count = -1;
    std::vector<Rect> screens{Rect(0, 0, 1920, 1080), Rect(1920, 0, 1280, 1024)};
    std::vector<RecordWindowButton> opened;
    std::vector<Open> selectionOpens;
    FakeSelection* current = nullptr;
    bool selectionClosed = false;
};

// Gives each test its own folder with an empty library and a fresh defaults file. The host is
// attached but the window is not opened, so a test can look at the state before openRecordWindow
// or skip opening altogether.
class RecordWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes that run side by side out of each other's
        // folders; a leftover from an earlier run with the same number is removed first.
        folder = fs::temp_directory_path() / ("vistrel-recordwindow-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "library");
        application.library = folder / "library";
        defaults = std::make_unique<UserDefaults>(folder / "defaults.plist");
        controller = std::make_unique<RecordWindowController>(application, *defaults);
        controller->setHost(&host);
    }
    void TearDown() override {
        // The controller was built on references to the defaults and the application, so it goes
        // first, and the folder goes after the defaults that use a file in it.
        controller.reset();
        defaults.reset();
        fs::remove_all(folder);
    }

    // Reads 0 when no height is saved, which the tests use to tell that a resize was not recorded.
    double savedHeight() const {
        return static_cast<double>(defaults->integerForKey("RecordWindowLastHeight"));
    }

    fs::path folder;
    FakeApplication application;
    FakeHost host;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<RecordWindowController> controller;
};

TEST_F(RecordWindowControllerTest, OpensCollapsedTheTitleTogglesAndHeightsAreSavedAfterTheRestore) {
    // This default is there as soon as the controller exists, before the window is opened.
    EXPECT_EQ(defaults->integerForKey("RecordingsViewPreviewSize"), 1);
    controller->openRecordWindow();
    EXPECT_TRUE(host.visible);
    // With nothing saved and an empty library the restore shrinks the initial 341 to the collapsed
    // height.
    EXPECT_EQ(host.windowFrameHeight(), 328);
    EXPECT_EQ(host.minimum, 328);
    EXPECT_EQ(host.triangle, ExpandTriangleState::Collapsed);
    EXPECT_EQ(savedHeight(), 0) << "the restoring resize itself is not saved";

    controller->pastRecordingsTitleClicked();
    EXPECT_EQ(host.windowFrameHeight(), 578);
    EXPECT_TRUE(host.resizes.back().animated);
    EXPECT_EQ(host.triangle, ExpandTriangleState::Expanded);
    // The frame of 578 has 557 of content; the list loses the 286 above its section and the
    // section's own 20, which leaves 251.
    EXPECT_EQ(host.laidOut.recordingsList.height(), 251);
    EXPECT_EQ(savedHeight(), 578);

    controller->pastRecordingsTitleClicked();
    EXPECT_EQ(host.windowFrameHeight(), 328);
    EXPECT_EQ(host.triangle, ExpandTriangleState::Collapsed);
    EXPECT_EQ(savedHeight(), 328);
}

TEST_F(RecordWindowControllerTest, RestoreUsesTheSavedHeightOrTheLibrary) {
    struct Case {
        const char* name;
        std::optional<PropertyList> saved;
        bool recording;
        double height;
    };
    // A number is clamped, so 9000 becomes 841. A string counts as nothing saved, and the library
    // then decides: 578 with a recording in it, 328 without.
    const Case cases[] = {
        {"saved", PropertyList(std::int64_t{650}), false, 650},
        {"saved too high", PropertyList(std::int64_t{9000}), false, 841},
        {"garbage", PropertyList(std::string("x")), false, 328},
        {"nothing saved, a recording", std::nullopt, true, 578},
        {"nothing saved, only hidden entries", std::nullopt, false, 328},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(application.library);
        // The hidden folder is there in each case and must not count as a recording, or the last
        // case would open expanded.
        fs::create_directories(application.library / ".currentRecordings");
        if (c.recording) std::ofstream(application.library / "Recording 1.vistrelRecord") << "x";
        if (c.saved)
            ASSERT_TRUE(defaults->set("RecordWindowLastHeight", *c.saved));
        else
            defaults->remove("RecordWindowLastHeight");
        // A new window and controller for each case, since a restore starts from the window's
        // initial height; just the defaults and the application are shared.
        FakeHost fresh;
        RecordWindowController opened(application, *defaults);
        opened.setHost(&fresh);
        opened.openRecordWindow();
        EXPECT_EQ(fresh.windowFrameHeight(), c.height);
    }
}

TEST_F(RecordWindowControllerTest, LiveResizeSnapsAndControllerResizesDoNotRelayoutMidway) {
    controller->openRecordWindow();
    struct Case {
        double userHeight, after;
    };
    // Less than 40 above the collapsed height falls back to 328, and from 40 on the window goes up
    // to 578. Thus 367 gives 328 and 368 gives 578, while 700 is past the expanded height and
    // stays.
    for (const Case c : {Case{328 + 39, 328}, Case{328 + 40, 578}, Case{700, 700}}) {
        // Sets the height directly, as a user's drag does, so that no controller resize is under
        // way when the notifications come.
        host.contentHeight = c.userHeight - 21;
        const int schedules = host.liveResizeSchedules;
        controller->windowDidResize();
        EXPECT_EQ(host.liveResizeSchedules, schedules + 1);
        controller->liveResizeDidEnd();
        EXPECT_EQ(host.windowFrameHeight(), c.after) << c.userHeight;
        EXPECT_EQ(savedHeight(), c.after);
    }

    // While an animated resize runs, size changes neither relayout nor snap.
    host.holdAnimations = true;
    controller->pastRecordingsTitleClicked(); // from 700: collapse
    // Taken after the click, so that anything the click itself laid out or scheduled is not
    // counted below.
    const int layouts = host.layouts;
    const int schedules = host.liveResizeSchedules;
    controller->windowDidResize();
    controller->liveResizeDidEnd();
    EXPECT_EQ(host.layouts, layouts);
    EXPECT_EQ(host.liveResizeSchedules, schedules);
    ASSERT_EQ(host.pending.size(), 1u);
    // Finishes the animation by hand. The triangle and the saved height must be right once this
    // completion has run.
    host.pending.front()();
    EXPECT_EQ(host.triangle, ExpandTriangleState::Collapsed);
    EXPECT_EQ(savedHeight(), 328);
}

TEST_F(RecordWindowControllerTest, AreaSelection) {
    controller->openRecordWindow();
    // Past the last display: the first, and 0 remembered.
    controller->showRecordWindowOnScreenAtIndex(7);
    ASSERT_EQ(host.selectionOpens.size(), 1u);
    EXPECT_EQ(host.selectionOpens[0].index, 0);
    EXPECT_EQ(controller->lastSelectedScreenIndex(), 0);
    // The middle half starts a quarter in and spans half of each side: 1920 / 4 = 480 and 1080 / 4
    // = 270, with 960 x 540 as the size.
    EXPECT_EQ(host.selectionOpens[0].area, Rect(480, 270, 960, 540)) << "nothing saved: the middle half";
    // The record window steps aside while the area is chosen, and the application is told that a
    // selection is open.
    EXPECT_FALSE(host.visible);
    EXPECT_TRUE(application.selectionOpen);

    controller->showRecordWindowOnScreenAtIndex(1);
    EXPECT_EQ(host.beeps, 1) << "a second selection only beeps";
    EXPECT_EQ(host.selectionOpens.size(), 1u);

    // Cancel: the area shown is saved and the window comes back.
    host.current->rect = Rect(10.7, 20.2, 300.9, 200);
    controller->fixedAreaRecordCancelled();
    EXPECT_TRUE(host.selectionClosed);
    EXPECT_TRUE(host.visible);
    EXPECT_FALSE(application.selectionOpen);
    // Fractions are cut off, not rounded: 10.7 becomes 10 and 300.9 becomes 300. The key is made
    // from the display's rectangle, so displays with different rectangles can keep different
    // areas.
    EXPECT_EQ(defaults->stringForKey(selectedAreaKey(Rect(0, 0, 1920, 1080))),
              stringFromRect(Rect(10, 20, 300, 200)));
    controller->recordArea();
    EXPECT_EQ(host.selectionOpens.back().area, Rect(10, 20, 300, 200)) << "starts from the saved area";

    // Start hands the rectangle, the display and the flag over.
    host.current->rect = Rect(5, 6, 70, 80);
    host.current->show = true;
    // Unlike cancelling, this hands the area to the application before the checks below find the
    // selection closed and the window back.
    controller->fixedAreaRecordStart();
    ASSERT_EQ(application.areaStarts.size(), 1u);
    EXPECT_EQ(application.areaStarts[0].rect, Rect(5, 6, 70, 80));
    EXPECT_EQ(application.areaStarts[0].screen, 0);
    EXPECT_TRUE(application.areaStarts[0].show);
    EXPECT_FALSE(controller->areaSelectionIsOpen());
    EXPECT_TRUE(host.visible);
}

TEST(RecordWindowSavedArea, UsedOnlyWhenWhollyInsideTheDisplay) {
    const fs::path file =
        fs::temp_directory_path() / ("vistrel-savedarea-" + std::to_string(::getpid()) + ".plist");
    UserDefaults defaults(file);
    // The display lies at x 1920, but saved areas count from its own corner. The middle half is
    // therefore at 320, not 2240.
    const Rect display(1920, 0, 1280, 1024);
    const Rect middle(320, 256, 640, 512);
    struct Case {
        std::optional<std::string> saved;
        Rect area;
    };
    // The whole rectangle must fit, not just its origin: 1000 + 400 = 1400 is past the width of
    // 1280. An area that fills the display exactly is still accepted, and text that is no
    // rectangle falls back like a missing value.
    const Case cases[] = {
        {std::nullopt, middle},
        {stringFromRect(Rect(100, 100, 400, 300)), Rect(100, 100, 400, 300)},
        {stringFromRect(Rect(1000, 900, 400, 300)), middle}, // origin inside, reaches past the display
        {stringFromRect(Rect(-10, 0, 100, 100)), middle},
        {stringFromRect(Rect(0, 0, 1280, 1024)), Rect(0, 0, 1280, 1024)},
        {std::string("not a rectangle"), middle},
    };
    for (const Case& c : cases) {
        if (c.saved)
            ASSERT_TRUE(defaults.set(selectedAreaKey(display), PropertyList(*c.saved)));
        else
            defaults.remove(selectedAreaKey(display));
        EXPECT_EQ(savedAreaOrMiddleHalf(defaults, display), c.area) << c.saved.value_or("none");
    }
    fs::remove(file);
}

TEST_F(RecordWindowControllerTest, FullScreenRecordsTheVideoSourceDisplay) {
    // The stored number is passed on as the display index, here the second display.
    ASSERT_TRUE(defaults->set("videoSource", PropertyList(std::int64_t{1})));
    controller->recordFullscreen(RecordActionSource::HotKey);
    EXPECT_EQ(application.fullscreenStarts, (std::vector<int>{1}));
}

TEST_F(RecordWindowControllerTest, PopoverBookkeepingKeepsASecondClickFromOpeningAnother) {
    controller->configurationAction(RecordWindowButton::AudioConfiguration);
    // The host's answer to the opening request is not all the controller goes by: the window
    // reports the popover's opening and closing separately. The second click opens nothing because
    // no closing was reported in between.
    controller->popoverOpenedForView(RecordWindowButton::AudioConfiguration);
    controller->configurationAction(RecordWindowButton::AudioConfiguration);
    EXPECT_EQ(host.opened.size(), 1u);
    controller->popoverClosedForView(RecordWindowButton::AudioConfiguration);
    controller->configurationAction(RecordWindowButton::AudioConfiguration);
    EXPECT_EQ(host.opened.size(), 2u);
}

TEST_F(RecordWindowControllerTest, ButtonsWithoutTheirPanelsAndABusyCameraAreDisabled) {
    EXPECT_TRUE(host.enabled[RecordWindowButton::FullScreen]);
    EXPECT_FALSE(host.enabled[RecordWindowButton::Area]);
    EXPECT_FALSE(host.enabled[RecordWindowButton::AudioConfiguration]);
    // The camera button needs both its panel and at least one free camera; either one missing
    // keeps it disabled.
    controller->setConfigurationAvailable(RecordWindowButton::CameraConfiguration, true);
    EXPECT_FALSE(host.enabled[RecordWindowButton::CameraConfiguration]) << "no camera";
    controller->setAvailableCameras({"/dev/video0"});
    EXPECT_TRUE(host.enabled[RecordWindowButton::CameraConfiguration]);
    controller->setAvailableCameras({}); // the only camera is taken by another program
    EXPECT_FALSE(host.enabled[RecordWindowButton::CameraConfiguration]);
}

TEST_F(RecordWindowControllerTest, RecordingsCountReachesTheTitle) {
    controller->recordingsViewDidChange(0);
    EXPECT_EQ(host.count, 0);
}

} // namespace
