// `vistrel-live-surface` under its own X server: the test device's moving bars, decoded by the
// recorder's live picture into a shared surface, fill a 225 x 400 frame centred in the 400 x 400
// view (the device's 9:16 picture fitted), with the window's slate on both sides.
#include "capture/PrivateXServer.h"
#include "support/PollUntil.h"
#include "support/ProgramProbes.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr QRgb slate = qRgb(40, 60, 80);
// Each look runs xdotool or takes a picture of the window: now and then is enough.
constexpr std::chrono::milliseconds lookInterval{50};

bool isPureBar(QRgb p) {
    for (int c : {qRed(p), qGreen(p), qBlue(p)})
        if (c > 40 && c < 215) return false;
    return true;
}

TEST(LiveSurfaceProgram, ShowsTheMovingTestPictureFittedAndCentred) {
    std::string error;
    if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
    if (!vtl::test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
    const fs::path log =
        fs::temp_directory_path() / ("vistrel-live-surface-" + std::to_string(::getpid()) + ".log");
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    tool.setProcessEnvironment(env);
    tool.setStandardErrorFile(QString::fromStdString(log.string()));
    tool.start(VISTREL_LIVE_SURFACE_TOOL, {});
    ASSERT_TRUE(tool.waitForStarted(10000));
    struct Stop {
        QProcess& p;
        ~Stop() {
            p.terminate();
            if (!p.waitForFinished(10000)) p.kill();
        }
    } stop{tool};

    std::string id;
    ASSERT_TRUE(vtl::test::pollUntil(
        [&] {
            id = vtl::test::commandOutput("xdotool search --onlyvisible --name '^Live Surface$'");
            return !id.empty();
        },
        60, lookInterval))
        << vtl::test::fileText(log);
    const auto window = xcb_window_t(std::stoul(id.substr(0, id.find('\n'))));

    // 87.5 on each side: the slate up to x 87 and from x 313, the picture between, top to bottom.
    // Until the first picture is in, the view fills the window with its placeholder.
    const auto fittedAndCentred = [](const QImage& image, std::string* fault) {
        if (image.width() != 400 || image.height() != 400) {
            if (fault) *fault = "the window is not 400 x 400";
            return false;
        }
        for (int y : {1, 100, 200, 300, 398})
            for (int x = 0; x < 400; ++x) {
                const bool picture = x >= 88 && x < 313;
                if ((image.pixel(x, y) == slate) == picture) {
                    if (fault) *fault = "at " + std::to_string(x) + ", " + std::to_string(y);
                    return false;
                }
            }
        return true;
    };
    // The bars themselves: pure colours but where two meet.
    const auto pureColumns = [](const QImage& image) {
        int pure = 0;
        for (int x = 88; x < 313 && image.width() == 400; ++x)
            pure += isPureBar(image.pixel(x, 200)) ? 1 : 0;
        return pure;
    };
    QImage shown;
    vtl::test::pollUntil(
        [&] {
            shown = vtl::test::captureWindow(window);
            return fittedAndCentred(shown, nullptr) && pureColumns(shown) >= 225 * 8 / 10;
        },
        30, lookInterval);
    std::string fault;
    ASSERT_TRUE(fittedAndCentred(shown, &fault)) << fault << "\n" << vtl::test::fileText(log);
    EXPECT_GE(pureColumns(shown), 225 * 8 / 10);

    // And they move.
    const QImage first = shown.copy(88, 200, 225, 1);
    EXPECT_TRUE(vtl::test::pollUntil(
        [&] {
            const QImage now = vtl::test::captureWindow(window);
            return !now.isNull() && now.copy(88, 200, 225, 1) != first;
        },
        30, lookInterval));
    std::error_code ignored;
    fs::remove(log, ignored);
}

} // namespace
