// `vistrel PACKAGE` end to end through the text group: a text clicked on the preview shows its
// group at the top of the inspector; new words typed into its text entry are committed when an
// empty place of the canvas is clicked, Ctrl+S saves them into the package, and Ctrl+Z with
// another Ctrl+S brings the old words back.
#include "capture/PrivateXServer.h"
#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "ipc/PrivateSessionBus.h"
#include "model/CompositionObjectsContainer.h"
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
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>
#include <variant>
#include <xcb/xcb.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

// The only text's words as the package holds them.
std::optional<std::string> savedText(const fs::path& package) {
    // Decodes the composition file afresh on each call, so the answer is what is on disk and not
    // what a process holds. The result is empty when the bytes don't decode to root values, when
    // there is no container, or when it holds no text object. With several texts the first in
    // container order would win.
    const std::string bytes = test::fileText(package / package::compositionFileName);
    auto root =
        package::readRoot(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    auto* values = std::get_if<package::RootValues>(&root);
    if (!values || !values->container) return std::nullopt;
    for (const auto& object : values->container->objects())
        if (auto* text = dynamic_cast<const CompositionTextObject*>(object.get())) return text->text();
    return std::nullopt;
}

// Runs the real program as a child process on a private session bus and X server, and skips where
// either or xdotool can't be had.
class InspectorTextProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        // Set only once all three checks have passed. A skip leaves it null, which is why TearDown
        // tests it before use.
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-text-group-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }

    void TearDown() override {
        // The program is first asked to quit and gets ten seconds for it before it is killed.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) process.kill();
        }
        // Waits for the program's bus name to be free, so that a following start doesn't meet the
        // old owner.
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        std::error_code error;
        fs::remove_all(home, error);
    }

    BusConnection* bus = nullptr;
    fs::path home;
    QProcess process;
};

TEST_F(InspectorTextProgramTest, WordsTypedIntoTheTextGroupAreSavedAndUndone) {
    constexpr double canvasWidth = 640, canvasHeight = 360;
    // The file's stem matters: the window is later looked up by the exact title "words".
    const fs::path package = home / "words.vistrelcomposition";
    {
        package::registerDocumentClasses();
        registerVisualObjectClasses();
        CompositionDocument document;
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({canvasWidth, canvasHeight});
        // Both colours are the same, so the gradient paints one flat colour behind the text.
        container.setBackgroundKind(BackgroundKind::LinearGradient);
        container.setBackgroundColor1(RGBAColor{0.1, 0.2, 0.4, 1});
        container.setBackgroundColor2(RGBAColor{0.1, 0.2, 0.4, 1});
        auto text = makeModelObject<CompositionTextObject>(&container);
        text->setStartTimeEndTime(0, 10);
        text->setText("Before");
        // With automatic resizing off the box keeps its rectangle, x 60 to 360 and y 60 to 180.
        // The clicks at (210, 120) below hit its centre whatever the words are.
        text->setAutoResizeMode(false);
        text->setRect(Rect(60, 60, 300, 120), 0);
        // The text group first, so it opens at the top of the inspector.
        text->setPropertyNames({"TextPropertiesView.nib", "TranslationPropertiesView.nib"});
        container.addObject(text);
        const Status written = document.writeSafelyToURL(package.string(), PackageIcon::Skip);
        ASSERT_TRUE(written.ok()) << written.error();
    }
    // Checks the starting words before the program runs, so a failure here points at writing or
    // reading the package and not at the interface.
    ASSERT_EQ(savedText(package), "Before");

    const fs::path log = home / "vistrel.log";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home and the XDG directories all point into the test's own folder, so the user's settings
    // neither affect the run nor get changed by it.
    env.insert("HOME", QString::fromStdString(home.string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
    env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
    // A platform chosen for the test process, such as offscreen, would be inherited and leave
    // xdotool without a window to find.
    env.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(env);
    // The wait for "Opened " below reads this file, so standard error must go here before the
    // start.
    process.setStandardErrorFile(QString::fromStdString(log.string()));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(VISTREL_APP_PATH, {QString::fromStdString(package.string())});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(
        processEventsUntil([&] { return test::fileText(log).find("Opened ") != std::string::npos; }, 60))
        << test::fileText(log);
    // The log line may come before the window is mapped, so search and activation are repeated
    // until both succeed.
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::runXdotool("search --onlyvisible --name '^words$' windowactivate --sync"); }, 60));
    processEventsFor(1);
    const std::string id = test::commandOutput("xdotool search --onlyvisible --name '^words$' | head -1");
    ASSERT_FALSE(id.empty());
    const auto xid = xcb_window_t(std::stoul(id));
    const std::string window = std::to_string(xid);
    const std::string geometry = test::commandOutput("xdotool getwindowgeometry --shell " + id);
    const std::size_t widthAt = geometry.find("WIDTH=");
    ASSERT_NE(widthAt, std::string::npos) << geometry;
    // Six is the length of "WIDTH=", and the number parsing stops at the line's end.
    const int width = std::stoi(geometry.substr(widthAt + 6));

    std::optional<QRect> canvas;
    // Captures the window again on each turn until an area of the canvas's proportions, 640 to
    // 360, is found. The lambdas below dereference the result, so they may only be called after
    // this has passed.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const QImage shown = test::captureWindow(xid);
            canvas = shown.isNull() ? std::nullopt : test::findCanvas(shown, canvasWidth / canvasHeight, 64);
            return canvas.has_value();
        },
        20))
        << "no canvas in the window";
    // Turns composition coordinates, with y upwards, into window pixels, with y downwards. For a
    // canvas 320 by 180 pixels at (100, 50) the scale is 0.5, and (210, 120) becomes x = 100 + 105
    // = 205 and y = 50 + 180 - 60 = 170.
    const auto at = [&](double x, double y) {
        const double scale = double(canvas->width()) / canvasWidth;
        return QPoint(canvas->x() + int(std::lround(x * scale)),
                      canvas->y() + canvas->height() - int(std::lround(y * scale)));
    };
    const auto click = [&](QPoint point, const std::string& extra = {}) {
        return test::runXdotool("mousemove --window " + window + " " + std::to_string(point.x()) + " " +
                                std::to_string(point.y()) + " click " + extra + "1");
    };
    // A save counts as done when the file's bytes differ from those before the key press. Saving
    // an unchanged document can therefore run into the timeout and give an empty result, just as a
    // failed key press does.
    const auto save = [&]() -> std::optional<std::string> {
        const std::string before = test::fileText(package / package::compositionFileName);
        if (!test::runXdotool("key ctrl+s")) return std::nullopt;
        if (!processEventsUntil(
                [&] { return test::fileText(package / package::compositionFileName) != before; }, 30))
            return std::nullopt;
        return savedText(package);
    };

    // The text on the preview, then its text entry: the first row of the first group of the
    // inspector column at the window's right, its middle about 170 pixels from the right edge. A
    // window manager may shift it by a few pixels, so a few heights within it are tried.
    ASSERT_TRUE(click(at(210, 120)));
    processEventsFor(0.8);
    std::optional<std::string> saved;
    for (int y : {118, 108, 128}) {
        ASSERT_TRUE(click(QPoint(width - 170, y)));
        processEventsFor(0.3);
        // Selects the old words first so that the typing replaces them instead of adding to them.
        ASSERT_TRUE(test::runXdotool("key ctrl+a"));
        ASSERT_TRUE(test::runXdotool("type --delay 30 'After it'"));
        // An empty place of the canvas takes the focus (committing the words) and the selection.
        ASSERT_TRUE(click(at(600, 330)));
        processEventsFor(0.5);
        saved = save();
        // An empty result compares unequal to the words, so a save that never came also leads to
        // the next height.
        if (saved == "After it") break;
        // The click on the empty place dropped the selection, so the text is selected again to
        // bring its group back for the next height.
        ASSERT_TRUE(click(at(210, 120)));
        processEventsFor(0.8);
    }
    if (saved != "After it") {
        // The picture goes outside the test's home folder, which TearDown deletes.
        const fs::path shot =
            fs::temp_directory_path() / ("vistrel-text-group-" + std::to_string(::getpid()) + ".png");
        test::captureWindow(xid).save(QString::fromStdString(shot.string()));
        ADD_FAILURE() << "the window is kept in " << shot;
    }
    ASSERT_EQ(saved, "After it") << test::fileText(log);

    ASSERT_TRUE(test::runXdotool("key ctrl+z"));
    processEventsFor(0.5);
    // The file holds "After it" at this point, so save() sees a change only if the undo altered
    // the document.
    EXPECT_EQ(save(), "Before") << "the undo reached the document";
}

} // namespace
} // namespace vtl
