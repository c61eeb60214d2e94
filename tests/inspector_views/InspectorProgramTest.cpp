// `vistrel PACKAGE` end to end through the inspector: with nothing selected the document groups
// show; choosing another background kind there, saving, undoing and saving again writes the new
// kind and then the old one into the package.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/Xdotool.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

bool runQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string outputOfCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class InspectorProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-inspector-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }

    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) process.kill();
        }
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        std::error_code error;
        fs::remove_all(home, error);
    }

    void launch(const fs::path& log, const fs::path& composition) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QString::fromStdString(log.string()));
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(VISTREL_APP_PATH, {QString::fromStdString(composition.string())});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // The background kind the package on disk holds, as its archive dump shows it.
    std::string savedBackgroundKind(const fs::path& composition) {
        const std::string dump = outputOfCommand(std::string(VISTREL_ARCHIVE_DUMP_TOOL) + " '" +
                                                 (composition / "composition").string() + "'");
        const std::string key = "key_backgroundKind: ";
        const std::size_t at = dump.find(key);
        return at == std::string::npos ? std::string() : dump.substr(at + key.size(), 1);
    }

    bool savedKindBecomes(const fs::path& composition, const std::string& kind, double seconds = 15) {
        return processEventsUntil([&] { return savedBackgroundKind(composition) == kind; }, seconds);
    }

    BusConnection* bus = nullptr;
    fs::path home;
    QProcess process;
};

TEST_F(InspectorProgramTest, ABackgroundKindChosenInTheInspectorIsSavedAndUndone) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                           "' --seconds 1 --fps 10 --size 320x240"));
    ASSERT_TRUE(runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() + "' --save '" +
                           composition.string() + "'"));
    ASSERT_EQ(savedBackgroundKind(composition), "0");

    const fs::path log = home / "vistrel.log";
    launch(log, composition);
    ASSERT_TRUE(processEventsUntil([&] { return fileText(log).find("Opened ") != std::string::npos; }, 60))
        << fileText(log);
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::runXdotool("search --onlyvisible --name '^movie$' windowactivate --sync"); }, 60));
    processEventsFor(1);
    const std::string id = outputOfCommand("xdotool search --onlyvisible --name '^movie$' | head -1");
    ASSERT_FALSE(id.empty());
    const std::string geometry = outputOfCommand("xdotool getwindowgeometry --shell " + id);
    const std::size_t widthAt = geometry.find("WIDTH=");
    ASSERT_NE(widthAt, std::string::npos) << geometry;
    const int width = std::stoi(geometry.substr(widthAt + 6));
    const std::string window = std::to_string(std::stoul(id));

    // The background group opens first in the inspector column at the window's right; its kind
    // pop-up is the third row, whose height on screen depends on the window manager's frame, so a
    // few heights are tried (the rows around it take a click without effect). The second item is
    // the radial gradient (stored as 1).
    bool chosen = false;
    for (int y : {96, 102, 108, 114, 102}) {
        const std::string kindPopUp = std::to_string(width - 231) + " " + std::to_string(y);
        ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + kindPopUp + " click 1"));
        processEventsFor(0.7);
        ASSERT_TRUE(test::runXdotool("key Down"));
        processEventsFor(0.3);
        ASSERT_TRUE(test::runXdotool("key Return"));
        processEventsFor(0.5);
        ASSERT_TRUE(test::runXdotool("key ctrl+s"));
        chosen = savedKindBecomes(composition, "1", 4);
        if (chosen) break;
        ASSERT_TRUE(test::runXdotool("key Escape"));
    }
    if (!chosen) {
        // What the screen showed, for the failure message.
        const fs::path shot =
            fs::temp_directory_path() / ("vistrel-inspector-shown-" + std::to_string(::getpid()) + ".png");
        runQuietly("ffmpeg -loglevel error -f x11grab -i \"$DISPLAY\" -frames:v 1 -y '" + shot.string() +
                   "'");
        ADD_FAILURE() << "the screen is kept in " << shot;
    }
    ASSERT_TRUE(chosen) << "the package still holds kind " << savedBackgroundKind(composition) << "\n"
                        << fileText(log);

    ASSERT_TRUE(test::runXdotool("key ctrl+z"));
    processEventsFor(0.5);
    ASSERT_TRUE(test::runXdotool("key ctrl+s"));
    EXPECT_TRUE(savedKindBecomes(composition, "0"))
        << "after undo the package holds kind " << savedBackgroundKind(composition);
}

} // namespace
} // namespace vtl
