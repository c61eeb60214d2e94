#pragma once
// The scaffolding of an end-to-end test of the real program (VISTREL_APP_PATH): a fixture that
// gives each test the test process's own session bus and X server, a fresh home folder, the
// program started in it and ended again, and the waits and xdotool gestures such tests drive it
// with. What a test does beyond that (its environment, window sizes, servers) stays in the test.
// Header-only.

#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/DesktopRelease.h"
#include "support/ProgramProbes.h"
#include "support/RecordingProbes.h"
#include "support/Xdotool.h"

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace vtl::test {

// Whether a window whose whole title matches `title` (a regular expression) is shown.
inline bool windowShown(const std::string& title) {
    return runXdotool("search --onlyvisible --name '^" + title + "$'");
}

// The xdotool ids of the shown windows whose whole title matches `title` (a regular expression).
inline std::vector<std::string> shownWindowIds(const std::string& title) {
    std::istringstream ids(commandOutput("xdotool search --onlyvisible --name '^" + title + "$'"));
    std::vector<std::string> found;
    for (std::string id; std::getline(ids, id);)
        if (!id.empty()) found.push_back(id);
    return found;
}

// The xdotool id of the first shown window whose whole title matches `title`; empty when none is.
inline std::string shownWindowId(const std::string& title) {
    const std::string ids = commandOutput("xdotool search --onlyvisible --name '^" + title + "$'");
    return ids.substr(0, ids.find('\n'));
}

// xdotool's words for moving the pointer to a point of the window, in the window's coordinates.
inline std::string pointerTo(const std::string& window, QPoint at) {
    return "mousemove --window " + window + " " + std::to_string(at.x()) + " " + std::to_string(at.y());
}

// The pointer to a point of the window, a moment's rest, then `press` (a click by default).
inline bool clickInWindow(const std::string& window, QPoint at, const std::string& press = "click 1") {
    return runXdotool(pointerTo(window, at) + " sleep 0.2 " + press + " sleep 0.3");
}

// The first button pressed at one point of the window, moved there in four steps and released,
// with the keys `holding` names (e.g. "shift") held throughout.
inline bool dragInWindow(const std::string& window, QPoint from, QPoint to, const std::string& holding = {}) {
    std::string command = pointerTo(window, from) + " sleep 0.2" +
                          (holding.empty() ? "" : " keydown " + holding) + " mousedown 1 sleep 0.2";
    for (int step = 1; step <= 4; ++step)
        command += " " + pointerTo(window, from + (to - from) * step / 4) + " sleep 0.1";
    return runXdotool(command + " mouseup 1" + (holding.empty() ? "" : " keyup " + holding) + " sleep 0.3");
}

// What the window showed last while a test waited for its canvas to show a picture.
struct ShownPicture {
    QImage shown;
    std::optional<QRect> canvas;
    PictureDifference difference;
    bool matches = false;
};

// Waits up to 60 s (the first frame may still be on its way on a busy machine) for a canvas of the
// pictures' shape, surrounded by the pane, to show one of `candidates` at the canvas's size. What is
// kept for a failure is measured against the first.
inline ShownPicture waitForCanvasShowingOneOf(xcb_window_t window, const std::vector<QImage>& candidates) {
    ShownPicture seen;
    if (candidates.empty()) return seen;
    const double aspect = double(candidates.front().width()) / candidates.front().height();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        seen.shown = captureWindow(window);
        seen.canvas = seen.shown.isNull() ? std::nullopt : findCanvas(seen.shown, aspect, 32, true);
        if (seen.canvas) {
            const QImage shownCanvas = seen.shown.copy(*seen.canvas);
            for (auto candidate = candidates.rbegin(); candidate != candidates.rend(); ++candidate) {
                seen.difference = differenceAtCheckingSize(
                    shownCanvas,
                    candidate->scaled(seen.canvas->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                if ((seen.matches = picturesMatch(seen.difference))) return seen;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return seen;
        vtl::testing::processEventsFor(0.25);
    }
}

inline ShownPicture waitForCanvasShowing(xcb_window_t window, const QImage& expected) {
    return waitForCanvasShowingOneOf(window, {expected});
}

class ProgramSession : public ::testing::Test {
protected:
    // xdotool, and the other commands the test needs, must be on the path, or the test is skipped.
    explicit ProgramSession(std::initializer_list<std::string> neededCommands = {})
        : neededCommands_(neededCommands) {
        neededCommands_.insert(neededCommands_.begin(), "xdotool");
    }

    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        for (const std::string& command : neededCommands_)
            if (!runQuietly("command -v " + command)) GTEST_SKIP() << command << " is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = std::filesystem::temp_directory_path() /
               ("vistrel-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        library = home / "Videos" / "Vistrel";
    }

    void TearDown() override {
        expectDesktopReleasedAtEnd();
        endPrograms();
        removeHome();
    }

    // Every test of the real window ends with the desktop let go of (desktopReleased()), checked
    // here while its programs still run. Not after a failure or skip, whose end state proves
    // nothing, nor when no program of the test runs any more.
    void expectDesktopReleasedAtEnd() {
        if (transientWindowKept_ || HasFailure() || IsSkipped()) return;
        if (std::none_of(processes.begin(), processes.end(),
                         [](const auto& process) { return process->state() != QProcess::NotRunning; }))
            return;
        EXPECT_TRUE(desktopReleased()) << "at the end of the test";
    }

    // For a test whose end state legitimately keeps a transient window of the program shown;
    // `why` says which, for whoever reads the test.
    void keepsTransientWindowAtEnd(const char* why) { transientWindowKept_ = why; }

    // Ends every program the test started and waits until both bus names are free and their
    // owners gone: names go before their processes end, and what a process still writes would
    // race the removal of the home folder.
    void endPrograms() {
        std::vector<pid_t> owners;
        const auto noteOwner = [&](std::string_view name) {
            if (!bus || !bus->hasOwner(name)) return;
            if (auto pid = bus->unixProcessIdOf(bus->nameOwner(name)); pid && *pid > 1)
                owners.push_back(static_cast<pid_t>(*pid));
        };
        noteOwner(mainApplicationServiceName);
        noteOwner(recorderServiceName);
        for (auto& process : processes)
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(20000)) process->kill();
            }
        if (!bus) return;
        // An application the recorder relaunched is nobody's child here: ended through its pid.
        if (bus->hasOwner(mainApplicationServiceName)) {
            if (auto pid = bus->unixProcessIdOf(bus->nameOwner(mainApplicationServiceName)); pid && *pid > 1)
                ::kill(static_cast<pid_t>(*pid), SIGTERM);
            vtl::testing::processEventsUntil([&] { return !bus->hasOwner(mainApplicationServiceName); }, 20);
        }
        vtl::testing::processEventsUntil([&] { return !bus->hasOwner(recorderServiceName); }, 30);
        vtl::testing::processEventsUntil(
            [&] {
                return std::all_of(owners.begin(), owners.end(),
                                   [](pid_t pid) { return processHasEnded(pid); });
            },
            20);
    }

    std::error_code removeHome() {
        std::error_code error;
        std::filesystem::remove_all(home, error);
        return error;
    }

    // What the test adds to the program's environment (servers' addresses and the like).
    virtual void prepareEnvironment(QProcessEnvironment&) {}

    // Starts the program with `arguments` in the test's home, on the test's X server (not the
    // offscreen platform), its standard error written to `logFile` (by default home/vistrel.log),
    // which `log` then names; `program()` is the process.
    void launch(const QStringList& arguments = {}, const std::filesystem::path& logFile = {}) {
        log = logFile.empty() ? home / "vistrel.log" : logFile;
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.setProcessEnvironment(programEnvironment());
        process.setStandardErrorFile(QString::fromStdString(log.string()));
        process.setStandardOutputFile(QProcess::nullDevice());
        if (!workingFolder.empty())
            process.setWorkingDirectory(QString::fromStdString(workingFolder.string()));
        process.start(VISTREL_APP_PATH, arguments);
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }

    void launch(const std::filesystem::path& document, const std::filesystem::path& logFile = {}) {
        launch(QStringList{QString::fromStdString(document.string())}, logFile);
    }

    // The environment launch() starts the program in: the test's home and its XDG folders, its X
    // server (not the offscreen platform), and what the test adds.
    QProcessEnvironment programEnvironment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        prepareEnvironment(env);
        return env;
    }

    // The program started last.
    QProcess& program() { return *processes.back(); }

    // Whether the program has taken its name on the bus within the time.
    bool programOnBus(double seconds = 60) {
        return vtl::testing::processEventsUntil([&] { return bus->hasOwner(mainApplicationServiceName); },
                                                seconds);
    }

    // Starts the program without a document and waits for its record window.
    void launchWithRecordWindow() {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(programOnBus()) << fileText(log);
        ASSERT_TRUE(waitForWindow("Vistrel 3", 30)) << fileText(log);
    }

    bool logSays(const std::string& text, double seconds = 60) { return logSays(log, text, seconds); }
    bool logSays(const std::filesystem::path& logFile, const std::string& text, double seconds) {
        return vtl::testing::processEventsUntil(
            [&] { return fileText(logFile).find(text) != std::string::npos; }, seconds);
    }

    // A countdown, where one shows, is skipped with Return (a slow machine may be past it already);
    // the recording is under way once its first frames are written. A stop before that would
    // cancel it.
    ::testing::AssertionResult skipCountdownUntilFrames() {
        const std::filesystem::path current = library / ".currentRecordings";
        if (!vtl::testing::processEventsUntil(
                [&] { return windowShown("Countdown") || recordingHasFrames(current); }, 60))
            return ::testing::AssertionFailure() << "no countdown and no frames\n" << fileText(log);
        if (windowShown("Countdown")) pressKeys("Return");
        if (!vtl::testing::processEventsUntil([&] { return recordingHasFrames(current); }, 60))
            return ::testing::AssertionFailure() << "the recording did not start\n" << fileText(log);
        return ::testing::AssertionSuccess();
    }

    bool waitForWindow(const std::string& title, double seconds) {
        return vtl::testing::processEventsUntil([&] { return windowShown(title); }, seconds);
    }

    // The id of the shown window titled `title` once there is one; empty when none showed within
    // `seconds`. On a busy machine one search can come up empty while windows come and go.
    std::string waitForWindowId(const std::string& title, double seconds) {
        std::string id;
        vtl::testing::processEventsUntil(
            [&] {
                id = shownWindowId(title);
                return !id.empty();
            },
            seconds);
        return id;
    }

    // Activation can fail while a window is still being mapped on a busy machine: tried until the
    // window titled `title` is shown and activated.
    bool activateWhenShown(const std::string& title, double seconds = 60) {
        return vtl::testing::processEventsUntil(
            [&] { return runXdotool("search --onlyvisible --name '^" + title + "$' windowactivate --sync"); },
            seconds);
    }

    // Waits until the program's log says it opened `document` and its window titled `title` is
    // shown, which it then activates and `window` names.
    ::testing::AssertionResult windowOpened(const std::filesystem::path& document, const std::string& title) {
        if (!logSays("Opened " + document.string()))
            return ::testing::AssertionFailure() << "the program did not open " << document << "\n"
                                                 << fileText(log);
        if (!activateWhenShown(title))
            return ::testing::AssertionFailure() << "no window titled " << title << "\n" << fileText(log);
        window = shownWindowId(title);
        if (window.empty())
            return ::testing::AssertionFailure() << "the window titled " << title << " went away";
        return ::testing::AssertionSuccess();
    }

    xcb_window_t windowXid() const { return xcb_window_t(std::stoul(window)); }

    // Waits until a window titled each of `titles` (edited or not) is shown and the window manager
    // has given one of them the keys. A window still being mapped takes the focus from one brought
    // to the front before it, so a program opening several documents is waited for this way before
    // any of them is sent keys.
    bool windowsSettled(std::initializer_list<std::string> titles, double seconds = 60) {
        std::string either;
        for (const std::string& title : titles)
            either += (either.empty() ? "" : "|") + title;
        const std::regex active("^(" + either + ")\\*?\n?$");
        return vtl::testing::processEventsUntil(
            [&] {
                return std::all_of(titles.begin(), titles.end(),
                                   [](const std::string& title) { return windowShown(title + "\\*?"); }) &&
                       std::regex_match(commandOutput("xdotool getactivewindow getwindowname"), active);
            },
            seconds);
    }

    // Brings the window titled `title` (edited or not) to the front, and waits until it has the keys.
    bool bringToFront(const std::string& title) {
        const std::regex active("^" + title + "\\*?\n?$");
        return vtl::testing::processEventsUntil(
            [&] {
                runXdotool("search --onlyvisible --name '^" + title + "\\*?$' windowactivate --sync");
                vtl::testing::processEventsFor(0.3);
                return std::regex_match(commandOutput("xdotool getactivewindow getwindowname"), active);
            },
            60);
    }

    // The keys pressed one after the other, then a moment for the program to take them.
    void pressKeys(const std::string& sequence) {
        ASSERT_TRUE(vtl::test::pressKeys(sequence));
        vtl::testing::processEventsFor(0.6);
    }

    // Ctrl+S, then waits until the package's composition file has changed and the save has ended.
    bool saveWithCtrlS(const std::filesystem::path& package, double seconds = 30) {
        const std::string before = fileText(package / "composition");
        // The save has ended once the log says so: the window holds input until then, and a close
        // before it asks whether to close when saved.
        const std::string saved = "Saved " + package.string() + ".";
        const auto savesSaid = [&] {
            const std::string said = fileText(log);
            std::size_t count = 0;
            for (std::size_t at = said.find(saved); at != std::string::npos; at = said.find(saved, at + 1))
                ++count;
            return count;
        };
        const std::size_t savesBefore = savesSaid();
        if (!vtl::test::pressKeys("ctrl+s")) return false;
        return vtl::testing::processEventsUntil(
            [&] { return savesSaid() > savesBefore && fileText(package / "composition") != before; },
            seconds);
    }

    // The canvas of `canvasWidth` by `canvasHeight` points in the window, once it shows at one
    // place in two captures running (a window still being laid out moves it).
    std::optional<ShownCanvas> waitForCanvas(double canvasWidth, double canvasHeight) {
        std::optional<QRect> found, last;
        vtl::testing::processEventsUntil(
            [&] {
                const QImage shown = captureWindow(windowXid());
                last = std::exchange(
                    found, shown.isNull() ? std::nullopt : findCanvas(shown, canvasWidth / canvasHeight, 64));
                return found.has_value() && found == last;
            },
            20);
        if (!found) return std::nullopt;
        return ShownCanvas{*found, canvasWidth};
    }

    // The recorder grabs the stop key as it starts; on a loaded machine a press can still come in
    // the moment the key passes from the application to it. Pressed again until the recording
    // ends; whether it did.
    bool stopRecordingWithTheKey(double holdSeconds = keyHoldSeconds) {
        for (int press = 0; press < 4; ++press) {
            if (!vtl::test::pressKeys("ctrl+alt+c", holdSeconds)) {
                ADD_FAILURE() << "xdotool did not press the stop key";
                return false;
            }
            if (vtl::testing::processEventsUntil([&] { return !bus->hasOwner(recorderServiceName); }, 15))
                return true;
        }
        return false;
    }

    // No popup, menu or readout of the programs the test started is left shown, none of them holds
    // the pointer or the keys, and a click on another client's window reaches it. For the end of
    // a test of the real window: EXPECT_TRUE(desktopReleased()).
    ::testing::AssertionResult desktopReleased(double seconds = 30) {
        return vtl::test::desktopReleased(programPids(), seconds);
    }

    // The processes of the programs the test started that still run.
    std::vector<pid_t> programPids() const {
        std::vector<pid_t> pids;
        for (const auto& process : processes)
            if (process->state() != QProcess::NotRunning) pids.push_back(pid_t(process->processId()));
        return pids;
    }

    // The menus and interactive popovers the test's programs show now, with their places on the
    // screen.
    std::vector<ShownTransientWindow> shownPopups() {
        std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr),
                                                                       &xcb_disconnect);
        if (xcb_connection_has_error(c.get())) return {};
        return shownPopupsOf(c.get(), programPids());
    }

    // Waits for a menu or popover of the test's programs other than `besides` (a popup that
    // replaces another, like a popover opened from a menu item); the one that shows.
    std::optional<ShownTransientWindow> waitForPopup(xcb_window_t besides = 0, double seconds = 30) {
        std::optional<ShownTransientWindow> found;
        vtl::testing::processEventsUntil(
            [&] {
                for (const ShownTransientWindow& popup : shownPopups())
                    if (popup.id != besides) found = popup;
                return found.has_value();
            },
            seconds);
        return found;
    }

    std::filesystem::path defaultsFile() const {
        return home / ".config" / UserDefaults::domainFolderName / UserDefaults::standardFileName;
    }

    BusConnection* bus = nullptr;
    // The test's own home folder, made empty for each test; the recordings library in it.
    std::filesystem::path home, library;
    // The standard error of the program started last.
    std::filesystem::path log;
    // Where launch() starts the program, when not in the test's own folder (file panels open there).
    std::filesystem::path workingFolder;
    // The xdotool id of the window windowOpened() found.
    std::string window;
    std::vector<std::unique_ptr<QProcess>> processes;

private:
    std::vector<std::string> neededCommands_;
    const char* transientWindowKept_ = nullptr;
};

} // namespace vtl::test
