// The recording road end to end: the full-screen hot key, the countdown, a click, the stop key,
// the package in the library opened as a composition; then a stealth recording that quits the
// application and has the recorder relaunch it to open the recording.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "recorder/format/MouseFileKeys.h"
#include "support/RecordingProbes.h"
#include "support/Xdotool.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <csignal>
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

using vtl::test::runXdotool;

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gone, or a zombie nobody has collected yet: either way it writes nothing more.
bool processHasEnded(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

class VistrelRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-road-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        library = home / "Videos" / "Vistrel";
    }

    void TearDown() override {
        // Names go before their processes end: wait for the processes too, or what they still
        // write races the removal of the home folder.
        std::vector<pid_t> ended;
        auto ownerPid = [&](std::string_view name) {
            if (!bus || !bus->hasOwner(name)) return;
            if (auto pid = bus->unixProcessIdOf(bus->nameOwner(name)); pid && *pid > 1)
                ended.push_back(static_cast<pid_t>(*pid));
        };
        ownerPid(kMainApplicationServiceName);
        ownerPid(kRecorderServiceName);
        for (auto& process : processes)
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) process->kill();
            }
        // A relaunched application is nobody's child here: ended through the pid the bus names.
        if (bus && bus->hasOwner(kMainApplicationServiceName)) {
            if (auto pid = bus->unixProcessIdOf(bus->nameOwner(kMainApplicationServiceName)); pid && *pid > 1)
                ::kill(static_cast<pid_t>(*pid), SIGTERM);
            processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        }
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kRecorderServiceName); }, 30);
        processEventsUntil(
            [&] {
                return std::all_of(ended.begin(), ended.end(),
                                   [](pid_t pid) { return processHasEnded(pid); });
            },
            20);
        std::error_code error;
        fs::remove_all(home, error);
        EXPECT_FALSE(error) << home << ": " << error.message();
    }

    QProcess& launch(const fs::path& log) {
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
        process.start(VISTREL_APP_PATH, {});
        EXPECT_TRUE(process.waitForStarted(10000));
        EXPECT_TRUE(processEventsUntil([&] { return bus->hasOwner(kMainApplicationServiceName); }, 60))
            << fileText(log);
        // The hot keys are grabbed before the name is taken; give the server a moment all the same.
        processEventsFor(0.5);
        return process;
    }

    // The hot key, the countdown skipped with Return, a click, the stop key.
    void recordWithAClick(bool expectQuit, QProcess& process) {
        ASSERT_TRUE(runXdotool("key ctrl+alt+f"));
        ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kRecorderServiceName); }, 60));
        processEventsFor(1.5);
        runXdotool("key Return");
        // A stop before the start is a cancel: on a loaded machine the start can come late. A
        // stealth recording quits the application only once the recorder has the start.
        if (expectQuit) {
            ASSERT_TRUE(processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, 30))
                << "a stealth recording quits the application";
        } else {
            ASSERT_TRUE(processEventsUntil(
                [&] { return test::recordingHasFrames(library / ".currentRecordings"); }, 60))
                << "the recording did not start";
        }
        processEventsFor(1.0);
        ASSERT_TRUE(runXdotool("mousemove 400 300"));
        ASSERT_TRUE(runXdotool("mousemove_relative 5 5 click 1"));
        processEventsFor(1.0);
        // The recorder grabs the stop key as it starts; on a loaded machine a press can still come
        // in the moment the key passes from the application to it. Pressed again until it ends.
        for (int press = 0; press < 4; ++press) {
            ASSERT_TRUE(runXdotool("key ctrl+alt+c"));
            if (processEventsUntil([&] { return !bus->hasOwner(kRecorderServiceName); }, 15)) return;
        }
    }

    BusConnection* bus = nullptr;
    fs::path home, library;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(VistrelRoadTest, HotKeyRecordingOpensAsACompositionThenAStealthRecordingRelaunches) {
    const fs::path firstLog = home / "first.log";
    QProcess& first = launch(firstLog);
    recordWithAClick(false, first);
    const fs::path package = library / "Recording 1.vistrelRecord";
    const std::string opened = "Opened " + package.string() + " as a new composition";
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return fileText(firstLog).find(opened) != std::string::npos &&
                   !bus->hasOwner(kRecorderServiceName);
        },
        90))
        << fileText(firstLog);
    EXPECT_TRUE(fs::is_empty(library / ".currentRecordings"));
    Result<PropertyList> mouse = PropertyList::fromFile(package / "mouse");
    ASSERT_TRUE(mouse) << mouse.error();
    const PlistArray* events = mouse->arrayForKey(mouse_keys::kMouseEvents);
    ASSERT_NE(events, nullptr);
    bool clicked = false;
    for (const PropertyList& event : *events)
        clicked = clicked || event.integerForKey(mouse_keys::kEventType) == 1;
    EXPECT_TRUE(clicked) << "the click is in the mouse file";

    // Quit while idle, then record in stealth.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    {
        UserDefaults defaults(home / ".config" / UserDefaults::domainFolderName /
                              UserDefaults::standardFileName);
        ASSERT_TRUE(defaults.set("recordStealth", true));
        ASSERT_TRUE(defaults.set("enableRecordDelay", false));
        ASSERT_TRUE(defaults.synchronize());
    }
    const fs::path secondLog = home / "second.log";
    QProcess& second = launch(secondLog);
    recordWithAClick(true, second);
    const fs::path stealthPackage = library / "Recording 2.vistrelRecord";
    const std::string reopened = "Opened " + stealthPackage.string() + " as a new composition";
    ASSERT_TRUE(
        processEventsUntil([&] { return fileText(secondLog).find(reopened) != std::string::npos; }, 90))
        << fileText(secondLog);
    EXPECT_TRUE(bus->hasOwner(kMainApplicationServiceName)) << "the relaunched application runs";
    EXPECT_FALSE(fs::exists(library / "StealthRecordingInfo"));
}

} // namespace
