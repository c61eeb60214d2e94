// `vistrel PACKAGE` end to end: Ctrl+Alt+K resizes the canvas about its centre (a side under 100
// keeps the sheet), Ctrl+S saves it, one Ctrl+Z takes back canvas and objects together, and the
// dividers stop at the panes' limits when dragged past them.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/ProgramProbes.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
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

// A divider's grey, with the window active or not.
bool isDividerGrey(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return r == g && g == b && (r == 172 || r == 202);
}

// The split views as drawn: the inspector divider's column and the rows it spans, and the
// preview/timeline divider's row.
struct Dividers {
    int inspectorX = -1;
    int top = -1, bottom = -1; // the split area's first and last row
    int timelineY = -1;
};

std::optional<Dividers> findDividers(const QImage& shown) {
    Dividers found;
    // The inspector divider: the longest vertical run of divider grey.
    int longest = 0;
    for (int x = 0; x < shown.width(); ++x) {
        int run = 0;
        for (int y = 0; y < shown.height(); ++y) {
            run = isDividerGrey(shown.pixel(x, y)) ? run + 1 : 0;
            if (run > longest) {
                longest = run;
                found.inspectorX = x;
                found.bottom = y;
                found.top = y - run + 1;
            }
        }
    }
    if (longest < 400) return std::nullopt;
    // The timeline divider: a row of divider grey across the left column.
    for (int y = found.top; y <= found.bottom && found.timelineY < 0; ++y) {
        int run = 0;
        for (int x = 0; x < found.inspectorX; ++x)
            run = isDividerGrey(shown.pixel(x, y)) ? run + 1 : 0;
        if (run >= found.inspectorX - 2) found.timelineY = y;
    }
    if (found.timelineY < 0) return std::nullopt;
    return found;
}

class MainWindowPanesProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-panes-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }

    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->terminate();
            if (!program->waitForFinished(10000)) program->kill();
        }
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        std::error_code error;
        fs::remove_all(home, error);
    }

    void launch(const fs::path& composition) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setStandardErrorFile(QString::fromStdString(log.string()));
        program->setStandardOutputFile(QProcess::nullDevice());
        program->start(VISTREL_APP_PATH, {QString::fromStdString(composition.string())});
        ASSERT_TRUE(program->waitForStarted(10000));
    }

    bool logSays(const std::string& text, double seconds) {
        return processEventsUntil([&] { return test::fileText(log).find(text) != std::string::npos; },
                                  seconds);
    }

    QImage render(const fs::path& composition, const std::string& name) {
        const fs::path out = home / name;
        EXPECT_TRUE(test::runQuietly(std::string(VISTREL_RENDER_TOOL) + " '" + composition.string() +
                                     "' --time 1 --out '" + out.string() + "'"));
        return QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_RGB32);
    }

    std::string summary(const fs::path& composition) {
        return test::commandOutput(std::string(VISTREL_DOCUMENT_TOOL) + " '" + composition.string() +
                                   "' --summary");
    }

    // Whether the sheet is on screen after a moment.
    bool sheetShown() {
        processEventsFor(0.5);
        return test::runQuietly("xdotool search --onlyvisible --name '^Resize Canvas$'");
    }

    // Drags from one point of the window to another with the first button.
    void drag(const std::string& window, int fromX, int fromY, int toX, int toY) {
        const auto at = [&](int x, int y) {
            return "xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y);
        };
        ASSERT_TRUE(test::runQuietly(at(fromX, fromY)));
        processEventsFor(0.2);
        ASSERT_TRUE(test::runQuietly("xdotool mousedown 1"));
        for (int step = 1; step <= 4; ++step) {
            ASSERT_TRUE(
                test::runQuietly(at(fromX + (toX - fromX) * step / 4, fromY + (toY - fromY) * step / 4)));
            processEventsFor(0.1);
        }
        ASSERT_TRUE(test::runQuietly("xdotool mouseup 1"));
        processEventsFor(0.5);
    }

    BusConnection* bus = nullptr;
    fs::path home;
    fs::path log;
    std::unique_ptr<QProcess> program;
};

// Mean absolute difference of two pictures of one size, over red, green and blue.
double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

TEST_F(MainWindowPanesProgramTest, ResizesTheCanvasAboutItsCentreUndoesItInOneStepAndHoldsThePaneLimits) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                                 "' --seconds 3 --fps 30 --size 640x360"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() +
                                 "' --save '" + composition.string() + "'"));
    ASSERT_NE(summary(composition).find("canvas 640 x 360"), std::string::npos) << summary(composition);
    const QImage before = render(composition, "before.png");
    ASSERT_EQ(before.size(), QSize(640, 360));

    log = home / "program.log";
    ASSERT_NO_FATAL_FAILURE(launch(composition));
    ASSERT_TRUE(logSays("Opened " + composition.string(), 60)) << test::fileText(log);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return test::runQuietly("xdotool search --onlyvisible --name '^movie$' windowactivate --sync");
        },
        60));
    processEventsFor(0.5);

    // A width under 100 beeps and keeps the sheet.
    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+alt+k"));
    ASSERT_TRUE(test::runQuietly("timeout 20 xdotool search --sync --onlyvisible --name '^Resize Canvas$'"));
    processEventsFor(0.3);
    ASSERT_TRUE(test::runQuietly("xdotool type --delay 60 99"));
    ASSERT_TRUE(test::runQuietly("xdotool key Return"));
    EXPECT_TRUE(sheetShown());

    // 960 wide keeps the ratio: 960 × 540, about the centre.
    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+a"));
    ASSERT_TRUE(test::runQuietly("xdotool type --delay 60 960"));
    ASSERT_TRUE(test::runQuietly("xdotool key Return"));
    EXPECT_TRUE(processEventsUntil([&] { return !sheetShown(); }, 10));
    ASSERT_TRUE(test::runQuietly("xdotool search --onlyvisible --name '^movie' windowactivate --sync"));
    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+s"));
    EXPECT_TRUE(processEventsUntil(
        [&] { return summary(composition).find("canvas 960 x 540") != std::string::npos; }, 20))
        << summary(composition);
    const QImage resized = render(composition, "resized.png");
    ASSERT_EQ(resized.size(), QSize(960, 540));
    EXPECT_LT(meanDifference(resized.copy(160, 90, 640, 360), before), 6);

    // One undo takes back the canvas and the move of the objects.
    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+z"));
    processEventsFor(0.5);
    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+s"));
    EXPECT_TRUE(processEventsUntil(
        [&] { return summary(composition).find("canvas 640 x 360") != std::string::npos; }, 20))
        << summary(composition);
    const QImage undone = render(composition, "undone.png");
    ASSERT_EQ(undone.size(), QSize(640, 360));
    EXPECT_LT(meanDifference(undone, before), 2);

    // The dividers, dragged past their limits, stop there.
    const std::string id = test::commandOutput("xdotool search --onlyvisible --name '^movie$'");
    ASSERT_FALSE(id.empty());
    const std::string window = std::to_string(std::stoul(id));
    const auto dividers = [&] {
        std::optional<Dividers> found;
        processEventsUntil(
            [&] {
                return (found = findDividers(test::captureWindow(xcb_window_t(std::stoul(id))))).has_value();
            },
            10);
        return found;
    };
    std::optional<Dividers> shown = dividers();
    ASSERT_TRUE(shown) << "no dividers in the window";
    const int width = test::captureWindow(xcb_window_t(std::stoul(id))).width();
    const int x = shown->inspectorX / 2;
    ASSERT_NO_FATAL_FAILURE(drag(window, x, shown->timelineY, x, shown->top + 10));
    shown = dividers();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->timelineY - shown->top, 300);
    ASSERT_NO_FATAL_FAILURE(drag(window, x, shown->timelineY, x, shown->bottom));
    shown = dividers();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->bottom - shown->timelineY, 200);
    const int y = (shown->top + shown->bottom) / 2;
    ASSERT_NO_FATAL_FAILURE(drag(window, shown->inspectorX, y, 10, y));
    shown = dividers();
    ASSERT_TRUE(shown);
    EXPECT_EQ(width - 1 - shown->inspectorX, 550);
    ASSERT_NO_FATAL_FAILURE(drag(window, shown->inspectorX, y, width - 5, y));
    shown = dividers();
    ASSERT_TRUE(shown);
    EXPECT_EQ(width - 1 - shown->inspectorX, 250);
}

} // namespace
