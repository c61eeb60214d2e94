// The timeline of `vistrel PACKAGE` end to end, on a package of two tracks stored at 40 px/s: the
// clips lie at that scale on rows 106 px apart, dragging the playhead handle shows that time in
// the preview, Ctrl+wheel over the timeline zooms the clips, a text clip shows its thumbnails,
// resting on a clip's end shows its trim handle, a rubber band selects the clip it covers and
// resting on the playhead over a clip opens its action menu, whose cut splits the clip.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/ProgramProbes.h"
#include "support/Xdotool.h"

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

constexpr double kStoredScale = 40;
constexpr int kRowHeight = 106;

// The document tool stores no scale: the root dictionary of the package's keyed archive gets
// "pixelsPerSecond" added to its keys and values.
bool storeScale(const fs::path& package, double pixelsPerSecond) {
    const fs::path file = package / "composition";
    Result<PropertyList> read = PropertyList::fromFile(file);
    if (!read) return false;
    PropertyList archive = std::move(read).value();
    const PropertyList* top = archive.get("$top");
    const PropertyList* rootReference = top ? top->get("root") : nullptr;
    if (!rootReference || !rootReference->uidValue()) return false;
    const std::uint64_t root = rootReference->uidValue()->value;
    PropertyList* objects = archive.get("$objects");
    if (!objects || !objects->arrayValue() || root >= objects->count()) return false;
    const std::uint64_t keyIndex = objects->count();
    objects->append(std::string("pixelsPerSecond"));
    objects->append(pixelsPerSecond);
    PropertyList& dictionary = (*objects->arrayValue())[root];
    PropertyList* keys = dictionary.get("NS.keys");
    PropertyList* values = dictionary.get("NS.objects");
    if (!keys || !values || !keys->append(PlistUid{keyIndex}) || !values->append(PlistUid{keyIndex + 1}))
        return false;
    return bool(archive.writeToFile(file, PropertyListFormat::Binary));
}

// One object of the composition as the document tool's summary lists it.
struct ListedObject {
    int track = 0;
    double start = 0;
    double end = 0;
};

std::vector<ListedObject> objectsOf(const std::string& summary) {
    std::vector<ListedObject> objects;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.rfind(" track ");
        ListedObject object;
        if (line.rfind("  ", 0) != 0 || at == std::string::npos ||
            std::sscanf(line.c_str() + at, " track %d from %lf to %lf", &object.track, &object.start,
                        &object.end) != 3)
            continue;
        objects.push_back(object);
    }
    return objects;
}

bool hasColour(const QImage& image, int x, int y, QRgb colour) {
    return (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
}

// The clips' top bars: the plain grey bands 16 px high, left to right within a row, rows top down.
std::vector<QRect> topBarsIn(const QImage& shown) {
    const QRgb grey = qRgb(128, 128, 128);
    std::vector<QRect> bars;
    for (int y = 1; y + 16 <= shown.height(); ++y)
        for (int x = 0; x < shown.width();) {
            if (!hasColour(shown, x, y, grey) || hasColour(shown, x, y - 1, grey)) {
                ++x;
                continue;
            }
            // The playhead line may cross a bar: a gap of two pixels does not end it.
            const auto barAt = [&](int at) {
                return at < shown.width() && hasColour(shown, at, y, grey) &&
                       !hasColour(shown, at, y - 1, grey);
            };
            int width = 0;
            while (barAt(x + width) || (barAt(x + width + 1) || barAt(x + width + 2)))
                ++width;
            bool band = width >= 20;
            for (int dy = 1; dy < 16 && band; ++dy)
                band = hasColour(shown, x, y + dy, grey) && hasColour(shown, x + width - 1, y + dy, grey);
            if (band) bars.push_back(QRect(x, y, width, 16));
            x += std::max(width, 1);
        }
    return bars;
}

// The playhead handle: the pure red triangle on the ruler, whose tip touches the ruler's bottom.
std::optional<QRect> handleIn(const QImage& shown) {
    QRect bounds;
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (hasColour(shown, x, y, qRgb(255, 0, 0))) {
                bounds = bounds.united(QRect(x, y, 1, 1));
                ++count;
            }
    if (count < 40) return std::nullopt;
    return bounds;
}

// The clips' bars only: below the ruler's playhead handle (the inspector beside the canvas has grey
// wells of the same colour).
std::vector<QRect> clipBarsIn(const QImage& shown) {
    std::vector<QRect> bars = topBarsIn(shown);
    if (const std::optional<QRect> handle = handleIn(shown))
        std::erase_if(bars, [&](const QRect& bar) { return bar.y() <= handle->bottom(); });
    return bars;
}

// The mean absolute difference of red, green and blue, compared at most 240 pixels wide (the pane
// and this test scale fine detail differently).
double meanDifference(const QImage& a, const QImage& b) {
    const int width = std::min(a.width(), 240);
    const QSize size(width, std::max(1, int(std::lround(double(width) * a.height() / a.width()))));
    const QImage p = a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage q = b.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb u = p.pixel(x, y), v = q.pixel(x, y);
            sum +=
                std::abs(qRed(u) - qRed(v)) + std::abs(qGreen(u) - qGreen(v)) + std::abs(qBlue(u) - qBlue(v));
        }
    return sum / (3.0 * size.width() * size.height());
}

class TimelineProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-timeline-" + std::to_string(::getpid()));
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

    void launch(const fs::path& log, const fs::path& package) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setStandardErrorFile(QString::fromStdString(log.string()));
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(VISTREL_APP_PATH, {QString::fromStdString(package.string())});
        ASSERT_TRUE(process->waitForStarted(10000));
    }

    QImage render(const fs::path& input, double seconds, const std::string& name) {
        const fs::path out = home / name;
        EXPECT_TRUE(test::runQuietly(std::string(VISTREL_RENDER_TOOL) + " '" + input.string() + "' --time " +
                                     std::to_string(seconds) + " --out '" + out.string() + "'"));
        return QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_RGB32);
    }

    // Keeps a picture of the window for a failure's message.
    std::string kept(const QImage& shown, const std::string& name) {
        const fs::path path = fs::temp_directory_path() /
                              ("vistrel-timeline-" + name + "-" + std::to_string(::getpid()) + ".png");
        shown.save(QString::fromStdString(path.string()));
        return path.string();
    }

    BusConnection* bus = nullptr;
    fs::path home;
    std::unique_ptr<QProcess> process;
};

TEST_F(TimelineProgramTest, ClipsLieAtTheStoredScaleScrubZoomShowTheirHandlesAndGetSelected) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path plain = home / "plain.vistrelcomposition";
    const fs::path composition = home / "movie.vistrelcomposition";
    // Coloured blocks on a gradient that move from second to second on the first track; a text
    // over it from 1 s on the second.
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                                 "' --seconds 4 --fps 30 --size 1280x720"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() +
                                 "' --save '" + plain.string() + "'"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + plain.string() +
                                 "' --add-snippet text_0 --time 1 --save '" + composition.string() + "'"));
    ASSERT_TRUE(storeScale(composition, kStoredScale));
    const std::string summary =
        test::commandOutput(std::string(VISTREL_DOCUMENT_TOOL) + " '" + composition.string() + "' --summary");
    const std::vector<ListedObject> objects = objectsOf(summary);
    ASSERT_EQ(objects.size(), 2u) << summary;
    const ListedObject& first = objects[0].track <= objects[1].track ? objects[0] : objects[1];
    const ListedObject& second = &first == &objects[0] ? objects[1] : objects[0];
    ASSERT_EQ(second.track, first.track + 1) << summary;

    const fs::path log = home / "vistrel.log";
    ASSERT_NO_FATAL_FAILURE(launch(log, composition));
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kMainApplicationServiceName); }, 60))
        << test::fileText(log);
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::fileText(log).find("Opened " + composition.string()) != std::string::npos; }, 60))
        << test::fileText(log);
    // Activation can fail while the window is still being mapped on a busy machine: tried again.
    ASSERT_TRUE(processEventsUntil(
        [&] { return runXdotool("search --onlyvisible --name '^movie$' windowactivate --sync"); }, 60));
    const std::string id = test::commandOutput("xdotool search --onlyvisible --name '^movie$'");
    ASSERT_FALSE(id.empty());
    const auto window = xcb_window_t(std::stoul(id));
    const std::string windowArgument = " --window " + std::to_string(window) + " ";
    // Tall enough for both rows under the preview: the window grows, and the splitter above the
    // timeline (just above the ruler, 40 px over the handle's tip) is dragged up.
    ASSERT_TRUE(runXdotool("windowsize --sync " + std::to_string(window) + " 1400 1000"));
    processEventsFor(0.5);
    QImage shown;
    std::optional<QRect> handle;
    // Once the window has its new size and the handle stays put, the layout has settled.
    processEventsUntil(
        [&] {
            const std::optional<QRect> before = handle;
            shown = test::captureWindow(window);
            handle = shown.size() == QSize(1400, 1000) ? handleIn(shown) : std::nullopt;
            if (!handle || handle != before) {
                processEventsFor(0.2);
                return false;
            }
            return true;
        },
        20);
    ASSERT_TRUE(handle) << "no playhead handle; the window is kept in " << kept(shown, "handle");
    const QPoint splitter(shown.width() / 2, handle->bottom() + 1 - 40 - 2);
    ASSERT_TRUE(runXdotool("mousemove" + windowArgument + std::to_string(splitter.x()) + " " +
                           std::to_string(splitter.y()) + " mousedown 1"));
    for (int step = 1; step <= 4; ++step) {
        processEventsFor(0.05);
        ASSERT_TRUE(runXdotool("mousemove" + windowArgument + std::to_string(splitter.x()) + " " +
                               std::to_string(splitter.y() - 60 * step)));
    }
    ASSERT_TRUE(runXdotool("mouseup 1"));
    processEventsFor(0.5);

    // The clips at 40 px/s, the second track's a row lower.
    std::vector<QRect> bars;
    processEventsUntil(
        [&] {
            shown = test::captureWindow(window);
            bars = shown.isNull() ? std::vector<QRect>{} : clipBarsIn(shown);
            return bars.size() == 2;
        },
        20);
    ASSERT_EQ(bars.size(), 2u) << "the window is kept in " << kept(shown, "bars");
    std::sort(bars.begin(), bars.end(), [](const QRect& a, const QRect& b) { return a.y() < b.y(); });
    EXPECT_EQ(bars[1].y() - bars[0].y(), kRowHeight);
    // Each bar lies between its body's 1-pixel edge lines.
    EXPECT_NEAR(bars[0].width() + 2, (first.end - first.start) * kStoredScale, 1.0);
    EXPECT_NEAR(bars[1].width() + 2, (second.end - second.start) * kStoredScale, 1.0);
    EXPECT_NEAR(bars[1].x() - bars[0].x(), (second.start - first.start) * kStoredScale, 1.0);

    // Dragging the playhead handle 2 s to the right shows the picture at 2 s.
    const QImage atStart = render(composition, 0, "start.png");
    const QImage atTwo = render(composition, 2, "two.png");
    ASSERT_FALSE(atStart.isNull());
    ASSERT_FALSE(atTwo.isNull());
    const std::optional<QRect> canvas =
        test::findCanvas(shown, double(atStart.width()) / atStart.height(), 32, true);
    ASSERT_TRUE(canvas) << "no canvas; the window is kept in " << kept(shown, "canvas");
    handle = handleIn(shown);
    ASSERT_TRUE(handle) << "no playhead handle; the window is kept in " << kept(shown, "handle");
    const QPoint grip = handle->center();
    const int distance = int(std::lround(2 * kStoredScale));
    ASSERT_TRUE(
        runXdotool("mousemove" + windowArgument + std::to_string(grip.x()) + " " + std::to_string(grip.y())));
    ASSERT_TRUE(runXdotool("mousedown 1"));
    for (int step = 1; step <= 4; ++step) {
        processEventsFor(0.05);
        ASSERT_TRUE(runXdotool("mousemove" + windowArgument + std::to_string(grip.x() + distance * step / 4) +
                               " " + std::to_string(grip.y())));
    }
    processEventsFor(0.1);
    ASSERT_TRUE(runXdotool("mouseup 1"));
    const auto preview = [&] { return test::captureWindow(window).copy(*canvas); };
    QImage scrubbed;
    const bool showsTwo = processEventsUntil(
        [&] {
            scrubbed = preview();
            const QImage two = atTwo.scaled(canvas->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage start =
                atStart.scaled(canvas->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return meanDifference(scrubbed, two) <= 4 && meanDifference(scrubbed, start) > 4;
        },
        20);
    EXPECT_TRUE(showsTwo) << "the preview is not the picture at 2 s; the window is kept in "
                          << kept(test::captureWindow(window), "scrub");

    // Ctrl and the wheel turned away from the user over the timeline zoom in, half a unit of
    // magnification a notch: 45 px/s.
    const QPoint overClip = bars[0].center() + QPoint(0, 40);
    ASSERT_TRUE(runXdotool("mousemove" + windowArgument + std::to_string(overClip.x()) + " " +
                           std::to_string(overClip.y())));
    ASSERT_TRUE(runXdotool("keydown ctrl click 4 keyup ctrl"));
    const double zoomed = kStoredScale + 5;
    std::vector<QRect> zoomedBars;
    const bool zoomedIn = processEventsUntil(
        [&] {
            shown = test::captureWindow(window);
            zoomedBars = shown.isNull() ? std::vector<QRect>{} : clipBarsIn(shown);
            if (zoomedBars.size() != 2) return false;
            std::sort(zoomedBars.begin(), zoomedBars.end(),
                      [](const QRect& a, const QRect& b) { return a.y() < b.y(); });
            return std::abs(zoomedBars[1].width() + 2 - (second.end - second.start) * zoomed) <= 1;
        },
        20);
    ASSERT_TRUE(zoomedIn) << "the clips were not zoomed; the window is kept in " << kept(shown, "zoom");
    EXPECT_EQ(zoomedBars[1].y() - zoomedBars[0].y(), kRowHeight);
    EXPECT_NEAR(zoomedBars[1].x() - zoomedBars[0].x(), (second.start - first.start) * zoomed, 1.0);

    // The text clip shows its thumbnails: most of its body is not the plain grey of an empty one.
    const QRect textBody(zoomedBars[1].x(), zoomedBars[1].bottom() + 1, zoomedBars[1].width(), 40);
    const auto shareNotPlain = [&](const QImage& image) {
        int notPlain = 0;
        for (int y = textBody.top(); y <= textBody.bottom(); ++y)
            for (int x = textBody.left(); x <= textBody.right(); ++x)
                notPlain += !hasColour(image, x, y, qRgb(179, 179, 179));
        return double(notPlain) / (textBody.width() * textBody.height());
    };
    EXPECT_TRUE(
        processEventsUntil([&] { return shareNotPlain(shown = test::captureWindow(window)) > 0.5; }, 20))
        << "no thumbnails; the window is kept in " << kept(shown, "thumbnails");

    // Resting on the end of the text clip shows its blue trim handle there.
    const auto blueAt = [&](const QImage& image, const QRect& area) {
        int blue = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                blue += hasColour(image, x, y, qRgb(73, 144, 246));
        return blue;
    };
    const QRect endHandle(zoomedBars[1].right() - 16, zoomedBars[1].top(), 20, 56);
    ASSERT_TRUE(runXdotool("mousemove" + windowArgument + std::to_string(zoomedBars[1].center().x()) + " " +
                           std::to_string(textBody.center().y())));
    processEventsFor(0.2);
    ASSERT_TRUE(runXdotool("mousemove" + windowArgument + std::to_string(zoomedBars[1].right() - 4) + " " +
                           std::to_string(textBody.center().y())));
    EXPECT_TRUE(
        processEventsUntil([&] { return blueAt(shown = test::captureWindow(window), endHandle) > 200; }, 10))
        << "no trim handle; the window is kept in " << kept(shown, "handle");

    // A rubber band from empty space over the text clip alone gives it the selected look.
    const QPoint from(zoomedBars[1].right() + 120, textBody.center().y());
    const QPoint to(zoomedBars[1].center().x(), textBody.bottom() - 4);
    ASSERT_TRUE(runXdotool("mousemove" + windowArgument + std::to_string(from.x()) + " " +
                           std::to_string(from.y()) + " mousedown 1"));
    for (int step = 1; step <= 4; ++step) {
        processEventsFor(0.05);
        ASSERT_TRUE(runXdotool("mousemove" + windowArgument +
                               std::to_string(from.x() + (to.x() - from.x()) * step / 4) + " " +
                               std::to_string(from.y() + (to.y() - from.y()) * step / 4)));
    }
    ASSERT_TRUE(runXdotool("mouseup 1"));
    const QPoint textBar(zoomedBars[1].x() + 4, zoomedBars[1].y() + 2);
    const QPoint recordingBar(zoomedBars[0].x() + 4, zoomedBars[0].y() + 2);
    EXPECT_TRUE(processEventsUntil(
        [&] {
            shown = test::captureWindow(window);
            return !hasColour(shown, textBar.x(), textBar.y(), qRgb(128, 128, 128));
        },
        10))
        << "the text clip does not look selected; the window is kept in " << kept(shown, "selected");
    EXPECT_TRUE(hasColour(shown, recordingBar.x(), recordingBar.y(), qRgb(128, 128, 128)));

    // Resting on the playhead line over the recording opens its action menu to the right of the
    // line; its first item cuts the recording there, which the saved package then shows.
    handle = handleIn(shown);
    ASSERT_TRUE(handle) << "no playhead handle; the window is kept in " << kept(shown, "handle");
    const QPoint onLine(handle->center().x(), zoomedBars[0].top() + 28);
    const QRect bubble(onLine.x() + 24, onLine.y() - 30, 60, 60);
    ASSERT_TRUE(runXdotool("mousemove" + windowArgument + std::to_string(onLine.x() - 30) + " " +
                           std::to_string(onLine.y())));
    processEventsFor(0.3);
    const QImage beforeMenu = test::captureWindow(window).copy(bubble);
    ASSERT_TRUE(runXdotool("mousemove" + windowArgument + std::to_string(onLine.x()) + " " +
                           std::to_string(onLine.y())));
    EXPECT_TRUE(processEventsUntil(
        [&] { return meanDifference(test::captureWindow(window).copy(bubble), beforeMenu) > 10; }, 10))
        << "no action menu; the window is kept in " << kept(test::captureWindow(window), "menu");
    // The first item's middle: the bubble's pointer tip is 8 px inside it, the item 30 px in.
    const QPoint cutItem(onLine.x() + 52, onLine.y());
    ASSERT_TRUE(runXdotool("mousemove" + windowArgument + std::to_string(cutItem.x()) + " " +
                           std::to_string(cutItem.y())));
    processEventsFor(0.2);
    ASSERT_TRUE(runXdotool("click 1"));
    processEventsFor(0.5);
    ASSERT_TRUE(runXdotool("key --clearmodifiers ctrl+s"));
    std::string saved;
    EXPECT_TRUE(processEventsUntil(
        [&] {
            saved = test::commandOutput(std::string(VISTREL_DOCUMENT_TOOL) + " '" + composition.string() +
                                        "' --summary");
            return objectsOf(saved).size() == 3;
        },
        20))
        << saved << "\nthe window is kept in " << kept(test::captureWindow(window), "cut");
}

} // namespace
