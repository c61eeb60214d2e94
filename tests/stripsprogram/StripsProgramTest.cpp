// The timeline's strips, track headers and chapter flags in `vistrel PACKAGE` end to end, on a
// package of a recording on track 0 and a text on track 1 stored at 40 px/s: a double click on the
// ruler makes a chapter mark, its flag dragged 2 s right moves it and Ctrl+Z brings it back, the
// first track's eye and lock switch it off and lock it, and a click on the recording's keyframe
// strip shows its attribute rows while a second click hides them. Each change is read back from
// the package saved with Ctrl+S.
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
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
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

constexpr double kScale = 40;

// The document tool stores no scale: the root dictionary of the package's keyed archive gets
// "pixelsPerSecond" added to its keys and values.
bool storeStripsScale(const fs::path& package, double pixelsPerSecond) {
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

// The chapter-mark times of the document tool's summary.
std::vector<double> chapterTimesOf(const std::string& summary) {
    std::vector<double> times;
    std::istringstream lines(summary);
    bool inMarks = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("chapter marks", 0) == 0) {
            inMarks = true;
            continue;
        }
        double time = 0;
        if (inMarks && std::sscanf(line.c_str(), " %lf", &time) == 1) times.push_back(time);
    }
    return times;
}

struct TrackFlags {
    bool disabled = false;
    bool locked = false;
};

// The disabled and locked flags of a track as the package's archive stores them.
std::optional<TrackFlags> trackFlagsIn(const fs::path& package, int trackNumber) {
    Result<PropertyList> read = PropertyList::fromFile(package / "composition");
    if (!read) return std::nullopt;
    const PropertyList* objects = read.value().get("$objects");
    if (!objects || !objects->arrayValue()) return std::nullopt;
    for (const PropertyList& object : *objects->arrayValue()) {
        const PropertyList* id = object.isDictionary() ? object.get("trackID") : nullptr;
        if (!id || id->integerValue() != trackNumber || !object.get("key_disabled")) continue;
        return TrackFlags{object.get("key_disabled")->boolValue().value_or(false),
                          object.get("key_trackLocked") &&
                              object.get("key_trackLocked")->boolValue().value_or(false)};
    }
    return std::nullopt;
}

bool isColour(const QImage& image, int x, int y, QRgb colour) {
    return (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
}

// The playhead handle: the pure red triangle on the ruler, whose tip touches the ruler's bottom.
std::optional<QRect> playheadHandleIn(const QImage& shown) {
    QRect bounds;
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (isColour(shown, x, y, qRgb(255, 0, 0))) {
                bounds = bounds.united(QRect(x, y, 1, 1));
                ++count;
            }
    if (count < 40) return std::nullopt;
    return bounds;
}

class StripsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-strips-" + std::to_string(::getpid()));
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

    std::string at(QPoint point) const {
        return " mousemove --window " + windowId + " " + std::to_string(point.x()) + " " +
               std::to_string(point.y()) + " ";
    }

    bool click(QPoint point) { return runXdotool(at(point) + "sleep 0.2 click 1 sleep 0.3"); }

    bool drag(QPoint from, QPoint to) {
        std::string command = at(from) + "sleep 0.2 mousedown 1 sleep 0.2";
        for (int step = 1; step <= 4; ++step)
            command += at(from + (to - from) * step / 4) + "sleep 0.1";
        return runXdotool(command + " mouseup 1 sleep 0.3");
    }

    // Ctrl+S, waiting until the package's composition file changed.
    bool save(const fs::path& package) {
        const std::string before = test::fileText(package / "composition");
        if (!runXdotool("key ctrl+s")) return false;
        return processEventsUntil([&] { return test::fileText(package / "composition") != before; }, 30);
    }

    std::vector<double> savedChapterTimes(const fs::path& package) {
        return chapterTimesOf(test::commandOutput(std::string(VISTREL_DOCUMENT_TOOL) + " '" +
                                                  package.string() + "' --summary"));
    }

    std::string kept(const QImage& shown, const std::string& name) {
        const fs::path path = fs::temp_directory_path() /
                              ("vistrel-strips-" + name + "-" + std::to_string(::getpid()) + ".png");
        shown.save(QString::fromStdString(path.string()));
        return path.string();
    }

    BusConnection* bus = nullptr;
    fs::path home;
    std::unique_ptr<QProcess> process;
    std::string windowId;
};

TEST_F(StripsProgramTest, ChapterFlagsTrackHeadersAndAttributeRows) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path plain = home / "plain.vistrelcomposition";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                                 "' --seconds 4 --fps 30 --size 1280x720"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() +
                                 "' --save '" + plain.string() + "'"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + plain.string() +
                                 "' --add-snippet text_0 --time 1 --save '" + composition.string() + "'"));
    ASSERT_TRUE(storeStripsScale(composition, kScale));

    const fs::path log = home / "vistrel.log";
    ASSERT_NO_FATAL_FAILURE(launch(log, composition));
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kMainApplicationServiceName); }, 60))
        << test::fileText(log);
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::fileText(log).find("Opened " + composition.string()) != std::string::npos; }, 60))
        << test::fileText(log);
    ASSERT_TRUE(processEventsUntil(
        [&] { return runXdotool("search --onlyvisible --name '^movie$' windowactivate --sync"); }, 60));
    windowId = test::commandOutput("xdotool search --onlyvisible --name '^movie$'");
    while (!windowId.empty() && (windowId.back() == '\n' || windowId.back() == ' '))
        windowId.pop_back();
    ASSERT_FALSE(windowId.empty());
    const auto window = xcb_window_t(std::stoul(windowId));
    ASSERT_TRUE(runXdotool("windowsize --sync " + windowId + " 1400 1000"));
    QImage shown;
    std::optional<QRect> handle;
    processEventsUntil(
        [&] {
            const std::optional<QRect> before = handle;
            shown = test::captureWindow(window);
            handle = shown.size() == QSize(1400, 1000) ? playheadHandleIn(shown) : std::nullopt;
            if (!handle || handle != before) {
                processEventsFor(0.2);
                return false;
            }
            return true;
        },
        20);
    ASSERT_TRUE(handle) << "no playhead handle; the window is kept in " << kept(shown, "handle");
    // The handle's tip marks time 0 on the ruler's bottom edge; the track headers start there.
    const int zeroX = handle->center().x();
    const int rulerBottom = handle->bottom() + 1;
    const auto xOf = [&](double seconds) { return zeroX + int(std::lround(seconds * kScale)); };

    // A double click on the ruler at 1 s, level with the handle: its second press lands on the
    // handle, which the first click moved under the pointer.
    const QPoint onRuler(xOf(1), handle->center().y());
    ASSERT_TRUE(runXdotool(at(onRuler) + "sleep 0.2 click --repeat 2 --delay 80 1 sleep 0.5"));
    // The new mark's renaming popover has the keys: Return keeps the name and closes it.
    ASSERT_TRUE(runXdotool("key Return sleep 0.3"));
    ASSERT_TRUE(save(composition)) << test::fileText(log);
    std::vector<double> times = savedChapterTimes(composition);
    ASSERT_EQ(times.size(), 1u) << "the double click made one mark";
    EXPECT_NEAR(times[0], 1, 0.05);

    // Its flag, right of the handle, dragged 2 s to the right; then Ctrl+Z.
    const QPoint onFlag(xOf(times[0]) + 30, rulerBottom - 8);
    ASSERT_TRUE(drag(onFlag, onFlag + QPoint(int(2 * kScale), 0)));
    ASSERT_TRUE(save(composition)) << test::fileText(log);
    times = savedChapterTimes(composition);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NEAR(times[0], 3, 0.05) << "the window is kept in " << kept(test::captureWindow(window), "flag");
    ASSERT_TRUE(runXdotool("key ctrl+z"));
    processEventsFor(0.3);
    ASSERT_TRUE(save(composition)) << test::fileText(log);
    times = savedChapterTimes(composition);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NEAR(times[0], 1, 0.05) << "undo brings the flag back";

    // The first track's eye, then its lock.
    ASSERT_TRUE(click(QPoint(17, rulerBottom + 26)));
    ASSERT_TRUE(click(QPoint(17, rulerBottom + 79)));
    ASSERT_TRUE(save(composition)) << test::fileText(log);
    const std::optional<TrackFlags> flags = trackFlagsIn(composition, 0);
    ASSERT_TRUE(flags);
    EXPECT_TRUE(flags->disabled);
    EXPECT_TRUE(flags->locked);

    // The recording's keyframe strip, below its body: rows of light grey bands under it.
    const QPoint onStrip(xOf(2), rulerBottom + 72 + 17);
    const QPoint inFirstRow(xOf(4) - 4, rulerBottom + 106 + 14);
    const QRgb rowGrey = qRgb(200, 200, 200);
    ASSERT_TRUE(click(onStrip));
    const bool rowsShow = processEventsUntil(
        [&] {
            shown = test::captureWindow(window);
            return !shown.isNull() && isColour(shown, inFirstRow.x(), inFirstRow.y(), rowGrey);
        },
        10);
    EXPECT_TRUE(rowsShow) << "the window is kept in " << kept(shown, "rows");
    ASSERT_TRUE(click(onStrip));
    const bool rowsHidden = processEventsUntil(
        [&] {
            shown = test::captureWindow(window);
            return !shown.isNull() && !isColour(shown, inFirstRow.x(), inFirstRow.y(), rowGrey);
        },
        10);
    EXPECT_TRUE(rowsHidden) << "the window is kept in " << kept(shown, "collapsed");
}

} // namespace
