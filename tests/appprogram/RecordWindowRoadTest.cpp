// The record window in the real program: it opens collapsed, its recordings title grows and
// shrinks it (storing the height), and its full-screen button records into the library while the
// window stays out of sight.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/Xdotool.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

using vtl::test::runXdotool;

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe))
            out += buffer.data();
        ::pclose(pipe);
    }
    return out;
}

std::string logText(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The visible record window's id, if there is one.
std::optional<std::string> visibleRecordWindow() {
    std::string ids = commandOutput("xdotool search --onlyvisible --name '^Vistrel 3$'");
    if (ids.empty()) return std::nullopt;
    return ids.substr(0, ids.find('\n'));
}

std::optional<WindowGeometry> geometryOf(const std::string& id) {
    // WINDOW=…, X=…, Y=…, WIDTH=…, HEIGHT=…, SCREEN=…
    const std::string text = commandOutput("xdotool getwindowgeometry --shell " + id);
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

std::int64_t storedHeight(const fs::path& home) {
    UserDefaults defaults(home / ".config" / UserDefaults::domainFolderName / UserDefaults::standardFileName);
    return defaults.integerForKey("RecordWindowLastHeight");
}

class RecordWindowRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-recordwindow-road-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        library = home / "Videos" / "Vistrel";
    }

    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(15000)) app.kill();
        }
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kRecorderServiceName); }, 30);
        std::error_code error;
        fs::remove_all(home, error);
    }

    void launch() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        log = home / "app.log";
        app.setProcessEnvironment(env);
        app.setStandardErrorFile(QString::fromStdString(log.string()));
        app.setStandardOutputFile(QProcess::nullDevice());
        app.start(VISTREL_APP_PATH, {});
        ASSERT_TRUE(app.waitForStarted(10000));
        ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kMainApplicationServiceName); }, 60))
            << logText(log);
    }

    // Clicks at a point of the window, from its bottom-left corner (the content's bottom).
    // Positions are the window's own: a reparenting window manager reports odd origins.
    void clickFromBottom(const std::string& id, const WindowGeometry& g, int x, int fromBottom) {
        ASSERT_TRUE(runXdotool("mousemove --window " + id + " " + std::to_string(x) + " " +
                               std::to_string(g.height - fromBottom)));
        processEventsFor(0.2);
        ASSERT_TRUE(runXdotool("click 1"));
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

    BusConnection* bus = nullptr;
    fs::path home, library, log;
    QProcess app;
};

TEST_F(RecordWindowRoadTest, TitleTogglesTheListAndFullScreenRecordsWhileTheWindowStaysAway) {
    launch();
    std::optional<std::string> id;
    ASSERT_TRUE(processEventsUntil([&] { return (id = visibleRecordWindow()).has_value(); }, 30))
        << logText(log);
    std::optional<WindowGeometry> collapsed;
    // Collapsed: the content is 307 high (the frame height 328 less the title bar).
    ASSERT_TRUE(processEventsUntil(
        [&] {
            collapsed = geometryOf(*id);
            return collapsed && collapsed->width == 650 && collapsed->height >= 307 &&
                   collapsed->height < 360;
        },
        10))
        << (collapsed ? std::to_string(collapsed->height) : "no geometry");
    processEventsFor(1.0);
    collapsed = geometryOf(*id);
    ASSERT_TRUE(collapsed);

    // The recordings title is the last 20 points of the collapsed window.
    clickFromBottom(*id, *collapsed, 325, 10);
    const auto expanded = settledGeometry(collapsed->height + 250);
    ASSERT_TRUE(expanded && expanded->height == collapsed->height + 250)
        << (expanded ? std::to_string(expanded->height) : "no geometry");
    EXPECT_TRUE(processEventsUntil([&] { return storedHeight(home) == 578; }, 10)) << storedHeight(home);
    // The title stays where it was: the window grew downward.
    clickFromBottom(*id, *expanded, 325, 260);
    const auto again = settledGeometry(collapsed->height);
    ASSERT_TRUE(again && again->height == collapsed->height);
    EXPECT_TRUE(processEventsUntil([&] { return storedHeight(home) == 328; }, 10));

    // The full-screen button: the middle record button, 100 points below the content's top. It
    // opens the screen chooser, whose one screen button starts the recording.
    clickFromBottom(*id, *again, 325, 307 - 100);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return runXdotool(
                "search --onlyvisible --name '^Screen Selection$' mousemove --window %1 109 110 click 1");
        },
        20))
        << logText(log);
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kRecorderServiceName); }, 60)) << logText(log);
    EXPECT_FALSE(visibleRecordWindow().has_value()) << "out of sight while recording";
    processEventsFor(1.5);
    runXdotool("key Return"); // skips the countdown
    processEventsFor(2.0);
    EXPECT_FALSE(visibleRecordWindow().has_value()) << "out of sight while recording";
    for (int press = 0; press < 4; ++press) {
        ASSERT_TRUE(runXdotool("key ctrl+alt+c"));
        if (processEventsUntil([&] { return !bus->hasOwner(kRecorderServiceName); }, 15)) break;
    }
    const fs::path package = library / "Recording 1.vistrelRecord";
    EXPECT_TRUE(processEventsUntil([&] { return fs::exists(package); }, 60)) << logText(log);
    // The recording opens in a composition window, and the record window stays away meanwhile.
    EXPECT_TRUE(
        processEventsUntil([&] { return runXdotool("search --onlyvisible --name '^Untitled\\*?$'"); }, 60))
        << logText(log);
    processEventsFor(1.0);
    EXPECT_FALSE(visibleRecordWindow().has_value()) << "out of sight while the composition is open";
}

} // namespace
