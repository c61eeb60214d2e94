// `vistrel PACKAGE` end to end through the inspector: with nothing selected the document groups
// show; choosing another background kind there, saving, undoing and saving again writes the new
// kind and then the old one into the package. A shape clicked on the preview shows its groups; a
// new X typed into its position moves it on the preview and into the package, and Ctrl+Z takes it
// back. A text clicked on the preview shows its text group; new words typed into its entry are
// committed when an empty place of the canvas is clicked, saved, and undone.
#include "capture/PrivateXServer.h"
#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "ipc/PrivateSessionBus.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/ProgramProbes.h"
#include "support/Xdotool.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <unistd.h>
#include <variant>
#include <xcb/xcb.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

// Colours closer than the preview's scaling and gradient can make them differ.
bool sameColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 24;
}

// The only object's rectangle as the package holds it.
std::optional<Rect> savedShapeRect(const fs::path& package) {
    const std::string bytes = test::fileText(package / package::compositionFileName);
    auto root =
        package::readRoot(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    auto* values = std::get_if<package::RootValues>(&root);
    if (!values || !values->container || values->container->objects().size() != 1) return std::nullopt;
    return values->container->objects()[0]->asVisual()->enclosingRectAtTime(0, RotationHandling::Ignore);
}

// The only text's words as the package holds them.
std::optional<std::string> savedText(const fs::path& package) {
    const std::string bytes = test::fileText(package / package::compositionFileName);
    auto root =
        package::readRoot(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    auto* values = std::get_if<package::RootValues>(&root);
    if (!values || !values->container) return std::nullopt;
    for (const auto& object : values->container->objects())
        if (auto* text = dynamic_cast<const CompositionTextObject*>(object.get())) return text->text();
    return std::nullopt;
}

class InspectorProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-inspector-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }

    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) process.kill();
        }
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        std::error_code error;
        fs::remove_all(home, error);
    }

    void launch(const fs::path& log, const fs::path& composition) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QString::fromStdString(log.string()));
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(VISTREL_APP_PATH, {QString::fromStdString(composition.string())});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // The background kind the package on disk holds, as its archive dump shows it.
    std::string savedBackgroundKind(const fs::path& composition) {
        const std::string dump = test::commandOutput(std::string(VISTREL_ARCHIVE_DUMP_TOOL) + " '" +
                                                     (composition / "composition").string() + "'");
        const std::string key = "key_backgroundKind: ";
        const std::size_t at = dump.find(key);
        return at == std::string::npos ? std::string() : dump.substr(at + key.size(), 1);
    }

    bool savedKindBecomes(const fs::path& composition, const std::string& kind, double seconds = 15) {
        return processEventsUntil([&] { return savedBackgroundKind(composition) == kind; }, seconds);
    }

    // A package of a 640 × 360 composition on a dark blue gradient holding what `fill` adds.
    static constexpr double canvasWidth = 640, canvasHeight = 360;
    static Status writePackage(const fs::path& package, const RGBAColor& secondColour,
                               const std::function<void(CompositionObjectsContainer&)>& fill) {
        package::registerDocumentClasses();
        registerVisualObjectClasses();
        CompositionDocument document;
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({canvasWidth, canvasHeight});
        container.setBackgroundKind(BackgroundKind::LinearGradient);
        container.setBackgroundColor1(RGBAColor{0.1, 0.2, 0.4, 1});
        container.setBackgroundColor2(secondColour);
        fill(container);
        return document.writeSafelyToURL(package.string(), PackageIcon::Skip);
    }

    // The composition window of the package (named after it) once the program has opened it.
    struct ShownWindow {
        xcb_window_t xid = 0;
        std::string window; // for xdotool
        int width = 0;
    };
    std::optional<ShownWindow> openWindow(const fs::path& log, const fs::path& package) {
        launch(log, package);
        const std::string name = package.stem().string();
        if (!processEventsUntil([&] { return test::fileText(log).find("Opened ") != std::string::npos; }, 60))
            return std::nullopt;
        if (!processEventsUntil(
                [&] {
                    return test::runXdotool("search --onlyvisible --name '^" + name +
                                            "$' windowactivate --sync");
                },
                60))
            return std::nullopt;
        processEventsFor(1);
        const std::string id =
            test::commandOutput("xdotool search --onlyvisible --name '^" + name + "$' | head -1");
        const std::string geometry = test::commandOutput("xdotool getwindowgeometry --shell " + id);
        const std::size_t widthAt = geometry.find("WIDTH=");
        if (id.empty() || widthAt == std::string::npos) return std::nullopt;
        ShownWindow shown;
        shown.xid = xcb_window_t(std::stoul(id));
        shown.window = std::to_string(shown.xid);
        shown.width = std::stoi(geometry.substr(widthAt + 6));
        return shown;
    }

    // The preview's canvas as the screen shows it, and where a canvas point (y up) is on screen.
    struct ShownCanvas {
        QRect rect;
        double canvasWidth = 1;
        QPoint at(double x, double y) const {
            const double scale = double(rect.width()) / canvasWidth;
            return QPoint(rect.x() + int(std::lround(x * scale)),
                          rect.y() + rect.height() - int(std::lround(y * scale)));
        }
    };
    std::optional<ShownCanvas> findShownCanvas(xcb_window_t xid, double canvasWidth, double canvasHeight) {
        std::optional<QRect> canvas;
        processEventsUntil(
            [&] {
                const QImage shown = test::captureWindow(xid);
                canvas =
                    shown.isNull() ? std::nullopt : test::findCanvas(shown, canvasWidth / canvasHeight, 64);
                return canvas.has_value();
            },
            20);
        if (!canvas) return std::nullopt;
        return ShownCanvas{*canvas, canvasWidth};
    }

    // Ctrl+S, then what `read` finds in the package once it was written again.
    template <typename Read> auto saveAndRead(const fs::path& package, Read read) -> decltype(read(package)) {
        const std::string before = test::fileText(package / package::compositionFileName);
        if (!test::runXdotool("key ctrl+s")) return std::nullopt;
        if (!processEventsUntil(
                [&] { return test::fileText(package / package::compositionFileName) != before; }, 30))
            return std::nullopt;
        return read(package);
    }

    static bool clickAt(const ShownWindow& shown, QPoint point) {
        return test::runXdotool("mousemove --window " + shown.window + " " + std::to_string(point.x()) + " " +
                                std::to_string(point.y()) + " click 1");
    }

    BusConnection* bus = nullptr;
    fs::path home;
    QProcess process;
};

TEST_F(InspectorProgramTest, ABackgroundKindChosenInTheInspectorIsSavedAndUndone) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                                 "' --seconds 1 --fps 10 --size 320x240"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() +
                                 "' --save '" + composition.string() + "'"));
    ASSERT_EQ(savedBackgroundKind(composition), "0");

    const fs::path log = home / "vistrel.log";
    launch(log, composition);
    ASSERT_TRUE(
        processEventsUntil([&] { return test::fileText(log).find("Opened ") != std::string::npos; }, 60))
        << test::fileText(log);
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::runXdotool("search --onlyvisible --name '^movie$' windowactivate --sync"); }, 60));
    processEventsFor(1);
    const std::string id = test::commandOutput("xdotool search --onlyvisible --name '^movie$' | head -1");
    ASSERT_FALSE(id.empty());
    const std::string geometry = test::commandOutput("xdotool getwindowgeometry --shell " + id);
    const std::size_t widthAt = geometry.find("WIDTH=");
    ASSERT_NE(widthAt, std::string::npos) << geometry;
    const int width = std::stoi(geometry.substr(widthAt + 6));
    const std::string window = std::to_string(std::stoul(id));

    // The background group opens first in the inspector column at the window's right; its kind
    // pop-up is the third row (below the two colour wells, which must not be hit: they open the
    // colour dialogue), reaching from about 212 to 14 pixels left of the right edge. A window
    // manager may shift it by a few pixels, so a few heights within it are tried. The second item
    // is the radial gradient (stored as 1).
    bool chosen = false;
    for (int y : {152, 146, 158}) {
        const std::string kindPopUp = std::to_string(width - 120) + " " + std::to_string(y);
        ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + kindPopUp + " click 1"));
        processEventsFor(0.7);
        ASSERT_TRUE(test::runXdotool("key Down"));
        processEventsFor(0.3);
        ASSERT_TRUE(test::runXdotool("key Return"));
        processEventsFor(0.5);
        ASSERT_TRUE(test::runXdotool("key ctrl+s"));
        chosen = savedKindBecomes(composition, "1", 4);
        if (chosen) break;
        ASSERT_TRUE(test::runXdotool("key Escape"));
    }
    if (!chosen) {
        // What the screen showed, for the failure message.
        const fs::path shot =
            fs::temp_directory_path() / ("vistrel-inspector-shown-" + std::to_string(::getpid()) + ".png");
        test::runQuietly("ffmpeg -loglevel error -f x11grab -i \"$DISPLAY\" -frames:v 1 -y '" +
                         shot.string() + "'");
        ADD_FAILURE() << "the screen is kept in " << shot;
    }
    ASSERT_TRUE(chosen) << "the package still holds kind " << savedBackgroundKind(composition) << "\n"
                        << test::fileText(log);

    ASSERT_TRUE(test::runXdotool("key ctrl+z"));
    processEventsFor(0.5);
    ASSERT_TRUE(test::runXdotool("key ctrl+s"));
    EXPECT_TRUE(savedKindBecomes(composition, "0"))
        << "after undo the package holds kind " << savedBackgroundKind(composition);
}

TEST_F(InspectorProgramTest, ANewXTypedForAClickedShapeMovesItAndIsSavedAndUndone) {
    const fs::path package = home / "shape.vistrelcomposition";
    double shownX = 0;
    const Status written =
        writePackage(package, RGBAColor{0.2, 0.3, 0.5, 1}, [&](CompositionObjectsContainer& container) {
            auto shape = makeModelObject<CompositionShapeObject>(&container);
            shape->setStartTimeEndTime(0, 10);
            shape->setRect(Rect(100, 100, 160, 90), 0);
            container.addObject(shape);
            shownX = shape->xPositionForTime(0);
        });
    ASSERT_TRUE(written.ok()) << written.error();

    const fs::path log = home / "vistrel.log";
    const std::optional<ShownWindow> opened = openWindow(log, package);
    ASSERT_TRUE(opened) << test::fileText(log);
    const auto xid = opened->xid;
    const std::string& window = opened->window;
    const int width = opened->width;
    const std::optional<ShownCanvas> canvas = findShownCanvas(xid, canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";
    const auto at = [&](double x, double y) { return canvas->at(x, y); };
    // The shape's middle before and after the move, probed on screen.
    const QPoint oldMiddle = at(180, 145), newMiddle = at(480, 145);
    QImage shown = test::captureWindow(xid);
    const QRgb shapeColour = shown.pixel(oldMiddle), backgroundColour = shown.pixel(newMiddle);
    ASSERT_FALSE(sameColour(shapeColour, backgroundColour)) << "the shape does not show";

    ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + std::to_string(oldMiddle.x()) + " " +
                                 std::to_string(oldMiddle.y()) + " click 1"));
    processEventsFor(0.8);

    // The position group opens the shape's groups at the top of the inspector column at the
    // window's right; its X field is the first row, its middle about 213 pixels from the right
    // edge. A window manager may shift it by a few pixels, so a few heights within the field are
    // tried.
    const std::string typed = std::to_string(int(std::lround(shownX + 300)));
    bool moved = false;
    for (int y : {96, 100, 92}) {
        const std::string field = std::to_string(width - 213) + " " + std::to_string(y);
        ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + field + " click --repeat 3 1"));
        processEventsFor(0.3);
        ASSERT_TRUE(test::runXdotool("key ctrl+a"));
        ASSERT_TRUE(test::runXdotool("type --delay 30 " + typed));
        ASSERT_TRUE(test::runXdotool("key Return"));
        moved = processEventsUntil(
            [&] {
                shown = test::captureWindow(xid);
                return !shown.isNull() && sameColour(shown.pixel(newMiddle), shapeColour) &&
                       !sameColour(shown.pixel(oldMiddle), shapeColour);
            },
            3);
        if (moved) break;
    }
    if (!moved) {
        const fs::path shot =
            fs::temp_directory_path() / ("vistrel-inspector-shape-" + std::to_string(::getpid()) + ".png");
        test::captureWindow(xid).save(QString::fromStdString(shot.string()));
        ADD_FAILURE() << "the window is kept in " << shot;
    }
    ASSERT_TRUE(moved) << "the preview did not move the shape\n" << test::fileText(log);

    const auto save = [&] { return saveAndRead(package, savedShapeRect); };
    std::optional<Rect> saved = save();
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_NEAR(saved->origin.x, 400, 1);
    EXPECT_NEAR(saved->origin.y, 100, 1);

    ASSERT_TRUE(test::runXdotool("key ctrl+z"));
    processEventsFor(0.5);
    saved = save();
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_NEAR(saved->origin.x, 100, 1) << "the undo reached the document";
    EXPECT_NEAR(saved->size.width, 160, 1);
}

TEST_F(InspectorProgramTest, WordsTypedIntoTheTextGroupAreSavedAndUndone) {
    const fs::path package = home / "words.vistrelcomposition";
    const Status written =
        writePackage(package, RGBAColor{0.1, 0.2, 0.4, 1}, [](CompositionObjectsContainer& container) {
            auto text = makeModelObject<CompositionTextObject>(&container);
            text->setStartTimeEndTime(0, 10);
            text->setText("Before");
            text->setAutoResizeMode(false);
            text->setRect(Rect(60, 60, 300, 120), 0);
            // The text group first, so it opens at the top of the inspector.
            text->setPropertyNames({"TextPropertiesView.nib", "TranslationPropertiesView.nib"});
            container.addObject(text);
        });
    ASSERT_TRUE(written.ok()) << written.error();
    ASSERT_EQ(savedText(package), "Before");

    const fs::path log = home / "vistrel.log";
    const std::optional<ShownWindow> opened = openWindow(log, package);
    ASSERT_TRUE(opened) << test::fileText(log);
    const std::optional<ShownCanvas> canvas = findShownCanvas(opened->xid, canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";
    const auto click = [&](QPoint point) { return clickAt(*opened, point); };
    const auto at = [&](double x, double y) { return canvas->at(x, y); };
    const auto save = [&] { return saveAndRead(package, savedText); };

    // The text on the preview, then its text entry: the first row of the first group of the
    // inspector column at the window's right, its middle about 170 pixels from the right edge. A
    // window manager may shift it by a few pixels, so a few heights within it are tried.
    ASSERT_TRUE(click(at(210, 120)));
    processEventsFor(0.8);
    std::optional<std::string> saved;
    for (int y : {118, 108, 128}) {
        ASSERT_TRUE(click(QPoint(opened->width - 170, y)));
        processEventsFor(0.3);
        ASSERT_TRUE(test::runXdotool("key ctrl+a"));
        ASSERT_TRUE(test::runXdotool("type --delay 30 'After it'"));
        // An empty place of the canvas takes the focus (committing the words) and the selection.
        ASSERT_TRUE(click(at(600, 330)));
        processEventsFor(0.5);
        saved = save();
        if (saved == "After it") break;
        ASSERT_TRUE(click(at(210, 120)));
        processEventsFor(0.8);
    }
    if (saved != "After it") {
        const fs::path shot =
            fs::temp_directory_path() / ("vistrel-text-group-" + std::to_string(::getpid()) + ".png");
        test::captureWindow(opened->xid).save(QString::fromStdString(shot.string()));
        ADD_FAILURE() << "the window is kept in " << shot;
    }
    ASSERT_EQ(saved, "After it") << test::fileText(log);

    ASSERT_TRUE(test::runXdotool("key ctrl+z"));
    processEventsFor(0.5);
    EXPECT_EQ(save(), "Before") << "the undo reached the document";
}

} // namespace
} // namespace vtl
