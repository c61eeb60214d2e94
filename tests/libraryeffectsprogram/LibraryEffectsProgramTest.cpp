// `vistrel PACKAGE` end to end with the library's effect popovers: a shape clicked on the canvas,
// Ctrl+Shift+E and a click on the first preview put the chroma key on it (Ctrl+S saves it, Ctrl+Z
// and Ctrl+S take it away again); Ctrl+Shift+N, a group picked with the keys and Apply give the
// shape that group's keyframes.
#include "capture/PrivateXServer.h"
#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "ipc/PrivateSessionBus.h"
#include "model/CompositionBaseState.h"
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
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <variant>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

constexpr double canvasWidth = 640, canvasHeight = 360;

struct SavedShape {
    bool hasChromaKey = false;
    std::size_t keyframes = 0;
};

// The one shape as the package holds it.
std::optional<SavedShape> readBack(const fs::path& package) {
    const std::string bytes = test::fileText(package / package::compositionFileName);
    auto root =
        package::readRoot(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    auto* values = std::get_if<package::RootValues>(&root);
    if (!values || !values->container || values->container->objects().size() != 1) return std::nullopt;
    const auto& shape = values->container->objects()[0];
    SavedShape saved;
    saved.keyframes = shape->states().size();
    StateList states = shape->states();
    states.push_back(shape->noneAnimationState());
    for (const auto& state : states)
        saved.hasChromaKey = saved.hasChromaKey || (state && state->hasEffectNamed("ChromaKey"));
    return saved;
}

class LibraryEffectsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-libraryeffects-" + std::to_string(::getpid()));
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

    // A 640 × 360 composition with one orange shape from 0 to 10 s.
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
        shape->setColor(RGBAColor{0.95, 0.55, 0.1, 1}, 0);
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

    // The shown popover: the program's other visible window, with its screen position.
    std::optional<QRect> popover() const {
        std::istringstream ids(test::commandOutput("xdotool search --onlyvisible --classname vistrel"));
        for (std::string id; std::getline(ids, id);) {
            if (id.empty() || id == window) continue;
            std::istringstream geometry(test::commandOutput("xdotool getwindowgeometry --shell " + id));
            int x = -1, y = -1, width = 0, height = 0;
            for (std::string line; std::getline(geometry, line);) {
                if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
                if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
                if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
                if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
            }
            if (width > 100 && height > 100) return QRect(x, y, width, height);
        }
        return std::nullopt;
    }

    // Ctrl+S, then the shape as the package holds it.
    std::optional<SavedShape> save(const fs::path& package) {
        const std::string before = test::fileText(package / package::compositionFileName);
        if (!test::runQuietly("xdotool key ctrl+s")) return std::nullopt;
        if (!processEventsUntil(
                [&] { return test::fileText(package / package::compositionFileName) != before; }, 30))
            return std::nullopt;
        return readBack(package);
    }

    BusConnection* bus = nullptr;
    fs::path home;
    std::unique_ptr<QProcess> process;
    std::string window;
    QRect canvas_;
};

TEST_F(LibraryEffectsProgramTest, AClickedPreviewAndAnAppliedGroupReachThePackage) {
    const fs::path package = home / "effects.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makePackage(package));
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kMainApplicationServiceName); }, 60))
        << test::fileText(log());
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::fileText(log()).find("Opened " + package.string()) != std::string::npos; }, 60))
        << test::fileText(log());
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return test::runQuietly("xdotool search --onlyvisible --name '^effects$' windowactivate --sync");
        },
        60));
    window = test::commandOutput("xdotool search --onlyvisible --name '^effects$'");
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
    std::optional<SavedShape> saved = readBack(package);
    ASSERT_TRUE(saved);
    ASSERT_FALSE(saved->hasChromaKey);
    const std::size_t keyframesBefore = saved->keyframes;

    // The shape selected, the video effects open, the first preview (the chroma key) clicked.
    const QPoint shape = at({180, 145});
    ASSERT_TRUE(test::runQuietly("xdotool mousemove --window " + window + " " + std::to_string(shape.x()) +
                                 " " + std::to_string(shape.y()) + " click 1 sleep 0.3 key ctrl+shift+e"));
    std::optional<QRect> shown;
    ASSERT_TRUE(processEventsUntil([&] { return (shown = popover()).has_value(); }, 20))
        << test::fileText(log());
    // The grid sits 8 points in; its first cell's picture is 128 points square, 5 in.
    const QPoint first = shown->topLeft() + QPoint(8 + 69, 8 + 69);
    processEventsFor(0.3);
    ASSERT_TRUE(test::runQuietly("xdotool mousemove " + std::to_string(first.x()) + " " +
                                 std::to_string(first.y()) + " sleep 0.2 click 1"));
    ASSERT_TRUE(processEventsUntil([&] { return !popover(); }, 20)) << "a click closes the popover";
    saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log());
    EXPECT_TRUE(saved->hasChromaKey);

    // One undo takes it away.
    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+z"));
    processEventsFor(0.3);
    saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log());
    EXPECT_FALSE(saved->hasChromaKey);

    // The animations: the first group picked with the keys, then Apply.
    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+shift+n"));
    ASSERT_TRUE(processEventsUntil([&] { return popover().has_value(); }, 20)) << test::fileText(log());
    processEventsFor(0.3);
    ASSERT_TRUE(test::runQuietly("xdotool key Down sleep 0.2 key Tab sleep 0.2 key space"));
    ASSERT_TRUE(processEventsUntil([&] { return !popover(); }, 20)) << "Apply closes the popover";
    saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log());
    EXPECT_GT(saved->keyframes, keyframesBefore) << "the group's keyframes";
    EXPECT_FALSE(saved->hasChromaKey);
}

} // namespace
