// `vistrel PACKAGE` with a comet object: the canvas shows the picture `vistrel-render` makes of the
// package at the playhead, so the composition engine draws the same in the window as offline.
#include "capture/PrivateXServer.h"
#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "ipc/PrivateSessionBus.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionQuartzObject.h"
#include "objects/RectangularObjectArchiving.h"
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
#include <filesystem>
#include <gtest/gtest.h>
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

class QuartzProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-quartz-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "comet");
        const fs::path builtin =
            fs::path(VISTREL_TEST_SOURCE_DIR) / ".." / ".." / "resources" / "QuartzObjects";
        for (const char* name : {"Comet1.qtz", "Particle1.png"})
            fs::copy_file(builtin / name, home / "comet" / name);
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

    // A 640 x 360 composition on a dark gradient with a red comet of 1000 particles over it.
    void makePackage(const fs::path& path) {
        package::registerDocumentClasses();
        registerVisualObjectClasses();
        SharedMediaManager media(home / "TemporaryResources");
        CompositionDocument document;
        document.setSharedMediaManager(&media);
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({640, 360});
        container.setBackgroundKind(BackgroundKind::LinearGradient);
        container.setBackgroundColor1(RGBAColor{0.05, 0.05, 0.15, 1});
        container.setBackgroundColor2(RGBAColor{0.1, 0.1, 0.3, 1});
        const ObjectList added =
            document.addQuartzCompositionsFromPaths({(home / "comet" / "Comet1.qtz").string()}, 0);
        ASSERT_EQ(added.size(), 1u);
        auto* comet = dynamic_cast<CompositionQuartzObject*>(added[0].get());
        ASSERT_NE(comet, nullptr);
        comet->renderer()->setValue("Particles", 1000.0);
        comet->renderer()->setValue("Color", quartz::InputColor{1, 0.3, 0.2, 1});
        const Status written = document.writeSafelyToURL(path.string(), PackageIcon::Skip);
        ASSERT_TRUE(written.ok()) << written.error();
        container.tearDownObjects();
        media.removeEntriesForDocument(&document);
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

    QImage render(const fs::path& input, double seconds, const std::string& name) {
        const fs::path out = home / name;
        EXPECT_TRUE(test::runQuietly(std::string(VISTREL_RENDER_TOOL) + " '" + input.string() + "' --time " +
                                     std::to_string(seconds) + " --out '" + out.string() + "'"));
        return QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_RGB32);
    }

    BusConnection* bus = nullptr;
    fs::path home;
    std::unique_ptr<QProcess> process;
};

TEST_F(QuartzProgramTest, TheCanvasShowsTheRenderedCometAtThePlayhead) {
    const fs::path package = home / "comet.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makePackage(package));
    const QImage expected = render(package, 0, "first.png");
    const QImage later = render(package, 1, "later.png");
    ASSERT_FALSE(expected.isNull());
    const auto close = [](const PictureDifference& d) { return d.mean <= 4 && d.worstTile <= 12; };
    ASSERT_FALSE(close(differenceAtCheckingSize(expected, later))) << "the comet does not move";

    launch(package);
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kMainApplicationServiceName); }, 60))
        << test::fileText(log());
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::fileText(log()).find("Opened " + package.string()) != std::string::npos; }, 60))
        << test::fileText(log());
    std::string id;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            id = test::commandOutput("xdotool search --onlyvisible --name '^comet$'");
            return !id.empty();
        },
        60));
    const auto window = xcb_window_t(std::stoul(id.substr(0, id.find('\n'))));
    const double aspect = double(expected.width()) / expected.height();
    QImage shown;
    std::optional<QRect> canvas;
    PictureDifference difference;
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
        fs::temp_directory_path() / ("vistrel-quartz-shown-" + std::to_string(::getpid()) + ".png");
    ASSERT_FALSE(shown.isNull()) << "the window cannot be read";
    if (canvas && close(difference)) return;
    shown.save(QString::fromStdString(kept.string()));
    ASSERT_TRUE(canvas) << "no canvas in the window; it is kept in " << kept;
    ADD_FAILURE() << "the canvas is not the rendered comet: " << difference << "; the window is kept in "
                  << kept;
}

} // namespace
