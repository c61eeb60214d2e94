// `vistrel PACKAGE` end to end on the canvas: a shape dragged by its body and then by its corner,
// Ctrl+Z taking the corner drag back whole, the arrows nudging the shape, a helper line dragged in
// from beside the canvas, and Ctrl+S saving all of it into the package.
#include "capture/PrivateXServer.h"
#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "ipc/PrivateSessionBus.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionShapeObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/ProgramProbes.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <unistd.h>
#include <variant>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

constexpr double canvasWidth = 640, canvasHeight = 360;

struct Saved {
    Rect rect;
    std::vector<double> horizontalGuides;
};

// The shape's rectangle and the helper lines as the package holds them.
std::optional<Saved> readBack(const fs::path& package) {
    const std::string bytes = test::fileText(package / package::compositionFileName);
    auto root =
        package::readRoot(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    auto* values = std::get_if<package::RootValues>(&root);
    if (!values || !values->container || values->container->objects().size() != 1) return std::nullopt;
    Saved saved;
    saved.rect =
        values->container->objects()[0]->asVisual()->enclosingRectAtTime(0, RotationHandling::Ignore);
    saved.horizontalGuides = values->horizontalGuides.value_or(std::vector<double>{});
    return saved;
}

class CanvasEditingProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-canvas-" + std::to_string(::getpid()));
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

    // A 640 × 360 composition on a dark background with one shape.
    void makePackage(const fs::path& path) {
        package::registerDocumentClasses();
        registerVisualObjectClasses();
        CompositionDocument document;
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({canvasWidth, canvasHeight});
        container.setBackgroundKind(BackgroundKind::LinearGradient);
        container.setBackgroundColor1(RGBAColor{0.1, 0.2, 0.4, 1});
        container.setBackgroundColor2(RGBAColor{0.2, 0.3, 0.5, 1});
        auto shape = makeModelObject<CompositionShapeObject>(&container);
        shape->setStartTimeEndTime(0, 10);
        shape->setRect(Rect(100, 100, 160, 90), 0);
        container.addObject(shape);
        const Status written = document.writeSafelyToURL(path.string(), PackageIcon::Skip);
        ASSERT_TRUE(written.ok()) << written.error();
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

    // The window point over a canvas point.
    QPoint at(Point canvas) const {
        const double scale = double(canvas_.width()) / canvasWidth;
        return QPoint(canvas_.x() + int(std::lround(canvas.x * scale)),
                      canvas_.y() + canvas_.height() - int(std::lround(canvas.y * scale)));
    }

    // Pressed at one point, moved in steps, released at the other.
    bool drag(QPoint from, QPoint to) {
        std::string command = "xdotool mousemove --window " + window + " " + std::to_string(from.x()) + " " +
                              std::to_string(from.y()) + " sleep 0.2 mousedown 1 sleep 0.2";
        for (int step = 1; step <= 4; ++step) {
            const QPoint p = from + (to - from) * step / 4;
            command += " mousemove --window " + window + " " + std::to_string(p.x()) + " " +
                       std::to_string(p.y()) + " sleep 0.1";
        }
        command += " mouseup 1 sleep 0.2";
        return test::runQuietly(command);
    }

    // Ctrl+S, then the package as written.
    std::optional<Saved> save(const fs::path& package) {
        const std::string before = test::fileText(package / package::compositionFileName);
        if (!test::runQuietly("xdotool key ctrl+s")) return std::nullopt;
        if (!processEventsUntil(
                [&] { return test::fileText(package / package::compositionFileName) != before; }, 30))
            return std::nullopt;
        return readBack(package);
    }

    void expectRectNear(const Rect& actual, const Rect& expected) const {
        // A pointer lands on whole pixels: a pixel's worth of canvas units either way.
        const double tolerance = 1.5 * canvasWidth / canvas_.width();
        EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
        EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
        EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
        EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
    }

    BusConnection* bus = nullptr;
    fs::path home;
    std::unique_ptr<QProcess> process;
    std::string window;
    QRect canvas_;
};

TEST_F(CanvasEditingProgramTest, DragsUndoNudgesAndAHelperLineReachThePackage) {
    const fs::path package = home / "canvas.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makePackage(package));
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kMainApplicationServiceName); }, 60))
        << test::fileText(log());
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::fileText(log()).find("Opened " + package.string()) != std::string::npos; }, 60))
        << test::fileText(log());
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return test::runQuietly("xdotool search --onlyvisible --name '^canvas$' windowactivate --sync");
        },
        60));
    window = test::commandOutput("xdotool search --onlyvisible --name '^canvas$'");
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty());

    std::optional<QRect> found;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const QImage shown = test::captureWindow(xcb_window_t(std::stoul(window)));
            found = shown.isNull() ? std::nullopt : test::findCanvas(shown, canvasWidth / canvasHeight, 64);
            return found.has_value();
        },
        20))
        << "no canvas in the window";
    canvas_ = *found;

    // The body from its middle, clear of the canvas's guides at the end; then the upper-right corner.
    ASSERT_TRUE(drag(at({180, 145}), at({220, 115})));
    ASSERT_TRUE(drag(at({300, 160}), at({340, 200})));
    std::optional<Saved> saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log());
    expectRectNear(saved->rect, Rect(140, 70, 200, 130));

    // Undo takes the whole corner drag back; the arrows go to the canvas, which has the focus.
    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+z"));
    processEventsFor(0.3);
    ASSERT_TRUE(test::runQuietly("xdotool key Right Right Up shift+Right"));
    processEventsFor(0.3);
    // A press beside the canvas makes a helper line, dragged in to x 400.
    ASSERT_TRUE(drag(QPoint(canvas_.x() - 3, at({0, 300}).y()), at({400, 300})));
    saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log());
    expectRectNear(saved->rect, Rect(147, 71, 160, 90));
    ASSERT_EQ(saved->horizontalGuides.size(), 1u);
    EXPECT_NEAR(saved->horizontalGuides[0], 400, 1.5 * canvasWidth / canvas_.width());
}

} // namespace
