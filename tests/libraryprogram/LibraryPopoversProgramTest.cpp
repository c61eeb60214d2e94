// `vistrel PACKAGE` end to end with the libraries: in a fresh home whose user-dirs.dirs names a
// folder of pictures (and one broken file), Ctrl+Shift+P and a double click on the first thumbnail
// add that picture as an image object from 0 to 10 s; with a recording in the library,
// Ctrl+Shift+V and a double click on its row add it; Ctrl+S saves both into the package.
#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionImageObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "support/ProgramSession.h"
#include "support/SavedComposition.h"
#include "tracks/CompositionVistrelTrack.h"

#include <QImage>
#include <QRect>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsUntil;

namespace {

class LibraryPopoversProgramTest : public test::ProgramSession {
protected:
    void SetUp() override {
        ProgramSession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(home / ".config");
        std::ofstream(home / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
        const fs::path pictures = home / "Bilder";
        fs::create_directories(pictures);
        for (const auto& [name, colour] : {std::pair{"a-red.png", "red"}, std::pair{"b-green.jpg", "green"}})
            ASSERT_TRUE(
                test::runQuietly("ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + std::string(colour) +
                                 ":s=320x240 -frames:v 1 '" + (pictures / name).string() + "'"));
        std::ofstream(pictures / "c-broken.png") << "not a picture";
        picture = pictures / "a-red.png";
    }

    void makePackage(const fs::path& path) {
        package::registerDocumentClasses();
        registerVisualObjectClasses();
        CompositionDocument document;
        document.objectsContainer()->setCanvasSize({1280, 720});
        const Status written = document.writeSafelyToURL(path.string(), PackageIcon::Skip);
        ASSERT_TRUE(written.ok()) << written.error();
    }

    void makeRecording(const fs::path& path) {
        SyntheticRecordingSettings settings;
        settings.screen.width = 320;
        settings.screen.height = 180;
        settings.screen.movingRectSize = 24;
        settings.framesPerSecond = 5;
        settings.seconds = 2;
        settings.encodeThreads = 1;
        fs::create_directories(path);
        ASSERT_TRUE(writeSyntheticRecording(path.string(), settings).ok()) << path;
    }

    // The program's shown popover window: a visible window of the program other than the
    // composition window, of the popover's size.
    std::optional<QRect> popoverGeometry(QSize size) {
        std::istringstream windows(test::commandOutput("xdotool search --onlyvisible --pid " +
                                                       std::to_string(program().processId())));
        std::string id;
        while (std::getline(windows, id)) {
            if (id.empty() || id == window) continue;
            std::istringstream shell(test::commandOutput("xdotool getwindowgeometry --shell " + id));
            std::string line;
            int x = 0, y = 0, width = 0, height = 0;
            while (std::getline(shell, line)) {
                const auto equals = line.find('=');
                if (equals == std::string::npos) continue;
                const std::string key = line.substr(0, equals);
                const int value = std::atoi(line.c_str() + equals + 1);
                if (key == "X") x = value;
                if (key == "Y") y = value;
                if (key == "WIDTH") width = value;
                if (key == "HEIGHT") height = value;
            }
            if (width == size.width() && height == size.height()) {
                popoverWindow = id;
                return QRect(x, y, width, height);
            }
        }
        return std::nullopt;
    }

    // Ctrl+S, then the package's composition as written.
    std::optional<package::RootValues> save(const fs::path& package) {
        if (!saveWithCtrlS(package)) return std::nullopt;
        return test::readSavedComposition(package);
    }

    bool doubleClick(QPoint at) {
        return test::runXdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                                " sleep 0.2 click --repeat 2 --delay 120 1");
    }

    fs::path picture;
    std::string popoverWindow;
};

} // namespace

TEST_F(LibraryPopoversProgramTest, APictureAndARecordingAddedByDoubleClicksAreSaved) {
    const fs::path package = home / "library.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makePackage(package));
    ASSERT_NO_FATAL_FAILURE(makeRecording(home / "Videos/Vistrel/Demo.vistrelRecord"));
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(package, "library"));

    // The pictures library: the first thumbnail is the red picture, found by its colour.
    ASSERT_TRUE(test::pressKeys("ctrl+shift+p"));
    std::optional<QRect> popover;
    ASSERT_TRUE(
        processEventsUntil([&] { return (popover = popoverGeometry(QSize(480, 560))).has_value(); }, 30))
        << test::fileText(log);
    std::optional<QPoint> red;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const QImage shown = test::captureWindow(xcb_window_t(std::stoul(popoverWindow)));
            int count = 0;
            QPoint sum;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (qRed(shown.pixel(x, y)) > 200 && qGreen(shown.pixel(x, y)) < 60 &&
                        qBlue(shown.pixel(x, y)) < 60) {
                        sum += QPoint(x, y);
                        ++count;
                    }
            if (count < 100) return false;
            red = popover->topLeft() + sum / count;
            return true;
        },
        30))
        << "no red thumbnail";
    ASSERT_TRUE(doubleClick(*red));
    ASSERT_TRUE(test::pressKeys("Escape"));
    std::optional<package::RootValues> saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log);
    ASSERT_EQ(saved->container->objects().size(), 1u) << test::fileText(log);
    auto image = std::dynamic_pointer_cast<CompositionImageObject>(saved->container->objects()[0]);
    ASSERT_TRUE(image);
    EXPECT_DOUBLE_EQ(image->startTime(), 0);
    EXPECT_DOUBLE_EQ(image->endTime(), 10);
    EXPECT_EQ(image->originalImageSize(), (Size{320, 240}));
    // Its media is the picture: the package keeps a copy of the very file.
    bool copied = false;
    for (const auto& entry : fs::recursive_directory_iterator(package))
        if (entry.is_regular_file() && test::fileText(entry.path()) == test::fileText(picture)) copied = true;
    EXPECT_TRUE(copied) << "the package holds no copy of " << picture;

    // The video library: row 0, just under the search field, is the recording.
    ASSERT_TRUE(
        test::runXdotool("windowactivate --sync " + window + " " + test::keyPressWords("ctrl+shift+v")));
    ASSERT_TRUE(
        processEventsUntil([&] { return (popover = popoverGeometry(QSize(420, 480))).has_value(); }, 30))
        << test::fileText(log);
    // The library lists the recording once it has looked at the folder: the row is then drawn.
    const QPoint row(popover->width() / 2, 76);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const QImage shown = test::captureWindow(xcb_window_t(std::stoul(popoverWindow)));
            return !shown.isNull() && !test::isWhitePixel(shown, row.x(), row.y());
        },
        30))
        << "no recording row";
    ASSERT_TRUE(doubleClick(popover->topLeft() + row));
    saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log);
    bool recording = false;
    for (const auto& object : saved->container->objects())
        if (std::dynamic_pointer_cast<CompositionVistrelTrack>(object)) recording = true;
    EXPECT_TRUE(recording) << test::fileText(log);
}
