// The recordings list in the real program: a library of two packages opens the record window
// expanded with two tiles; a package moved in gets a tile and one moved out loses it; a double
// click makes a composition; Rename and Delete from a tile's menu rename on disk and move to the
// trash.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "recordui/RecordWindowLayout.h"
#include "support/ProgramProbes.h"
#include "support/Xdotool.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::test::captureWindow;
using vtl::test::commandOutput;
using vtl::test::fileText;
using vtl::test::runXdotool;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace rwl = record_window_layout;

bool windowNamedIsVisible(const std::string& name) {
    return runXdotool("search --onlyvisible --name '^" + name + "$'");
}

void writePackage(const fs::path& path) {
    SyntheticRecordingSettings settings;
    settings.screen.width = 320;
    settings.screen.height = 180;
    settings.screen.movingRectSize = 24;
    settings.framesPerSecond = 5;
    settings.seconds = 2;
    settings.encodeThreads = 1;
    fs::create_directories(path);
    ASSERT_TRUE(writeSyntheticRecording(path.string(), settings).ok()) << path;
}

class RecordingsLibraryRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-library-road-" + std::to_string(::getpid()));
        fs::remove_all(home);
        library = home / "Videos" / "Vistrel";
        fs::create_directories(library);
        fs::create_directories(home / "outside");
    }

    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(15000)) app.kill();
        }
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
            << fileText(log);
        ASSERT_TRUE(processEventsUntil([] { return windowNamedIsVisible("Vistrel 3"); }, 30))
            << fileText(log);
        window = static_cast<xcb_window_t>(
            std::stoul("0" + commandOutput("xdotool search --onlyvisible --name '^Vistrel 3$' | head -1")));
    }

    int windowHeight() const {
        const std::string out = commandOutput("xdotool getwindowgeometry --shell " + std::to_string(window));
        const std::size_t at = out.find("HEIGHT=");
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 7);
    }

    // The middle of the list's tile at that index (rows of three at the window's width), in window
    // coordinates; the menu bar's height is measured as the window's extra height over the layout.
    QPoint tileCentre(int index) const {
        const RecordWindowFrames frames = rwl::framesForBounds(Size{rwl::contentWidth, 600}, false);
        const double listTop = 286 + frames.recordingsList.minY();
        const int column = index % 3;
        const int row = index / 3;
        const int x = 10 + column * (203 + 10) + 101;
        const int y = static_cast<int>(listTop) + 1 + 10 + row * (105 + 10) + 52;
        return QPoint(x, y + menuBarHeight);
    }

    // The tile's face differs from the empty list there.
    bool tileShownAt(int index) {
        const QImage shown = captureWindow(window);
        if (shown.isNull()) return false;
        const QPoint centre = tileCentre(index);
        // The name line under the strip is drawn dark on the light tile.
        int dark = 0;
        for (int y = centre.y() + 10; y < centre.y() + 50 && y < shown.height(); ++y)
            for (int x = centre.x() - 60; x < centre.x() + 60; ++x)
                if (qGray(shown.pixel(x, y)) < 110) ++dark;
        return dark > 30;
    }

    void clickTile(int index, const std::string& what) {
        const QPoint at = tileCentre(index);
        ASSERT_TRUE(runXdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(at.x()) +
                               " " + std::to_string(at.y())));
        processEventsFor(0.2);
        ASSERT_TRUE(runXdotool(what));
    }

    BusConnection* bus = nullptr;
    fs::path home, library, log;
    QProcess app;
    xcb_window_t window = 0;
    int menuBarHeight = 0;
};

TEST_F(RecordingsLibraryRoadTest, TilesFollowTheFolderAndTheirActionsReachTheDisk) {
    writePackage(library / "Alpha.vistrelRecord");
    writePackage(library / "Beta.vistrelRecord");
    writePackage(home / "outside" / "Gamma.vistrelRecord");
    launch();
    processEventsFor(1.5);

    // Opened expanded: the list has room for its tiles.
    const RecordWindowFrames frames = rwl::framesForBounds(Size{rwl::contentWidth, 600}, false);
    const int height = windowHeight();
    EXPECT_GE(height, frames.expandedHeight - rwl::titleBarHeight) << fileText(log);
    menuBarHeight = std::max(0, height - static_cast<int>(frames.expandedHeight - rwl::titleBarHeight));
    ASSERT_TRUE(processEventsUntil([&] { return tileShownAt(0) && tileShownAt(1); }, 20)) << fileText(log);
    EXPECT_FALSE(tileShownAt(2));

    fs::rename(home / "outside" / "Gamma.vistrelRecord", library / "Gamma.vistrelRecord");
    EXPECT_TRUE(processEventsUntil([&] { return tileShownAt(2); }, 20)) << "a package moved in";
    fs::rename(library / "Gamma.vistrelRecord", home / "outside" / "Gamma.vistrelRecord");
    EXPECT_TRUE(processEventsUntil([&] { return !tileShownAt(2); }, 20)) << "a package moved out";

    // Rename from the menu: the last item.
    clickTile(1, "click 3");
    processEventsFor(0.5);
    ASSERT_TRUE(runXdotool("key Up Return"));
    processEventsFor(0.8);
    ASSERT_TRUE(runXdotool("key ctrl+a type --delay 20 Renamed"));
    ASSERT_TRUE(runXdotool("key Return"));
    EXPECT_TRUE(processEventsUntil([&] { return fs::exists(library / "Renamed.vistrelRecord"); }, 10))
        << fileText(log);
    EXPECT_FALSE(fs::exists(library / "Beta.vistrelRecord"));

    // Delete from the menu: the item before Rename, then the question's Delete button.
    processEventsFor(1.0);
    clickTile(0, "click 3");
    processEventsFor(0.5);
    ASSERT_TRUE(runXdotool("key Up Up Return"));
    processEventsFor(0.8);
    const fs::path trashed = home / ".local/share/Trash/files/Alpha.vistrelRecord";
    // The default button keeps the recording; the other one moves it to the trash.
    for (const char* keys : {"Tab space", "shift+Tab space"}) {
        if (fs::exists(trashed)) break;
        if (!fs::exists(library / "Alpha.vistrelRecord")) break;
        runXdotool(std::string("key ") + keys);
        processEventsFor(1.0);
        if (fs::exists(trashed)) break;
        // Kept: ask again.
        clickTile(0, "click 3");
        processEventsFor(0.5);
        runXdotool("key Up Up Return");
        processEventsFor(0.8);
    }
    EXPECT_TRUE(processEventsUntil([&] { return fs::exists(trashed); }, 10)) << fileText(log);
    EXPECT_FALSE(fs::exists(library / "Alpha.vistrelRecord"));
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/info/Alpha.vistrelRecord.trashinfo"));

    // A double click on what is left makes a composition (the record window then steps aside).
    processEventsFor(1.0);
    clickTile(0, "click --repeat 2 --delay 80 1");
    EXPECT_TRUE(processEventsUntil([] { return runXdotool("search --onlyvisible --name 'Untitled'"); }, 30))
        << fileText(log);
}

} // namespace
} // namespace vtl
