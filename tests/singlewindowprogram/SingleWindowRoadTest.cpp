// The single-window chooser in the real program: with an xlogo window open, the single-window hot
// key opens the chooser, a double-click on the window's preview starts a recording that follows
// that window, and its title is remembered.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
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

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::test::runXdotool;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

std::string textOfFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool windowNamedIsVisible(const std::string& name) {
    return runXdotool("search --onlyvisible --name '^" + name + "$'");
}

class SingleWindowRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
        if (std::system("command -v xlogo >/dev/null 2>&1") != 0) GTEST_SKIP() << "xlogo is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-window-road-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        library = home / "Videos" / "Vistrel";
    }

    void TearDown() override {
        for (QProcess* process : {&app, &xlogo}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(15000)) process->kill();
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
            << textOfFile(log);
        ASSERT_TRUE(processEventsUntil([] { return windowNamedIsVisible("Vistrel 3"); }, 30))
            << textOfFile(log);
    }

    BusConnection* bus = nullptr;
    fs::path home, library, log;
    QProcess app, xlogo;
};

TEST_F(SingleWindowRoadTest, TheHotKeyAndADoubleClickRecordTheChosenWindow) {
    xlogo.start("xlogo", {"-geometry", "400x300+1200+600"});
    ASSERT_TRUE(xlogo.waitForStarted(10000));
    ASSERT_TRUE(processEventsUntil([] { return windowNamedIsVisible("xlogo"); }, 20));
    launch();
    processEventsFor(1.0);

    ASSERT_TRUE(runXdotool("key ctrl+alt+s"));
    ASSERT_TRUE(processEventsUntil([] { return windowNamedIsVisible("Window Selection"); }, 20))
        << textOfFile(log);
    // Let a preview arrive, then double-click the first cell: xlogo is the only window listed.
    processEventsFor(1.0);
    ASSERT_TRUE(runXdotool("search --onlyvisible --name '^Window Selection$' mousemove --window %1 80 120"));
    processEventsFor(0.3);
    ASSERT_TRUE(runXdotool("click --repeat 2 --delay 80 1"));

    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kRecorderServiceName); }, 60))
        << textOfFile(log);
    EXPECT_FALSE(windowNamedIsVisible("Window Selection"));
    std::optional<std::string> title;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            UserDefaults defaults(home / ".config" / UserDefaults::domainFolderName /
                                  UserDefaults::standardFileName);
            return (title = defaults.stringForKey("lastRecordedWindowTitle")).has_value();
        },
        10));
    EXPECT_EQ(*title, "xlogo");

    processEventsFor(1.5);
    runXdotool("key Return"); // skips the countdown
    processEventsFor(2.0);
    for (int press = 0; press < 4; ++press) {
        ASSERT_TRUE(runXdotool("key ctrl+alt+c"));
        if (processEventsUntil([&] { return !bus->hasOwner(kRecorderServiceName); }, 15)) break;
    }
    const fs::path meta = library / "Recording 1.vistrelRecord" / std::string(kMetaFileName);
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(meta); }, 60)) << textOfFile(log);
    const std::string bytes = textOfFile(meta);
    Result<RecordingHeader> header =
        parseHeader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(header) << header.error();
    // The recording is the window's size, not the screen's.
    EXPECT_EQ(header->displaySizeHorizontal, 400u);
    EXPECT_EQ(header->displaySizeVertical, 300u);
}

} // namespace
} // namespace vtl
