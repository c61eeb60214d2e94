// The timeline's strips, track headers and chapter flags in `vistrel PACKAGE` end to end, on a
// package of a recording on track 0 and a text on track 1 stored at 40 px/s: a double click on the
// ruler makes a chapter mark, its flag dragged 2 s right moves it and Ctrl+Z brings it back, the
// first track's eye and lock switch it off and lock it, and a click on the recording's keyframe
// strip shows its attribute rows while a second click hides them. Each change is read back from
// the package saved with Ctrl+S.
#include "platform/foundation/PropertyList.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"
#include "support/TimelineProbes.h"

#include <QImage>
#include <QRect>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <vector>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::hasColour;
using vtl::test::runXdotool;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

constexpr double scalePixels = 40;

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

class StripsProgramTest : public test::ProgramSession {
protected:
    bool click(QPoint point) { return test::clickInWindow(window, point); }
    bool drag(QPoint from, QPoint to) { return test::dragInWindow(window, from, to); }

    std::vector<double> savedChapterTimes(const fs::path& package) {
        return chapterTimesOf(test::documentSummary(package));
    }

    std::string kept(const QImage& shown, const std::string& name) {
        return test::keptPicture(shown, "strips-" + name);
    }
};

TEST_F(StripsProgramTest, ChapterFlagsTrackHeadersAndAttributeRows) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path plain = home / "plain.vistrelcomposition";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 4, 30, "1280x720"));
    ASSERT_TRUE(test::makeComposition(recording, plain));
    ASSERT_TRUE(test::makeComposition(plain, composition, "--add-snippet text_0 --time 1"));
    ASSERT_TRUE(test::storePixelsPerSecond(composition, scalePixels));

    ASSERT_NO_FATAL_FAILURE(launch(composition));
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(composition, "movie"));
    ASSERT_TRUE(runXdotool("windowsize --sync " + window + " 1400 1000"));
    QImage shown;
    std::optional<QRect> handle;
    processEventsUntil(
        [&] {
            const std::optional<QRect> before = handle;
            shown = test::captureWindow(windowXid());
            handle = shown.size() == QSize(1400, 1000) ? test::playheadHandleIn(shown) : std::nullopt;
            if (!handle || handle != before || !test::laidOutForHeight(*handle, 1000)) {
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
    const auto xOf = [&](double seconds) { return zeroX + int(std::lround(seconds * scalePixels)); };

    // A double click on the ruler at 1 s, level with the handle: its second press lands on the
    // handle, which the first click moved under the pointer.
    // On a loaded machine xdotool can be held between the two clicks past the double-click
    // interval; the two single clicks then only move the playhead, and the pair is sent again.
    const QPoint onRuler(xOf(1), handle->center().y());
    std::vector<double> times;
    for (int attempt = 0; attempt < 3 && times.empty(); ++attempt) {
        ASSERT_TRUE(
            runXdotool(test::pointerTo(window, onRuler) + " sleep 0.2 click --repeat 2 --delay 80 1"));
        // The new mark's renaming popover takes the keys once it shows: Return keeps the name and
        // closes it, and the window has the keys again once it has gone. No popover, no mark.
        if (!waitForPopup()) continue;
        ASSERT_TRUE(vtl::test::pressKeys("Return"));
        ASSERT_TRUE(processEventsUntil([&] { return shownPopups().empty(); }, 30)) << "the popover stays";
        if (saveWithCtrlS(composition)) times = savedChapterTimes(composition);
    }
    ASSERT_EQ(times.size(), 1u) << "the double click made one mark";
    EXPECT_NEAR(times[0], 1, 0.05);

    // Its flag, right of the handle, dragged 2 s to the right; then Ctrl+Z.
    const QPoint onFlag(xOf(times[0]) + 30, rulerBottom - 8);
    ASSERT_TRUE(drag(onFlag, onFlag + QPoint(int(2 * scalePixels), 0)));
    ASSERT_TRUE(saveWithCtrlS(composition)) << test::fileText(log);
    times = savedChapterTimes(composition);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NEAR(times[0], 3, 0.05) << "the window is kept in "
                                   << kept(test::captureWindow(windowXid()), "flag");
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+z"));
    processEventsFor(0.3);
    ASSERT_TRUE(saveWithCtrlS(composition)) << test::fileText(log);
    times = savedChapterTimes(composition);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NEAR(times[0], 1, 0.05) << "undo brings the flag back";

    // The first track's eye, then its lock.
    ASSERT_TRUE(click(QPoint(17, rulerBottom + 26)));
    ASSERT_TRUE(click(QPoint(17, rulerBottom + 79)));
    ASSERT_TRUE(saveWithCtrlS(composition)) << test::fileText(log);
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
            shown = test::captureWindow(windowXid());
            return !shown.isNull() && hasColour(shown, inFirstRow.x(), inFirstRow.y(), rowGrey);
        },
        30);
    EXPECT_TRUE(rowsShow) << "the window is kept in " << kept(shown, "rows");
    ASSERT_TRUE(click(onStrip));
    const bool rowsHidden = processEventsUntil(
        [&] {
            shown = test::captureWindow(windowXid());
            return !shown.isNull() && !hasColour(shown, inFirstRow.x(), inFirstRow.y(), rowGrey);
        },
        30);
    EXPECT_TRUE(rowsHidden) << "the window is kept in " << kept(shown, "collapsed");
}

} // namespace
