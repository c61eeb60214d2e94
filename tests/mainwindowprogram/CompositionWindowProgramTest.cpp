// `vistrel PACKAGE` end to end: the composition window opens showing the picture `vistrel-render`
// makes of its first frame, space plays and space again stops, and a second `vistrel OTHER` hands
// OTHER to the first process, which opens it.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/ProgramProbes.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

struct PictureDifference {
    double mean = 0;
    // The worst mean over 16 x 16 tiles: a missing or misplaced block shows here when the whole
    // picture's mean hides it.
    double worstTile = 0;
};

// Mean absolute differences of red, green and blue of two pictures of one size.
PictureDifference differenceOf(const QImage& a, const QImage& b) {
    PictureDifference difference;
    double sum = 0;
    for (int ty = 0; ty < a.height(); ty += 16)
        for (int tx = 0; tx < a.width(); tx += 16) {
            double tileSum = 0;
            int tilePixels = 0;
            for (int y = ty; y < std::min(a.height(), ty + 16); ++y)
                for (int x = tx; x < std::min(a.width(), tx + 16); ++x, ++tilePixels) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    tileSum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                               std::abs(qBlue(p) - qBlue(q));
                }
            sum += tileSum;
            difference.worstTile = std::max(difference.worstTile, tileSum / (3.0 * tilePixels));
        }
    difference.mean = sum / (3.0 * a.width() * a.height());
    return difference;
}

// Compared at most 240 pixels wide: the pane and this test scale fine detail differently, which
// shifts a texture's stripes at the shown size but leaves the picture's content alone.
PictureDifference differenceAtCheckingSize(const QImage& a, const QImage& b) {
    const int width = std::min(a.width(), 240);
    const QSize size(width, std::max(1, int(std::lround(double(width) * a.height() / a.width()))));
    return differenceOf(a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                        b.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

std::ostream& operator<<(std::ostream& out, const PictureDifference& difference) {
    return out << "mean " << difference.mean << ", worst tile " << difference.worstTile;
}

class CompositionWindowProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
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

    QImage render(const fs::path& input, double seconds, const std::string& name) {
        const fs::path out = home / name;
        EXPECT_TRUE(test::runQuietly(std::string(VISTREL_RENDER_TOOL) + " '" + input.string() + "' --time " +
                                     std::to_string(seconds) + " --out '" + out.string() + "'"));
        return QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_RGB32);
    }

    // The canvas in the window titled "movie" shows the composition's first frame as
    // `vistrel-render` makes it, at the size the canvas is shown.
    void expectCanvasShows(const fs::path& composition) {
        const QImage expected = render(composition, 0, "first.png");
        const QImage later = render(composition, 2, "later.png");
        ASSERT_FALSE(expected.isNull());
        ASSERT_EQ(later.size(), expected.size());
        // A blank canvas or another frame differs by far more in its worst tile.
        const auto close = [](const PictureDifference& d) { return d.mean <= 4 && d.worstTile <= 12; };
        QImage flat(expected.size(), QImage::Format_RGB32);
        flat.fill(expected.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixel(0, 0));
        ASSERT_FALSE(close(differenceAtCheckingSize(expected, flat)))
            << "the first frame is too plain to check";
        ASSERT_FALSE(close(differenceAtCheckingSize(expected, later)))
            << "the first frame is too like a later one";

        const std::string id = test::commandOutput("xdotool search --onlyvisible --name '^movie$'");
        ASSERT_FALSE(id.empty());
        const auto window = xcb_window_t(std::stoul(id));
        const double aspect = double(expected.width()) / expected.height();
        QImage shown;
        std::optional<QRect> canvas;
        PictureDifference difference;
        // The first frame may still be on its way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            shown = test::captureWindow(window);
            canvas = shown.isNull() ? std::nullopt : test::findCanvas(shown, aspect, 32, true);
            if (canvas) {
                difference = differenceAtCheckingSize(
                    shown.copy(*canvas),
                    expected.scaled(canvas->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                if (close(difference)) break;
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            processEventsFor(0.25);
        }
        const fs::path kept =
            fs::temp_directory_path() / ("vistrel-window-shown-" + std::to_string(::getpid()) + ".png");
        ASSERT_FALSE(shown.isNull()) << "the window cannot be read";
        if (canvas && close(difference)) return;
        shown.save(QString::fromStdString(kept.string()));
        ASSERT_TRUE(canvas) << "no canvas in the window; it is kept in " << kept;
        ADD_FAILURE() << "the canvas at " << canvas->x() << ", " << canvas->y() << " (" << canvas->width()
                      << " x " << canvas->height() << ") is not the rendered picture: " << difference
                      << "; the window is kept in " << kept;
    }

    bool logSays(const fs::path& log, const std::string& text, double seconds) {
        return processEventsUntil([&] { return test::fileText(log).find(text) != std::string::npos; },
                                  seconds);
    }

    BusConnection* bus = nullptr;
    fs::path home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(CompositionWindowProgramTest, OpensShowingTheRenderedPicturePlaysWithSpaceAndTakesASecondLaunchsFile) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path other = home / "other.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    // Larger than the pane, so the canvas is shown shrunk; its first frame has coloured blocks on a
    // gradient that move by the next second.
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                                 "' --seconds 3 --fps 30 --size 1280x720"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + other.string() +
                                 "' --seconds 2 --fps 30 --size 320x240"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() +
                                 "' --save '" + composition.string() + "'"));

    const fs::path log = home / "first.log";
    launch(log, {QString::fromStdString(composition.string())});
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kMainApplicationServiceName); }, 60))
        << test::fileText(log);
    ASSERT_TRUE(logSays(log, "Opened " + composition.string(), 60)) << test::fileText(log);
    // Activation can fail while the window is still being mapped on a busy machine: tried again.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return test::runQuietly("xdotool search --onlyvisible --name '^movie$' windowactivate --sync");
        },
        60));
    processEventsFor(0.5);
    ASSERT_NO_FATAL_FAILURE(expectCanvasShows(composition));

    ASSERT_TRUE(test::runQuietly("xdotool key space"));
    EXPECT_TRUE(logSays(log, "Playing from 0.00 s.", 20)) << test::fileText(log);
    processEventsFor(0.5);
    ASSERT_TRUE(test::runQuietly("xdotool key space"));
    EXPECT_TRUE(logSays(log, "Stopped playing at", 20)) << test::fileText(log);

    const fs::path secondLog = home / "second.log";
    QProcess& second = launch(secondLog, {QString::fromStdString(other.string())});
    ASSERT_TRUE(second.waitForFinished(30000)) << test::fileText(secondLog);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << test::fileText(secondLog);
    EXPECT_TRUE(logSays(log, "Opened " + other.string(), 60)) << test::fileText(log);
    // A recording opens as an untitled composition, in the first process's window list.
    EXPECT_TRUE(test::runQuietly("timeout 30 xdotool search --sync --onlyvisible --name '^Untitled\\*?$'"));
}

} // namespace
