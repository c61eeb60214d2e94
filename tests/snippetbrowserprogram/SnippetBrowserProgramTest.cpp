// `vistrel PACKAGE` end to end with the snippet browser: a custom snippet that the document tool
// made beforehand of a recording (so it carries a copy of the package) is found by typing its name
// after Ctrl+Alt+N; a click on its tile opens the insert popover, Return lays it over the
// composition at the playhead, and Ctrl+S saves the composition with the copy in its package.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/ProgramProbes.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
};

// The visible windows and where they are.
std::vector<WindowPlace> visibleWindows() {
    std::vector<WindowPlace> places;
    std::istringstream ids(test::commandOutput("xdotool search --onlyvisible --name '.*'"));
    std::string id;
    static const std::regex shell(R"(X=(-?\d+)\s+Y=(-?\d+)\s+WIDTH=(\d+)\s+HEIGHT=(\d+))");
    while (ids >> id) {
        std::string geometry = test::commandOutput("xdotool getwindowgeometry --shell " + id);
        std::replace(geometry.begin(), geometry.end(), '\n', ' ');
        std::smatch match;
        if (std::regex_search(geometry, match, shell))
            places.push_back(
                {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4])});
    }
    return places;
}

// The snippet browser's popover: a window of its size.
std::optional<WindowPlace> browserPopover() {
    for (const WindowPlace& place : visibleWindows())
        if (place.width == 820 && place.height == 560) return place;
    return std::nullopt;
}

class SnippetBrowserProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-snippet-browser-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }

    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->terminate();
            if (!program->waitForFinished(20000)) program->kill();
        }
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        std::error_code error;
        fs::remove_all(home, error);
    }

    std::string environment() const {
        return "HOME='" + home.string() + "' XDG_CONFIG_HOME='" + (home / ".config").string() +
               "' XDG_DATA_HOME='" + (home / ".local/share").string() + "' ";
    }

    void launch(const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setStandardErrorFile(QString::fromStdString(log().string()));
        program->setStandardOutputFile(QProcess::nullDevice());
        program->start(VISTREL_APP_PATH, arguments);
        ASSERT_TRUE(program->waitForStarted(10000));
    }

    fs::path log() const { return home / "program.log"; }
    bool activate(const std::string& name) {
        const std::regex title("^" + name + "\\*?\n?$");
        return processEventsUntil(
            [&] {
                test::runQuietly("xdotool search --onlyvisible --name '^" + name +
                                 "\\*?$' windowactivate --sync");
                processEventsFor(0.3);
                return std::regex_match(test::commandOutput("xdotool getactivewindow getwindowname"), title);
            },
            60);
    }
    void keys(const std::string& sequence) {
        ASSERT_TRUE(test::runQuietly("xdotool key --delay 80 " + sequence));
        processEventsFor(0.3);
    }

    BusConnection* bus = nullptr;
    fs::path home;
    std::unique_ptr<QProcess> program;
};

TEST_F(SnippetBrowserProgramTest, ACustomSnippetIsFoundInsertedAndSavedWithItsCopy) {
    const fs::path recording = home / "screen.vistrelRecord";
    const fs::path composition = home / "Demo.vistrelcomposition";
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                                 "' --seconds 3 --fps 10 --size 320x240"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() +
                                 "' --save '" + composition.string() + "'"));
    const std::string made = test::commandOutput(environment() + VISTREL_DOCUMENT_TOOL + " '" +
                                                 recording.string() + "' --generate-snippet 'Screen Demo'");
    ASSERT_EQ(made.rfind("snippet ", 0), 0u) << made;
    const std::string summaryBefore =
        test::commandOutput(std::string(VISTREL_DOCUMENT_TOOL) + " '" + composition.string() + "' --summary");
    ASSERT_NE(summaryBefore.find("objects 1\n"), std::string::npos) << summaryBefore;

    ASSERT_NO_FATAL_FAILURE(launch({QString::fromStdString(composition.string())}));
    ASSERT_TRUE(
        processEventsUntil([&] { return test::fileText(log()).find("Opened ") != std::string::npos; }, 60))
        << test::fileText(log());
    ASSERT_TRUE(activate("Demo")) << test::fileText(log());
    processEventsFor(0.5);

    // The browser opens with the keys in its search field.
    std::optional<WindowPlace> popover;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            if (!browserPopover()) test::runQuietly("xdotool key ctrl+alt+n");
            processEventsFor(0.5);
            return (popover = browserPopover()).has_value();
        },
        60))
        << "Ctrl+Alt+N opens no browser\n"
        << test::fileText(log());
    ASSERT_TRUE(test::runQuietly("xdotool type --delay 60 'screen demo'"));
    processEventsFor(1.0);

    // The only tile left is the first of the grid; a click on it opens the insert popover.
    const std::size_t windowsBefore = visibleWindows().size();
    ASSERT_TRUE(test::runQuietly("xdotool mousemove " + std::to_string(popover->x + 140) + " " +
                                 std::to_string(popover->y + 160) + " click 1"));
    ASSERT_TRUE(processEventsUntil([&] { return visibleWindows().size() > windowsBefore; }, 30))
        << "no insert popover";
    processEventsFor(0.5);
    keys("Return");
    ASSERT_TRUE(processEventsUntil([&] { return !browserPopover(); }, 30))
        << "the browser stays after inserting";

    const auto savedBefore = fs::last_write_time(composition / "composition");
    ASSERT_TRUE(activate("Demo"));
    keys("ctrl+s");
    ASSERT_TRUE(processEventsUntil(
        [&] { return fs::last_write_time(composition / "composition") != savedBefore; }, 60))
        << test::fileText(log());
    processEventsFor(0.5);
    const std::string summary =
        test::commandOutput(std::string(VISTREL_DOCUMENT_TOOL) + " '" + composition.string() + "' --summary");
    EXPECT_NE(summary.find("objects 2\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("media 2\n"), std::string::npos) << "the snippet's copy is in the package\n"
                                                            << summary;
    EXPECT_EQ(summary.find("(missing)"), std::string::npos) << summary;
    std::size_t packaged = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(composition / "media"))
        ++packaged;
    EXPECT_EQ(packaged, 2u);
}

} // namespace
