#pragma once
// What the clip-editing tests of the real program share: a composition of a recording (0–4 s) and
// a text (6–10 s) on one row made with the tools, the program started on it under the test's X
// server and session bus with its window at a known size, the clips' top bars found in a picture
// of that window, and saving with Ctrl+S read back through the document tool.

#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/ProgramProbes.h"
#include "support/Xdotool.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace vtl::test {

// A new composition shows 60 px a second.
inline constexpr double kProgramScale = 60;

struct ListedObject {
    int track = 0;
    double start = 0;
    double end = 0;
};

// The objects of the document tool's summary, in its order.
inline std::vector<ListedObject> listedObjectsOf(const std::string& summary) {
    std::vector<ListedObject> objects;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.rfind(" track ");
        ListedObject object;
        if (line.rfind("  ", 0) != 0 || at == std::string::npos ||
            std::sscanf(line.c_str() + at, " track %d from %lf to %lf", &object.track, &object.start,
                        &object.end) != 3)
            continue;
        objects.push_back(object);
    }
    return objects;
}

inline bool isProgramColour(const QImage& image, int x, int y, QRgb colour) {
    return (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
}

// The playhead handle: the pure red triangle on the ruler.
inline std::optional<int> handleBottomIn(const QImage& shown) {
    int bottom = -1;
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (isProgramColour(shown, x, y, qRgb(255, 0, 0))) {
                bottom = std::max(bottom, y);
                ++count;
            }
    if (count < 40) return std::nullopt;
    return bottom;
}

// The clips' top bars below the ruler: grey bands 16 px high, at least 20 px wide, top down.
inline std::vector<QRect> clipBarsIn(const QImage& shown) {
    std::vector<QRect> bars;
    const std::optional<int> below = handleBottomIn(shown);
    if (!below) return bars;
    const QRgb grey = qRgb(128, 128, 128);
    const auto startsBar = [&](int x, int y) {
        return isProgramColour(shown, x, y, grey) && !isProgramColour(shown, x, y - 1, grey);
    };
    for (int y = *below + 1; y + 16 <= shown.height(); ++y)
        for (int x = 0; x < shown.width();) {
            if (!startsBar(x, y)) {
                ++x;
                continue;
            }
            // The playhead line may cross a bar: a gap of two pixels does not end it.
            int width = 0;
            while (x + width + 2 < shown.width() &&
                   (startsBar(x + width, y) || startsBar(x + width + 1, y) || startsBar(x + width + 2, y)))
                ++width;
            bool band = width >= 20;
            for (int dy = 1; dy < 16 && band; ++dy)
                band = isProgramColour(shown, x, y + dy, grey);
            if (band) bars.push_back(QRect(x, y, width, 16));
            x += std::max(width, 1);
        }
    std::sort(bars.begin(), bars.end(), [](const QRect& a, const QRect& b) { return a.y() < b.y(); });
    return bars;
}

class ClipEditingProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = std::filesystem::temp_directory_path() / ("vistrel-clipediting-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
    }

    void TearDown() override {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000)) process->kill();
        }
        if (bus)
            vtl::testing::processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }

    // The package "edit": a recording from 0 to 4 s and a text from 6 s on, both on the first row.
    void makeTwoClipPackage() {
        const std::filesystem::path recording = home / "clip.vistrelRecord";
        const std::filesystem::path plain = home / "plain.vistrelcomposition";
        package = home / "edit.vistrelcomposition";
        ASSERT_TRUE(runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                               "' --seconds 4 --fps 30 --size 1280x720"));
        ASSERT_TRUE(runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() + "' --save '" +
                               plain.string() + "'"));
        ASSERT_TRUE(runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + plain.string() +
                               "' --add-snippet text_0 --time 6 --save '" + package.string() + "'"));
    }

    void launch() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setStandardErrorFile(QString::fromStdString(log().string()));
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(VISTREL_APP_PATH, {QString::fromStdString(package.string())});
        ASSERT_TRUE(process->waitForStarted(10000));
    }

    // Waits for the window "edit", sizes it 1400 × 1000 and waits until its two clips stay put.
    void openWindowWithTwoClips() {
        using vtl::testing::processEventsFor;
        using vtl::testing::processEventsUntil;
        ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kMainApplicationServiceName); }, 60))
            << fileText(log());
        ASSERT_TRUE(processEventsUntil(
            [&] { return fileText(log()).find("Opened " + package.string()) != std::string::npos; }, 60))
            << fileText(log());
        ASSERT_TRUE(processEventsUntil(
            [&] { return runXdotool("search --onlyvisible --name '^edit$' windowactivate --sync"); }, 60));
        windowId = commandOutput("xdotool search --onlyvisible --name '^edit$'");
        windowId = windowId.substr(0, windowId.find('\n'));
        ASSERT_FALSE(windowId.empty());
        window = xcb_window_t(std::stoul(windowId));
        ASSERT_TRUE(runXdotool("windowsize --sync " + windowId + " 1400 1000"));
        QImage shown;
        // Once the window has its new size and the clips stay put, the layout has settled.
        processEventsUntil(
            [&] {
                const std::vector<QRect> previous = bars;
                shown = captureWindow(window);
                bars = shown.size() == QSize(1400, 1000) ? clipBarsIn(shown) : std::vector<QRect>{};
                if (bars.size() != 2 || bars != previous) {
                    processEventsFor(0.3);
                    return false;
                }
                return true;
            },
            30);
        ASSERT_EQ(bars.size(), 2u) << "the window is kept in " << kept(shown, "bars");
        std::sort(bars.begin(), bars.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    }

    std::filesystem::path log() const { return home / "vistrel.log"; }

    std::vector<ListedObject> summary() {
        return listedObjectsOf(
            commandOutput(std::string(VISTREL_DOCUMENT_TOOL) + " '" + package.string() + "' --summary"));
    }

    // Ctrl+S, then the objects as the package now lists them.
    std::optional<std::vector<ListedObject>> save() {
        const std::string before = fileText(package / "composition");
        if (!runXdotool("key ctrl+s")) return std::nullopt;
        if (!vtl::testing::processEventsUntil([&] { return fileText(package / "composition") != before; },
                                              30))
            return std::nullopt;
        return summary();
    }

    std::string kept(const QImage& shown, const std::string& name) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() /
            ("vistrel-clipediting-" + name + "-" + std::to_string(::getpid()) + ".png");
        shown.save(QString::fromStdString(path.string()));
        return path.string();
    }

    BusConnection* bus = nullptr;
    std::filesystem::path home;
    std::filesystem::path package;
    std::unique_ptr<QProcess> process;
    std::string windowId;
    xcb_window_t window = 0;
    // The clips' top bars in the window, left to right.
    std::vector<QRect> bars;
};

} // namespace vtl::test
