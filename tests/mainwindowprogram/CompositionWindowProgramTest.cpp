// `vistrel PACKAGE` end to end: the composition window opens, space plays and space again stops,
// and a second `vistrel OTHER` hands OTHER to the first process, which opens it.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string textOf(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CompositionWindowProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!run("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-window-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }

    void TearDown() override {
        for (auto& process : processes)
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) process->kill();
            }
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        std::error_code error;
        fs::remove_all(home, error);
    }

    QProcess& launch(const fs::path& log, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QString::fromStdString(log.string()));
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(VISTREL_APP_PATH, arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        return process;
    }

    bool logSays(const fs::path& log, const std::string& text, double seconds) {
        return processEventsUntil([&] { return textOf(log).find(text) != std::string::npos; }, seconds);
    }

    BusConnection* bus = nullptr;
    fs::path home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(CompositionWindowProgramTest, OpensPlaysWithSpaceAndTakesASecondLaunchsFile) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path other = home / "other.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(run(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                    "' --seconds 3 --fps 30 --size 320x240"));
    ASSERT_TRUE(run(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + other.string() +
                    "' --seconds 2 --fps 30 --size 320x240"));
    ASSERT_TRUE(run(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() + "' --save '" +
                    composition.string() + "'"));

    const fs::path log = home / "first.log";
    launch(log, {QString::fromStdString(composition.string())});
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kMainApplicationServiceName); }, 60))
        << textOf(log);
    ASSERT_TRUE(logSays(log, "Opened " + composition.string(), 60)) << textOf(log);
    ASSERT_TRUE(run("xdotool search --sync --onlyvisible --name '^movie$' windowactivate --sync"));
    processEventsFor(0.5);

    ASSERT_TRUE(run("xdotool key space"));
    EXPECT_TRUE(logSays(log, "Playing from 0.00 s.", 20)) << textOf(log);
    processEventsFor(0.5);
    ASSERT_TRUE(run("xdotool key space"));
    EXPECT_TRUE(logSays(log, "Stopped playing at", 20)) << textOf(log);

    const fs::path secondLog = home / "second.log";
    QProcess& second = launch(secondLog, {QString::fromStdString(other.string())});
    ASSERT_TRUE(second.waitForFinished(30000)) << textOf(secondLog);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << textOf(secondLog);
    EXPECT_TRUE(logSays(log, "Opened " + other.string(), 60)) << textOf(log);
    // A recording opens as an untitled composition, in the first process's window list.
    EXPECT_TRUE(run("timeout 30 xdotool search --sync --onlyvisible --name '^Untitled$'"));
}

} // namespace
