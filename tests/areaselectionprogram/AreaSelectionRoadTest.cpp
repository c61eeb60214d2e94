// The area selection in the real program: the fixed-area hot key opens it over the screen, a drag
// of the lower-right handle resizes the area with the magnifier beside the pointer and the
// inspector out of the way, and Return records exactly that area.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "recorder/format/RecordingFormat.h"
#include "support/Xdotool.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::runXdotool;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool visibleWindowNamed(const std::string& name) {
    return runXdotool("search --onlyvisible --name '^" + name + "$'");
}

class AreaSelectionRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-area-road-" + std::to_string(::getpid()));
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
            << fileText(log);
        ASSERT_TRUE(processEventsUntil([] { return visibleWindowNamed("Vistrel 3"); }, 30)) << fileText(log);
    }

    std::optional<std::string> storedArea() const {
        UserDefaults defaults(home / ".config" / UserDefaults::domainFolderName /
                              UserDefaults::standardFileName);
        return defaults.stringForKey(stringFromRect(Rect(0, 0, 1920, 1080)) + ".selectedArea");
    }

    BusConnection* bus = nullptr;
    fs::path home, library, log;
    QProcess app;
};

TEST_F(AreaSelectionRoadTest, TheHotKeyADragAndReturnRecordTheChosenArea) {
    launch();
    processEventsFor(1.0);
    ASSERT_TRUE(runXdotool("key ctrl+alt+r"));
    ASSERT_TRUE(processEventsUntil([] { return visibleWindowNamed("Area Selection"); }, 20)) << fileText(log);
    ASSERT_TRUE(processEventsUntil([] { return visibleWindowNamed("Recording Area"); }, 10)) << fileText(log);
    processEventsFor(1.0);

    // The middle half of the 1920 x 1080 screen: its lower-right corner is at (1440, 810).
    ASSERT_TRUE(runXdotool("mousemove 1440 810"));
    processEventsFor(0.3);
    ASSERT_TRUE(runXdotool("mousedown 1"));
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(runXdotool("mousemove " + std::to_string(1440 - 20 * step) + " " +
                               std::to_string(810 - 10 * step)));
        processEventsFor(0.05);
    }
    EXPECT_TRUE(processEventsUntil([] { return visibleWindowNamed("Magnifier"); }, 5))
        << "the magnifier shows";
    EXPECT_FALSE(visibleWindowNamed("Recording Area")) << "the inspector hides while dragging";
    ASSERT_TRUE(runXdotool("mouseup 1"));
    EXPECT_TRUE(processEventsUntil([] { return visibleWindowNamed("Recording Area"); }, 5));
    EXPECT_FALSE(visibleWindowNamed("Magnifier"));
    processEventsFor(0.5);

    ASSERT_TRUE(runXdotool("key Return"));
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kRecorderServiceName); }, 60)) << fileText(log);
    EXPECT_FALSE(visibleWindowNamed("Area Selection"));
    // The defaults reach their file a moment after they change.
    std::optional<std::string> area;
    ASSERT_TRUE(processEventsUntil([&] { return (area = storedArea()).has_value(); }, 10));
    EXPECT_EQ(parseRect(*area), Rect(480, 370, 760, 440));

    processEventsFor(1.5);
    runXdotool("key Return"); // skips the countdown
    processEventsFor(2.0);
    for (int press = 0; press < 4; ++press) {
        ASSERT_TRUE(runXdotool("key ctrl+alt+c"));
        if (processEventsUntil([&] { return !bus->hasOwner(kRecorderServiceName); }, 15)) break;
    }
    const fs::path meta = library / "Recording 1.vistrelRecord" / std::string(kMetaFileName);
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(meta); }, 60)) << fileText(log);
    const std::string bytes = fileText(meta);
    Result<RecordingHeader> header =
        parseHeader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(header) << header.error();
    EXPECT_EQ(header->displaySizeHorizontal, 760u);
    EXPECT_EQ(header->displaySizeVertical, 440u);
}

} // namespace
