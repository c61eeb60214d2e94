/*
 * Checks the contents of the status, dock and application menus and the helpers around them:
 * recording targets for windows, text formatting, the progress bar on the icon, the credits file
 * and the clamping of export progress. Nearly all of it compares values that free functions build
 * from given screens, windows and states; only the last test runs the app controller on fakes. For
 * the status menu, windows pass through windowListEntries, which leaves some out, then
 * groupWindowListEntries, which gathers them by program, and then buildStatusMenu.
 */
#include "app/StatusMenu.h"

#include "app/ApplicationMenus.h"
#include "app/CreditsFile.h"
#include "app/DockProgress.h"
#include "platform/foundation/Localization.h"
#include "support/AppFakes.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

using namespace vtl;

namespace {

// The defaults describe an opaque window of another process, so a caller spells out only what
// matters to its case.
WindowDescription statusMenuWindow(std::uint32_t id, const char* owner, const char* title, Rect frame,
                                   double opacity = 1.0, std::int64_t pid = 10) {
    WindowDescription w;
    w.windowID = id;
    w.ownerName = owner;
    w.title = title;
    w.frame = frame;
    w.opacity = opacity;
    w.ownerPID = pid;
    return w;
}

// Given to the filter as the app's own process and to window 15 as its owner, which is why that
// window must not be listed.
constexpr std::int64_t ownPID = 4000;

struct StatusMenuFixture : ::testing::Test {
    std::vector<StatusMenuScreen> screens = {{Rect(0, 0, 1920, 1080), "DELL U2720Q"},
                                             {Rect(1920, 0, 1280, 1024), std::nullopt}};
    // Windows 13, 14 and 15 are each there to be left out: too small, translucent, and the app's
    // own. The two Terminal windows stand apart and have different process ids, so they meet in
    // one group only if grouping goes by owner name.
    std::vector<WindowDescription> windows = {
        statusMenuWindow(11, "Terminal", "", Rect(100, 100, 640, 400), 1.0, 21),
        statusMenuWindow(12, "Editor", "notes.txt", Rect(200, 200, 800, 600), 1.0, 22),
        statusMenuWindow(13, "Editor", "tiny", Rect(0, 0, 30, 30)),
        statusMenuWindow(14, "Clock", "clock", Rect(0, 0, 200, 200), 0.8),
        statusMenuWindow(15, "Vistrel", "Record", Rect(0, 0, 500, 400), 1.0, ownPID),
        statusMenuWindow(16, "Terminal", "build", Rect(300, 300, 640, 400), 1.0, 23),
    };
    std::vector<StatusMenuItem> build(const std::vector<std::string>& devices = {}) {
        return buildStatusMenu(screens, groupWindowListEntries(windowListEntries(windows, ownPID)), devices);
    }
};

TEST_F(StatusMenuFixture, ScreensWindowsAreaAndNoDeviceEntry) {
    const std::vector<StatusMenuItem> menu = build();
    // An ASSERT, because the lines below index into the menu and must not run if it is shorter.
    ASSERT_EQ(menu.size(), 3u) << "no iOS entry without devices";
    EXPECT_EQ(menu[0].title, localizedString("DockMenu_StartRecording_Fullscreen"));
    ASSERT_EQ(menu[0].submenu.size(), 2u);
    EXPECT_EQ(menu[0].submenu[0].title, "Screen 1: DELL U2720Q (1920 × 1080)");
    // The second screen has no name: its place in the text stays empty, which leaves two spaces
    // after the colon.
    EXPECT_EQ(menu[0].submenu[1].title, "Screen 2:  (1280 × 1024)");
    // The title counts screens from 1, the index from 0.
    EXPECT_EQ(menu[0].submenu[1].screenIndex, 1);
    EXPECT_EQ(menu[0].submenu[1].action, StatusMenuAction::RecordScreen);

    const StatusMenuItem& windowsItem = menu[1];
    EXPECT_EQ(windowsItem.action, StatusMenuAction::None);
    ASSERT_EQ(windowsItem.submenu.size(), 2u) << "small, translucent and own windows are left out";
    // Editor comes first although a Terminal window leads the list, so the groups do not keep the
    // order of the windows.
    EXPECT_EQ(windowsItem.submenu[0].title, "Editor");
    ASSERT_EQ(windowsItem.submenu[0].submenu.size(), 1u);
    EXPECT_EQ(windowsItem.submenu[0].submenu[0].title, "notes.txt");
    const StatusMenuItem& terminal = windowsItem.submenu[1];
    // The group holds processes 21 and 23, and the later one gives the icon.
    EXPECT_EQ(terminal.iconPID, 23) << "the icon of the group's last window";
    ASSERT_EQ(terminal.submenu.size(), 2u);
    EXPECT_EQ(terminal.submenu[0].title, localizedString("DockMenu_StartRecording_Window_Unnamed"));
    EXPECT_EQ(terminal.submenu[0].action, StatusMenuAction::RecordWindow);
    EXPECT_EQ(terminal.submenu[0].window->windowID, 11u);

    EXPECT_EQ(menu[2].action, StatusMenuAction::RecordArea);
    const std::vector<StatusMenuItem> withDevice = build({"Phone"});
    ASSERT_EQ(withDevice.size(), 4u);
    // at() throws on an empty submenu, where an index would read past its end.
    EXPECT_EQ(withDevice[3].submenu.at(0).action, StatusMenuAction::RecordIOSDevice);
}

TEST(StatusMenu, TrayMenuPerState) {
    struct Case {
        VistrelState state;
        bool recording;
    };
    // WaitingForResolutionChange is neither idle nor recording, so the tray cannot simply ask
    // whether the state is Idle.
    const Case cases[] = {
        {VistrelState::Idle, false},        {VistrelState::FixedArea, true},
        {VistrelState::FullScreen, true},   {VistrelState::IOSDevice, true},
        {VistrelState::SingleWindow, true}, {VistrelState::WaitingForResolutionChange, false}};
    for (const Case& c : cases)
        EXPECT_EQ(trayShowsRecording(c.state), c.recording) << static_cast<int>(c.state);
    const std::vector<StatusMenuItem> dock = buildDockMenu();
    ASSERT_EQ(dock.size(), 1u);
    EXPECT_EQ(dock[0].action, StatusMenuAction::StopRecording);
    EXPECT_EQ(dock[0].title, localizedString("DockMenu_StopRecording"));
}

TEST(StatusMenu, AWindowGoesToTheScreenHoldingMoreThanHalfItsWidth) {
    const std::vector<Rect> screens = {Rect(0, 0, 1920, 1080), Rect(1920, 0, 1280, 1024)};
    struct Case {
        const char* what;
        Rect window;
        std::optional<int> screen;
        Rect relative;
    };
    // The second window spans x 1800 to 2200: 120 on the first screen and 280 on the second, more
    // than half of 400, and its x becomes 1800 - 1920 = -120. From 1720 each screen gets exactly
    // 200, which is not more than half. From 3100 only 100 lie before the right edge at 3200. The
    // last fits the first screen in width but not in height, so width alone does not decide.
    const Case cases[] = {
        {"inside the first", Rect(100, 50, 400, 300), 0, Rect(100, 50, 400, 300)},
        {"mostly on the second", Rect(1800, 100, 400, 300), 1, Rect(-120, 100, 400, 300)},
        {"half on each: neither holds more", Rect(1720, 100, 400, 300), std::nullopt, Rect()},
        {"mostly off every screen", Rect(3100, 100, 400, 300), std::nullopt, Rect()},
        {"below every screen", Rect(100, -900, 400, 300), std::nullopt, Rect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto target = singleWindowRecordTarget(c.window, screens);
        // Once this holds, a target also means that c.screen has a value, so it can be
        // dereferenced below.
        ASSERT_EQ(target.has_value(), c.screen.has_value());
        if (!target) continue;
        EXPECT_EQ(target->screenIndex, *c.screen);
        EXPECT_EQ(target->rect, c.relative);
    }
    EXPECT_FALSE(singleWindowRecordTarget(Rect(0, 0, 10, 10), {}));
}

TEST(StatusMenu, FormatFillsInOrder) {
    // Both kinds of placeholder take the next string in turn, and %% gives one percent sign. The
    // lines below cover the edges: a placeholder without an argument becomes empty, and a lone %
    // at the end stays.
    EXPECT_EQ(formatLocalized("%d: %@ (%d × %d) 100%%", {"1", "A", "2", "3"}), "1: A (2 × 3) 100%");
    EXPECT_EQ(formatLocalized("%@ and %@", {"x"}), "x and ");
    EXPECT_EQ(formatLocalized("50%", {}), "50%");
}

TEST(ApplicationMenus, ItemsShortcutsAndEnablingPerState) {
    // Gathered menu by menu and item by item, so the expected list fixes the order as well as the
    // keys. Items with an empty shortcut are skipped by looking at its first character.
    std::vector<std::string> shortcuts;
    for (const AppMenu& menu : applicationMenus())
        for (const AppMenuItem& item : menu.items)
            if (*item.shortcut) shortcuts.push_back(item.shortcut);
    EXPECT_EQ(shortcuts, (std::vector<std::string>{"Ctrl+,", "Ctrl+Q", "Ctrl+N", "Ctrl+O", "Ctrl+1", "F1"}));
    struct Case {
        AppCommand command;
        VistrelState state;
        bool newsletter;
        bool enabled;
    };
    // The newsletter command is tried in the same state with the flag off and on, so only the flag
    // can make the difference. Preferences, Quit and a new composition must stay available during
    // a recording.
    const Case cases[] = {
        {AppCommand::ShowVistrelWindow, VistrelState::Idle, false, true},
        {AppCommand::ShowVistrelWindow, VistrelState::FullScreen, false, false},
        {AppCommand::ShowVistrelWindow, VistrelState::WaitingForResolutionChange, false, false},
        {AppCommand::SubscribeToNewsletter, VistrelState::Idle, false, false},
        {AppCommand::SubscribeToNewsletter, VistrelState::Idle, true, true},
        {AppCommand::ShowPreferences, VistrelState::FullScreen, false, true},
        {AppCommand::Quit, VistrelState::SingleWindow, false, true},
        {AppCommand::CreateEmptyComposition, VistrelState::FixedArea, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(appCommandEnabled(c.command, {c.state, c.newsletter}), c.enabled)
            << static_cast<int>(c.command) << " in " << static_cast<int>(c.state);
}

TEST(ApplicationMenus, TheWindowMenuNumbersTheFirstNineDocumentsAndShowsTheirAmpersands) {
    // Ten titles, one more than there are digits from 1 to 9, so the last gets no number. A single
    // & marks the shortcut key of an entry, so the one in a title is doubled to be shown. Equal
    // titles stay separate entries.
    std::vector<std::string> titles = {"Holiday*", "Tom & Jerry", "Untitled", "Untitled"};
    for (int i = 5; i <= 10; ++i)
        titles.push_back("Part " + std::to_string(i));
    const std::vector<std::string> entries = documentWindowEntryTitles(titles);
    EXPECT_EQ(entries, (std::vector<std::string>{"&1 Holiday*", "&2 Tom && Jerry", "&3 Untitled",
                                                 "&4 Untitled", "&5 Part 5", "&6 Part 6", "&7 Part 7",
                                                 "&8 Part 8", "&9 Part 9", "Part 10"}));
    EXPECT_TRUE(documentWindowEntryTitles({}).empty());
}

TEST(DockProgress, BarOverTheIconAndClampedValues) {
    Bitmap icon(80, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            icon.setPixel(x, y, {0, 0, 255, 255}); // red
    // Turns a height measured from the bottom into a row counted from the top: in the 80 pixel
    // image, yUp 20 is row 59.
    const auto at = [](const BitmapRef& image, int x, int yUp) {
        return image->pixelAt(x, image->height() - 1 - yUp);
    };
    // The bar spans y 10 … 30 (from the bottom): h/8 up, h/4 high, inset h/40 = 2.
    const BitmapRef half = exportProgressImage(icon, 0.5);
    ASSERT_TRUE(half);
    EXPECT_EQ(at(half, 40, 60), (Bitmap::Pixel{0, 0, 255, 255})) << "the icon above the bar";
    EXPECT_EQ(at(half, 40, 5), (Bitmap::Pixel{0, 0, 255, 255})) << "the icon below the bar";
    // At half progress the fill ends near x 40, so x 20 lies in the filled part and x 60 in the
    // empty one. Red below 230 rules out both the white background and the icon, which each have
    // 255.
    const Bitmap::Pixel filled = at(half, 20, 20), empty = at(half, 60, 20);
    EXPECT_LT(filled.r, 230) << "the grey fill";
    EXPECT_EQ(empty, (Bitmap::Pixel{255, 255, 255, 255})) << "the white background";

    struct Case {
        double progress;
        double equivalent;
    };
    // NAN needs a rule of its own, since its comparisons with 0 and 1 are all false and a plain
    // clamp would let it through; it counts as 0. The infinities go to the nearer end.
    const Case cases[] = {{-3, 0}, {7, 1}, {NAN, 0}, {INFINITY, 1}, {-INFINITY, 0}};
    for (const Case& c : cases) {
        const BitmapRef clamped = exportProgressImage(icon, c.progress),
                        expected = exportProgressImage(icon, c.equivalent);
        ASSERT_TRUE(clamped && expected);
        // The two points are enough to tell the ends apart: at 0 both lie in the empty part, at 1
        // both in the fill.
        EXPECT_EQ(at(clamped, 60, 20), at(expected, 60, 20)) << c.progress;
        EXPECT_EQ(at(clamped, 20, 20), at(expected, 20, 20)) << c.progress;
    }
    // An icon without pixels gives no image rather than an empty one.
    EXPECT_FALSE(exportProgressImage(Bitmap(), 0.5));
}

TEST(CreditsFile, TheLanguagesFileElseEnglish) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vistrel-credits-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "en_Credits.html") << "<p>en</p>";
    std::ofstream(folder / "de_Credits.html") << "<p>de</p>";
    struct Case {
        const char* locale;
        const char* file;
    };
    // The language is the part before the underscore, in lower case: both de_DE and DE lead to de.
    // French has no file and an empty locale names no language, so both get English. The last
    // locale contains a path, which must not lead out of the folder.
    const Case cases[] = {{"de_DE", "de_Credits.html"},
                          {"DE", "de_Credits.html"},
                          {"fr_FR", "en_Credits.html"},
                          {"", "en_Credits.html"},
                          {"../x_Y", "en_Credits.html"}};
    for (const Case& c : cases)
        EXPECT_EQ(creditsFile(folder, c.locale), folder / c.file) << c.locale;
    // With the fallback gone too, the answer is no file at all and not a path to one that does not
    // exist.
    std::filesystem::remove(folder / "en_Credits.html");
    EXPECT_EQ(creditsFile(folder, "fr_FR"), std::nullopt);
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

TEST(ExportProgress, TheControllerClampsWhatItHandsOn) {
    vtl::testing::AppHarness h;
    struct Case {
        double progress;
        bool show;
        const char* seen;
    };
    // The journal text is compared whole, so 1.7 has to arrive as 1.000000 and NAN as 0.000000.
    // The last case shows that a hidden progress is still handed on with its value.
    const Case cases[] = {
        {0.25, true, "progress 0.250000 shown"},     {1.7, true, "progress 1.000000 shown"},
        {-2, true, "progress 0.000000 shown"},       {NAN, true, "progress 0.000000 shown"},
        {INFINITY, true, "progress 1.000000 shown"}, {0.5, false, "progress 0.500000 hidden"}};
    for (const Case& c : cases) {
        // Cleared for each case, so that the last entry can only come from this call.
        h.journal.clear();
        h.app->setExportProgress(c.progress, c.show);
        // Calling back() on an empty journal would be undefined, so the test stops here if nothing
        // was written.
        ASSERT_FALSE(h.journal.empty());
        EXPECT_EQ(h.journal.back(), c.seen) << c.progress;
    }
}

} // namespace
