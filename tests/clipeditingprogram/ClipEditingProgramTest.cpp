// Clip editing in `vistrel PACKAGE` end to end: the second of two clips dragged 1 s to the right
// on the timeline is saved there with Ctrl+S; Ctrl+Z and Ctrl+S bring its old start back.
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
#include <optional>
#include <sstream>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::runXdotool;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

// A new composition shows 60 px a second.
constexpr double kScale = 60;

struct Listed {
    int track = 0;
    double start = 0;
    double end = 0;
};

// The objects of the document tool's summary, in its order.
std::vector<Listed> objectsOf(const std::string& summary) {
    std::vector<Listed> objects;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.rfind(" track ");
        Listed object;
        if (line.rfind("  ", 0) != 0 || at == std::string::npos ||
            std::sscanf(line.c_str() + at, " track %d from %lf to %lf", &object.track, &object.start,
                        &object.end) != 3)
            continue;
        objects.push_back(object);
    }
    return objects;
}

bool isColour(const QImage& image, int x, int y, QRgb colour) {
    return (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
}

// The playhead handle: the pure red triangle on the ruler.
std::optional<int> handleBottomIn(const QImage& shown) {
    int bottom = -1;
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (isColour(shown, x, y, qRgb(255, 0, 0))) {
                bottom = std::max(bottom, y);
                ++count;
            }
    if (count < 40) return std::nullopt;
    return bottom;
}

// The clips' top bars below the ruler: grey bands 16 px high, at least 20 px wide, top down.
std::vector<QRect> clipBarsIn(const QImage& shown) {
    std::vector<QRect> bars;
    const std::optional<int> below = handleBottomIn(shown);
    if (!below) return bars;
    const QRgb grey = qRgb(128, 128, 128);
    const auto startsBar = [&](int x, int y) {
        return isColour(shown, x, y, grey) && !isColour(shown, x, y - 1, grey);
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
                band = isColour(shown, x, y + dy, grey);
            if (band) bars.push_back(QRect(x, y, width, 16));
            x += std::max(width, 1);
        }
    std::sort(bars.begin(), bars.end(), [](const QRect& a, const QRect& b) { return a.y() < b.y(); });
    return bars;
}

class ClipEditingProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-clipediting-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }

    void TearDown() override {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000)) process->kill();
        }
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        std::error_code error;
        fs::remove_all(home, error);
    }

    void launch(const fs::path& package) {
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

    fs::path log() const { return home / "vistrel.log"; }

    std::vector<Listed> summary(const fs::path& package) {
        return objectsOf(test::commandOutput(std::string(VISTREL_DOCUMENT_TOOL) + " '" + package.string() +
                                             "' --summary"));
    }

    // Ctrl+S, then the objects as the package now lists them.
    std::optional<std::vector<Listed>> save(const fs::path& package) {
        const std::string before = test::fileText(package / "composition");
        if (!runXdotool("key ctrl+s")) return std::nullopt;
        if (!processEventsUntil([&] { return test::fileText(package / "composition") != before; }, 30))
            return std::nullopt;
        return summary(package);
    }

    std::string kept(const QImage& shown, const std::string& name) {
        const fs::path path = fs::temp_directory_path() /
                              ("vistrel-clipediting-" + name + "-" + std::to_string(::getpid()) + ".png");
        shown.save(QString::fromStdString(path.string()));
        return path.string();
    }

    BusConnection* bus = nullptr;
    fs::path home;
    std::unique_ptr<QProcess> process;
};

TEST_F(ClipEditingProgramTest, ADraggedClipIsSavedWhereDroppedAndUndoBringsItBack) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path plain = home / "plain.vistrelcomposition";
    const fs::path package = home / "edit.vistrelcomposition";
    // A recording from 0 to 4 s and a text from 6 s on, both on the first row.
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                                 "' --seconds 4 --fps 30 --size 1280x720"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() +
                                 "' --save '" + plain.string() + "'"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + plain.string() +
                                 "' --add-snippet text_0 --time 6 --save '" + package.string() + "'"));
    const std::vector<Listed> before = summary(package);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before[0].track, before[1].track);
    const std::size_t second = before[0].start > before[1].start ? 0 : 1;

    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kMainApplicationServiceName); }, 60))
        << test::fileText(log());
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::fileText(log()).find("Opened " + package.string()) != std::string::npos; }, 60))
        << test::fileText(log());
    ASSERT_TRUE(processEventsUntil(
        [&] { return runXdotool("search --onlyvisible --name '^edit$' windowactivate --sync"); }, 60));
    std::string id = test::commandOutput("xdotool search --onlyvisible --name '^edit$'");
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty());
    const auto window = xcb_window_t(std::stoul(id));
    const std::string on = " --window " + id + " ";
    ASSERT_TRUE(runXdotool("windowsize --sync " + id + " 1400 1000"));

    QImage shown;
    std::vector<QRect> bars;
    // Once the window has its new size and the clips stay put, the layout has settled.
    processEventsUntil(
        [&] {
            const std::vector<QRect> previous = bars;
            shown = test::captureWindow(window);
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
    EXPECT_EQ(bars[0].y(), bars[1].y());

    // The later clip's body, pressed in its middle and dragged 1 s right with Shift (no snapping).
    const QPoint from(bars[1].center().x(), bars[1].bottom() + 1 + 28);
    const int distance = int(kScale);
    ASSERT_TRUE(runXdotool("mousemove" + on + std::to_string(from.x()) + " " + std::to_string(from.y())));
    processEventsFor(0.2);
    ASSERT_TRUE(runXdotool("keydown shift mousedown 1"));
    for (int step = 1; step <= 4; ++step) {
        processEventsFor(0.1);
        ASSERT_TRUE(runXdotool("mousemove" + on + std::to_string(from.x() + distance * step / 4) + " " +
                               std::to_string(from.y())));
    }
    processEventsFor(0.1);
    ASSERT_TRUE(runXdotool("mouseup 1 keyup shift"));
    processEventsFor(0.3);

    std::optional<std::vector<Listed>> saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log());
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_NEAR((*saved)[second].start, before[second].start + 1, 1.5 / kScale)
        << "bars at " << bars[0].x() << "," << bars[0].y() << " and " << bars[1].x() << "," << bars[1].y()
        << ", pressed at " << from.x() << "," << from.y() << "; the window is kept in "
        << kept(test::captureWindow(window), "dragged");
    EXPECT_EQ((*saved)[second].track, before[second].track);
    EXPECT_NEAR((*saved)[1 - second].start, before[1 - second].start, 1e-6);

    ASSERT_TRUE(runXdotool("key ctrl+z"));
    processEventsFor(0.3);
    saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log());
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_NEAR((*saved)[second].start, before[second].start, 1e-6);
}

} // namespace
