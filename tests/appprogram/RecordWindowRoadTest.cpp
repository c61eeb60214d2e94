// The record window in the real program: it opens collapsed, its recordings title grows and
// shrinks it (storing the height), and its full-screen button records into the library while the
// window stays out of sight.
#include "platform/foundation/UserDefaults.h"
#include "support/ProgramSession.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

using vtl::test::runXdotool;

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The visible record window's id, if there is one.
std::optional<std::string> visibleRecordWindow() {
    std::string id = test::shownWindowId("Vistrel 3");
    if (id.empty()) return std::nullopt;
    return id;
}

std::optional<WindowGeometry> geometryOf(const std::string& id) {
    // WINDOW=…, X=…, Y=…, WIDTH=…, HEIGHT=…, SCREEN=…
    const std::string text = test::commandOutput("xdotool getwindowgeometry --shell " + id);
    WindowGeometry g;
    int found = 0;
    for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
        const auto at = text.find(std::string("\n") + key);
        if (at == std::string::npos) continue;
        const int value = std::atoi(text.c_str() + at + 1 + std::strlen(key));
        if (key[0] == 'X') g.x = value;
        if (key[0] == 'Y') g.y = value;
        if (key[0] == 'W') g.width = value;
        if (key[0] == 'H') g.height = value;
        ++found;
    }
    if (found != 4) return std::nullopt;
    return g;
}

class RecordWindowRoadTest : public test::ProgramSession {
protected:
    // The program started, on the bus, its record window shown: that window's id.
    void launchUntilRecordWindowShows(std::string& id) {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(programOnBus()) << test::fileText(log);
        std::optional<std::string> shown;
        ASSERT_TRUE(processEventsUntil([&] { return (shown = visibleRecordWindow()).has_value(); }, 30))
            << test::fileText(log);
        id = *shown;
    }

    std::int64_t storedHeight() const {
        return UserDefaults(defaultsFile()).integerForKey("RecordWindowLastHeight");
    }

    // Clicks at a point of the window, from its bottom-left corner (the content's bottom).
    // Positions are the window's own: a reparenting window manager reports odd origins.
    void clickFromBottom(const std::string& id, const WindowGeometry& g, int x, int fromBottom) {
        ASSERT_TRUE(test::clickInWindow(id, QPoint(x, g.height - fromBottom)));
    }

    std::optional<WindowGeometry> settledGeometry(int height) {
        std::optional<WindowGeometry> g;
        processEventsUntil(
            [&] {
                const auto id = visibleRecordWindow();
                g = id ? geometryOf(*id) : std::nullopt;
                return g && g->height == height;
            },
            10);
        return g;
    }
};

TEST_F(RecordWindowRoadTest, TitleTogglesTheListAndFullScreenRecordsWhileTheWindowStaysAway) {
    std::string id;
    ASSERT_NO_FATAL_FAILURE(launchUntilRecordWindowShows(id));
    std::optional<WindowGeometry> collapsed;
    // Collapsed: the content is 307 high (the frame height 328 less the title bar).
    ASSERT_TRUE(processEventsUntil(
        [&] {
            collapsed = geometryOf(id);
            return collapsed && collapsed->width == 650 && collapsed->height >= 307 &&
                   collapsed->height < 360;
        },
        10))
        << (collapsed ? std::to_string(collapsed->height) : "no geometry");
    processEventsFor(1.0);
    collapsed = geometryOf(id);
    ASSERT_TRUE(collapsed);

    // The recordings title is the last 20 points of the collapsed window.
    clickFromBottom(id, *collapsed, 325, 10);
    const auto expanded = settledGeometry(collapsed->height + 250);
    ASSERT_TRUE(expanded && expanded->height == collapsed->height + 250)
        << (expanded ? std::to_string(expanded->height) : "no geometry");
    EXPECT_TRUE(processEventsUntil([&] { return storedHeight() == 578; }, 10)) << storedHeight();
    // The title stays where it was: the window grew downward.
    clickFromBottom(id, *expanded, 325, 260);
    const auto again = settledGeometry(collapsed->height);
    ASSERT_TRUE(again && again->height == collapsed->height);
    EXPECT_TRUE(processEventsUntil([&] { return storedHeight() == 328; }, 10));

    // The full-screen button: the middle record button, 100 points below the content's top. It
    // opens the screen chooser, whose one screen button starts the recording.
    clickFromBottom(id, *again, 325, 307 - 100);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return runXdotool(
                "search --onlyvisible --name '^Screen Selection$' mousemove --window %1 109 110 click 1");
        },
        20))
        << test::fileText(log);
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(recorderServiceName); }, 60))
        << test::fileText(log);
    EXPECT_FALSE(visibleRecordWindow().has_value()) << "out of sight while recording";
    // The stop key only counts once frames come.
    ASSERT_TRUE(skipCountdownUntilFrames());
    EXPECT_FALSE(visibleRecordWindow().has_value()) << "out of sight while recording";
    stopRecordingWithTheKey();
    const fs::path package = library / "Recording 1.vistrelRecord";
    EXPECT_TRUE(processEventsUntil([&] { return fs::exists(package); }, 60)) << test::fileText(log);
    // The recording opens in a composition window, and the record window stays away meanwhile.
    EXPECT_TRUE(
        processEventsUntil([&] { return runXdotool("search --onlyvisible --name '^Untitled\\*?$'"); }, 60))
        << test::fileText(log);
    processEventsFor(1.0);
    EXPECT_FALSE(visibleRecordWindow().has_value()) << "out of sight while the composition is open";
}

// A press on the record window's background moves the window by the window manager, which holds
// the pointer and the keyboard until it sees the release. A click quicker than the manager's start
// of the move left both held, the window glued to the pointer, until the next click or Escape: the
// program's keys went nowhere. Quick clicks and a person's leave nothing held and the window where
// it was; a drag moves it with the pointer.
TEST_F(RecordWindowRoadTest, AClickOnTheBackgroundLetsGoOfTheDesktopAndADragMovesTheWindow) {
    std::string id;
    ASSERT_NO_FATAL_FAILURE(launchUntilRecordWindowShows(id));
    const std::optional<WindowGeometry> before = geometryOf(id);
    ASSERT_TRUE(before);
    // Beside the record buttons, where the background shows.
    const QPoint background(610, 120);
    struct Click {
        const char* name;
        const char* press;
    };
    for (const Click& click : {Click{"at once", "mousedown 1 mouseup 1"},
                               Click{"held a moment", "mousedown 1 sleep 0.03 mouseup 1"},
                               Click{"as a person clicks", "mousedown 1 sleep 0.12 mouseup 1"}})
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string("a click ") + click.name + ", round " + std::to_string(round));
            ASSERT_TRUE(test::clickInWindow(id, background, click.press));
            ASSERT_TRUE(desktopReleased());
            // The pointer elsewhere takes no window along.
            ASSERT_TRUE(runXdotool("mousemove 100 100"));
            ASSERT_TRUE(desktopReleased());
            const std::optional<WindowGeometry> now = geometryOf(id);
            ASSERT_TRUE(now);
            EXPECT_EQ(now->x, before->x);
            EXPECT_EQ(now->y, before->y);
        }

    // A drag: the window follows once the window manager has begun the move, which a busy machine
    // may begin late; the pointer keeps stirring in place until then.
    ASSERT_TRUE(test::clickInWindow(id, background,
                                    "mousedown 1 sleep 0.1 mousemove_relative 40 30 sleep 0.1 "
                                    "mousemove_relative 40 30"));
    std::optional<WindowGeometry> moved;
    EXPECT_TRUE(processEventsUntil(
        [&] {
            runXdotool("mousemove_relative 1 0 sleep 0.05 mousemove_relative -- -1 0");
            moved = geometryOf(id);
            return moved && moved->x > before->x && moved->y > before->y;
        },
        30))
        << "the window is at " << (moved ? std::to_string(moved->x) + "," + std::to_string(moved->y) : "?")
        << ", was at " << before->x << "," << before->y;
    ASSERT_TRUE(runXdotool("mouseup 1"));
    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(activateWhenShown("Vistrel 3"));
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    ASSERT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60))
        << test::fileText(log);
    EXPECT_EQ(program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program().exitCode(), 0) << test::fileText(log);
}

} // namespace
