// The global keys as the user sets them, pause and resume, the tray icon's stop and the
// preferences' shortcut, end to end in the real program under a tray host of its own.
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "support/ProgramSession.h"
#include "support/RecordingProbes.h"
#include "support/TrayProbes.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

using vtl::test::findApplicationWindow;
using vtl::test::runXdotool;
using vtl::test::startTrayHost;
using vtl::test::trayHostTree;
using vtl::test::TrayIconPlace;
using vtl::test::TraySizeRange;

// Runs the program under a tray host that the fixture owns as a child process. The host is started
// before a test launches the program and ended only after the base class has torn its session
// down, so the icon has a host throughout unless a test takes it away itself.
class VistrelTrayTest : public test::ProgramSession {
protected:
    VistrelTrayTest()
        : ProgramSession({"trayer"}) {}

    void SetUp() override {
        ProgramSession::SetUp();
        // Without this, a skipped or failed base SetUp would still go on to start a host.
        if (IsSkipped() || HasFatalFailure()) return;
        trayHost = startTrayHost();
        ASSERT_GT(trayHost, 0);
    }

    void TearDown() override {
        ProgramSession::TearDown();
        // The guard matters: kill with pid 0 would signal the test's own process group. Waiting
        // for the child afterwards leaves no zombie behind.
        if (trayHost > 0) {
            ::kill(trayHost, SIGTERM);
            ::waitpid(trayHost, nullptr, 0);
        }
    }

    // Zero while no host runs. A test that restarts the host must store the new pid here, or
    // TearDown would signal the old one and leave the new one running.
    pid_t trayHost = 0;
};

TEST_F(VistrelTrayTest, StoredKeyStartsPauseResumesTrayStopsAndCtrlCommaOpensPreferences) {
    {
        UserDefaults defaults(defaultsFile());
        ASSERT_TRUE(defaults.set("HotKey_StartCaptureFullscreen_Keycode", std::int64_t{17})); // T
        // Key and modifiers together must stand for the Ctrl+Alt+T pressed below; change one side
        // and the other has to follow.
        ASSERT_TRUE(defaults.set("HotKey_StartCaptureFullscreen_Modifiers", std::int64_t{0x1800}));
        ASSERT_TRUE(defaults.set("enableRecordDelay", false));
        ASSERT_TRUE(defaults.synchronize());
    }
    DistributedNotificationCenter notifications(*bus);
    int pausedTimes = 0, resumedTimes = 0;
    notifications.addObserver(std::string(remoteRecorderDidPauseNotification),
                              [&](const DistributedNotification&) { ++pausedTimes; });
    notifications.addObserver(std::string(remoteRecorderDidResumeNotification),
                              [&](const DistributedNotification&) { ++resumedTimes; });
    // Sends the subscriptions out before the program starts, so that no pause or resume notice can
    // come ahead of them.
    bus->flush();
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_TRUE(programOnBus()) << test::fileText(log);
    processEventsFor(0.5);

    // The default combination is no longer the key.
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+f"));
    // Gives a wrongly started recorder two seconds to appear on the bus before its absence is
    // checked.
    processEventsFor(2.0);
    EXPECT_FALSE(bus->hasOwner(recorderServiceName)) << "Ctrl+Alt+F started a recording";

    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+t"));
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(recorderServiceName); }, 60))
        << test::fileText(log);
    ASSERT_TRUE(skipCountdownUntilFrames());

    // Pause and resume with the recorder's keys.
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+p"));
    // The same key pauses and resumes, so the second press waits until the first is confirmed. The
    // counts move only while events are processed.
    ASSERT_TRUE(processEventsUntil([&] { return pausedTimes == 1; }, 30)) << "the pause key did not pause";
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+p"));
    ASSERT_TRUE(processEventsUntil([&] { return resumedTimes == 1; }, 30)) << "the pause key did not resume";

    // A tray host that comes late (here: again, which also lays out both icons afresh) gets the
    // icon. Its menu holds only the stop command while recording.
    ::kill(trayHost, SIGTERM);
    ::waitpid(trayHost, nullptr, 0);
    // The old host is ended and reaped first, since an X screen's tray has one owner at a time.
    trayHost = startTrayHost();
    std::optional<TrayIconPlace> icon;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            // Icon and menu are found by window size alone, and the assignment inside the
            // condition keeps the place found for the clicks below.
            return (icon = findApplicationWindow({8, 64, 8, 64})).has_value();
        },
        20))
        << "no tray icon\n"
        << trayHostTree();
    bool stopped = false;
    // Each try closes any open menu, finds the icon, clicks it, waits for a window of the menu's
    // size and clicks that. A menu that doesn't show within five seconds costs one try, not the
    // test.
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        // A menu left open by an earlier try goes first; the icon is looked up again (the host may
        // still be laying out).
        vtl::test::pressKeys("Escape");
        processEventsFor(0.3);
        // A failed lookup keeps the last known place, so icon holds a value throughout the loop.
        if (auto again = findApplicationWindow({8, 64, 8, 64})) icon = again;
        ASSERT_TRUE(runXdotool("mousemove " + std::to_string(icon->x) + " " + std::to_string(icon->y)));
        processEventsFor(0.3);
        ASSERT_TRUE(runXdotool("click 1"));
        std::optional<TrayIconPlace> stop;
        if (!processEventsUntil(
                [&] {
                    return (stop = findApplicationWindow({60, 400, 12, 60})).has_value();
                },
                5))
            continue;
        processEventsFor(0.5);
        // With Stop as the menu's only command, the place found for the menu serves as the place
        // of the command. The result isn't asserted, as a missed click just leads to another try.
        runXdotool("mousemove " + std::to_string(stop->x) + " " + std::to_string(stop->y));
        processEventsFor(0.5);
        runXdotool("click 1");
        // Success is judged by the recorder leaving the bus, not by the click having been sent.
        stopped = processEventsUntil([&] { return !bus->hasOwner(recorderServiceName); }, 30);
    }
    ASSERT_TRUE(stopped) << "the tray's Stop did not end the recording at " << icon->x << "," << icon->y
                         << "\n"
                         << trayHostTree() << test::fileText(log);

    const fs::path package = library / "Recording 1.vistrelRecord";
    // The recorder being off the bus doesn't show that the package is in place, so the file itself
    // is awaited before it is read.
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(package / "pauseTimes"); }, 60))
        << test::fileText(log);
    Result<PropertyList> pauses = PropertyList::fromFile(package / "pauseTimes");
    ASSERT_TRUE(pauses) << pauses.error();
    // The pointer is null when the root is not an array, so this must come before the dereference
    // below.
    ASSERT_NE(pauses->arrayValue(), nullptr);
    EXPECT_FALSE(pauses->arrayValue()->empty()) << "the pause is in the package";

    // The composition of the recording opens; its menu bar has the preferences' shortcut.
    ASSERT_TRUE(processEventsUntil([] { return runXdotool("search --onlyvisible --name '^Untitled'"); }, 60))
        << test::fileText(log);
    processEventsFor(1.0);
    bool preferences = false;
    // The shortcut goes to whichever window has the keys, so each try activates the composition
    // again and waits for that before pressing.
    for (int attempt = 0; attempt < 3 && !preferences; ++attempt) {
        runXdotool("search --onlyvisible --name '^Untitled' windowactivate --sync");
        ASSERT_TRUE(vtl::test::pressKeys("ctrl+comma"));
        preferences =
            processEventsUntil([] { return runXdotool("search --onlyvisible --name '^Preferences$'"); }, 10);
    }
    EXPECT_TRUE(preferences) << "Ctrl+, did not open the preferences";
}

// The tray host stays up from start to end: the icon must stay in it, mapped and at its size,
// while the recording starts, runs and ends, and its menu must open afterwards.
TEST_F(VistrelTrayTest, IconStaysInASteadyTrayThroughARecordingAndItsMenuOpensAfter) {
    {
        UserDefaults defaults(defaultsFile());
        ASSERT_TRUE(defaults.set("enableRecordDelay", false));
        ASSERT_TRUE(defaults.synchronize());
    }
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    // One size range serves before, during and after the recording, so the three checks look for
    // the same thing.
    const TraySizeRange iconSize{8, 64, 8, 64};
    // The icon must be there first, or its absence later would say nothing about the recording.
    ASSERT_TRUE(processEventsUntil([&] { return findApplicationWindow(iconSize).has_value(); }, 30))
        << "no tray icon before the recording\n"
        << trayHostTree();

    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+f"));
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(recorderServiceName); }, 60))
        << test::fileText(log);
    // The recorder's name appears before any frame does; waiting for frames makes the next icon
    // check fall within the recording itself.
    ASSERT_TRUE(
        processEventsUntil([&] { return test::recordingHasFrames(library / ".currentRecordings"); }, 60))
        << "the recording did not start\n"
        << test::fileText(log);
    EXPECT_TRUE(processEventsUntil([&] { return findApplicationWindow(iconSize).has_value(); }, 20))
        << "the tray icon left its host while recording\n"
        << trayHostTree();

    ASSERT_TRUE(stopRecordingWithTheKey()) << test::fileText(log);
    ASSERT_TRUE(processEventsUntil([] { return runXdotool("search --onlyvisible --name '^Untitled'"); }, 60))
        << test::fileText(log);
    std::optional<TrayIconPlace> icon;
    ASSERT_TRUE(processEventsUntil([&] { return (icon = findApplicationWindow(iconSize)).has_value(); }, 20))
        << "the tray icon is gone after the recording\n"
        << trayHostTree();
    bool menuOpened = false;
    for (int attempt = 0; attempt < 5 && !menuOpened; ++attempt) {
        vtl::test::pressKeys("Escape");
        if (auto again = findApplicationWindow(iconSize)) icon = again;
        // Move, pause and click go in one xdotool call; the 0.3 seconds let the pointer settle on
        // the icon before the button goes down.
        ASSERT_TRUE(runXdotool("mousemove " + std::to_string(icon->x) + " " + std::to_string(icon->y) +
                               " sleep 0.3 click 1"));
        menuOpened = processEventsUntil(
            [&] {
                // The range reaches much further than the one for the recording menu, up to 600
                // and 900, as the idle menu isn't limited to the stop command.
                return findApplicationWindow({60, 600, 40, 900}).has_value();
            },
            5);
    }
    EXPECT_TRUE(menuOpened) << "the tray's menu did not open after the recording\n" << trayHostTree();
    // Closes the menu before teardown; the check above is not fatal, so this runs even when it
    // fails.
    vtl::test::pressKeys("Escape");
}

} // namespace
