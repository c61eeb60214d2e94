// The timeline of `vistrel PACKAGE` end to end, on a package of two tracks stored at 40 px/s: the
// clips lie at that scale on rows 106 px apart, dragging the playhead handle shows that time in
// the preview, Ctrl+wheel over the timeline zooms the clips, a text clip shows its thumbnails,
// resting on a clip's end shows its trim handle, a rubber band selects the clip it covers and
// resting on the playhead over a clip opens its action menu, whose cut splits the clip. Shape
// clips show their pictures once opened, cut and brought back by an undo; Left and Right nudge
// the selected clip while the timeline has the keys; a transition's handles move where its blend
// starts and ends, one undo step each. The divider above the timeline, dragged up, shows more rows.
#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTransition.h"
#include "objects/RectangularObjectArchiving.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"
#include "support/SavedComposition.h"
#include "support/TimeMoveKeyForTests.h"
#include "support/TimelineProbes.h"

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::hasColour;
using vtl::test::ListedObject;
using vtl::test::runXdotool;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

constexpr double storedScale = 40;
constexpr int rowHeight = 106;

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

// The clips' bars only: below the ruler's playhead handle (the inspector beside the canvas has grey
// wells of the same colour).
std::vector<QRect> clipBarsIn(const QImage& shown) {
    std::vector<QRect> bars = topBarsIn(shown);
    if (const std::optional<QRect> handle = test::playheadHandleIn(shown))
        std::erase_if(bars, [&](const QRect& bar) { return bar.y() <= handle->bottom(); });
    return bars;
}

// The mean absolute difference of red, green and blue, compared at most 240 pixels wide.
double meanDifference(const QImage& a, const QImage& b) {
    return test::differenceAtCheckingSize(a, b).mean;
}

// The row of the divider between the preview and the timeline: the one-pixel grey line nearest
// above the ruler whose playhead handle is given.
std::optional<int> dividerAbove(const QImage& shown, const QRect& handle) {
    const int x = shown.width() / 2;
    for (int y = handle.top(); y > handle.top() - 120 && y > 0; --y)
        if (hasColour(shown, x, y, qRgb(172, 172, 172)) || hasColour(shown, x, y, qRgb(202, 202, 202)))
            return y;
    return std::nullopt;
}

// Two filled shapes on the first track, 0 to 3 s and `secondStart` to 6 s, blended by a transition
// over their overlap; the timeline stored at 40 px/s.
void makeBlendedShapes(const fs::path& path, double secondStart = 2) {
    package::registerDocumentClasses();
    registerVisualObjectClasses();
    CompositionTransition::registerClasses();
    CompositionDocument document;
    CompositionObjectsContainer& container = *document.objectsContainer();
    container.setCanvasSize({640, 360});
    const auto shape = [&](double start, double end, const RGBAColor& colour) {
        auto made = makeModelObject<CompositionShapeObject>(&container);
        made->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        made->setRect(Rect(100, 100, 160, 90), 0);
        made->setColor(colour, 0);
        made->setFilled(true, 0);
        made->setContainerTrack(container.trackByNumber(0));
        container.addObjectAndAssignFreeTrackID(made, TrackAssignment::KeepTrack);
        return made;
    };
    const auto from = shape(0, 3, RGBAColor::device(0.8, 0.3, 0.2, 1));
    const auto to = shape(secondStart, 6, RGBAColor::device(0.2, 0.3, 0.8, 1));
    auto transition = CompositionTransition::transitionWithObjects(from, to, &container);
    ASSERT_TRUE(transition);
    transition->setupTimes();
    transition->setContainerTrack(to->containerTrack());
    container.addObjectAndAssignFreeTrackID(transition, TrackAssignment::KeepTrack);
    const Status written = document.writeSafelyToURL(path.string(), PackageIcon::Skip);
    ASSERT_TRUE(written.ok()) << written.error();
    ASSERT_TRUE(test::storePixelsPerSecond(path, storedScale));
}

// Where the saved transition's blend starts and ends, in composition time.
std::optional<std::pair<double, double>> savedBlend(const fs::path& package) {
    const std::optional<package::RootValues> values = test::readSavedComposition(package);
    if (!values) return std::nullopt;
    for (const auto& object : values->container->objects())
        if (const auto* transition = dynamic_cast<const CompositionTransition*>(object.get()))
            return std::pair{transition->transitionStartTimeInGlobalTime(),
                             transition->transitionEndTimeInGlobalTime()};
    return std::nullopt;
}

// The share of the body under a clip's bar (40 px high) that is not the plain grey of a body
// without pictures.
double shareNotPlain(const QImage& shown, const QRect& bar) {
    const QRect body(bar.x(), bar.bottom() + 1, bar.width(), 40);
    int notPlain = 0;
    for (int y = body.top(); y <= body.bottom(); ++y)
        for (int x = body.left(); x <= body.right(); ++x)
            notPlain += !hasColour(shown, x, y, qRgb(179, 179, 179));
    return double(notPlain) / (body.width() * body.height());
}

class TimelineProgramTest : public test::ProgramSession {
protected:
    // Keeps a picture of the window for a failure's message.
    std::string kept(const QImage& shown, const std::string& name) {
        return test::keptPicture(shown, "timeline-" + name);
    }

    // A recording of 6 s with an arrow from 0.5 to 4.5 s on the second track and a light arrow
    // from 2 to 6 s on the third, its timeline stored at 40 px/s.
    void makeArrows(const fs::path& composition) {
        const fs::path recording = home / "clip.vistrelRecord";
        const fs::path plain = home / "plain.vistrelcomposition";
        const fs::path one = home / "one.vistrelcomposition";
        ASSERT_TRUE(test::makeSyntheticRecording(recording, 6, 30, "1280x720"));
        ASSERT_TRUE(test::makeComposition(recording, plain));
        ASSERT_TRUE(test::makeComposition(plain, one, "--add-snippet arrow_0 --time 0.5"));
        ASSERT_TRUE(test::makeComposition(one, composition, "--add-snippet arrow_1 --time 2"));
        ASSERT_TRUE(test::storePixelsPerSecond(composition, storedScale));
        ASSERT_EQ(test::listedObjectsOf(test::documentSummary(composition)).size(), 3u);
    }

    // Opens the package, makes the window 1400 × 1000 and drags the divider above the timeline
    // 240 px up, so three rows show; answers the window as shown then, with its playhead handle.
    void openTall(const fs::path& composition, const std::string& title) {
        ASSERT_NO_FATAL_FAILURE(launch(composition));
        ASSERT_TRUE(programOnBus()) << test::fileText(log);
        ASSERT_TRUE(windowOpened(composition, title));
        ASSERT_TRUE(runXdotool("windowsize --sync " + window + " 1400 1000"));
        std::optional<QRect> handle;
        // Once the window has its new size and the handle stays put where that size lays it out, the
        // layout has settled.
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
        const std::optional<int> divider = dividerAbove(shown, *handle);
        ASSERT_TRUE(divider) << "no divider above the ruler; the window is kept in "
                             << kept(shown, "divider");
        const QPoint splitter(shown.width() / 2, *divider);
        ASSERT_TRUE(test::dragInWindow(window, splitter, splitter - QPoint(0, 240)));
        processEventsUntil(
            [&] {
                shown = test::captureWindow(windowXid());
                grip = test::playheadHandleIn(shown);
                return grip && grip->bottom() < handle->bottom() - 200;
            },
            20);
        ASSERT_TRUE(grip) << "the window is kept in " << kept(shown, "divider");
    }

    // The clips' bars once there are `count`, rows top down and left to right within a row. The
    // pointer rests away from the timeline first: a menu that resting on the playhead opens would
    // cover a bar.
    std::vector<QRect> barsOnceThereAre(std::size_t count) {
        runXdotool("mousemove 0 0");
        std::vector<QRect> bars;
        processEventsUntil([&] { return (bars = barsNow()).size() == count; }, 20);
        return bars;
    }

    // Waits until the body under each bar shows more than its plain grey.
    ::testing::AssertionResult bodiesShowPictures(const std::vector<QRect>& bars, const std::string& name) {
        const bool shows = processEventsUntil(
            [&] {
                shown = test::captureWindow(windowXid());
                return std::all_of(bars.begin(), bars.end(),
                                   [&](const QRect& bar) { return shareNotPlain(shown, bar) > 0.3; });
            },
            20);
        if (shows) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "a clip body is plain grey; the window is kept in " << kept(shown, name);
    }

    // A recording of 4 s (coloured blocks on a gradient that move from second to second) on the
    // first track and a text over it from 1 s on the second, its timeline stored at 40 px/s,
    // opened tall; `first` and `second` are the clips as the package lists them.
    void openTextOverRecording() {
        const fs::path recording = home / "clip.vistrelRecord";
        const fs::path plain = home / "plain.vistrelcomposition";
        composition = home / "movie.vistrelcomposition";
        ASSERT_TRUE(test::makeSyntheticRecording(recording, 4, 30, "1280x720"));
        ASSERT_TRUE(test::makeComposition(recording, plain));
        ASSERT_TRUE(test::makeComposition(plain, composition, "--add-snippet text_0 --time 1"));
        ASSERT_TRUE(test::storePixelsPerSecond(composition, storedScale));
        const std::string summary = test::documentSummary(composition);
        const std::vector<ListedObject> objects = test::listedObjectsOf(summary);
        ASSERT_EQ(objects.size(), 2u) << summary;
        first = objects[0].track <= objects[1].track ? objects[0] : objects[1];
        second = objects[0].track <= objects[1].track ? objects[1] : objects[0];
        ASSERT_EQ(second.track, first.track + 1) << summary;
        ASSERT_NO_FATAL_FAILURE(openTall(composition, "movie"));
    }

    // The clips' bars as the window shows them now, rows top down and left to right within a row.
    std::vector<QRect> barsNow() {
        shown = test::captureWindow(windowXid());
        std::vector<QRect> bars = shown.isNull() ? std::vector<QRect>{} : clipBarsIn(shown);
        std::sort(bars.begin(), bars.end(), [](const QRect& a, const QRect& b) {
            return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
        });
        return bars;
    }

    // The shapes' bars either side of a transition body, under the ruler (the transition's red
    // marks are as red as the playhead handle, so the handle's bounds reach down to them): where
    // 0 s lies and the height of the transition's body.
    void findTransitionBody(const std::string& keptName, int& zero, int& bodyY) {
        std::vector<QRect> bars;
        processEventsUntil(
            [&] {
                shown = test::captureWindow(windowXid());
                bars = shown.isNull() ? std::vector<QRect>{} : topBarsIn(shown);
                std::erase_if(bars, [&](const QRect& bar) { return bar.y() <= grip->top() + 20; });
                return bars.size() == 2;
            },
            20);
        ASSERT_EQ(bars.size(), 2u) << "the window is kept in " << kept(shown, keptName);
        std::sort(bars.begin(), bars.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
        zero = bars[0].x() - 1;
        bodyY = bars[0].y() + 16 + 20;
    }

    // The part of the window at `region` once the playhead shows at `playheadX` and the part holds
    // still in two captures running: a click on the ruler and thumbnails still arriving are drawn a
    // while later on a busy machine.
    QImage settledPart(const QRect& region, int playheadX) {
        QImage part, last;
        processEventsUntil(
            [&] {
                shown = test::captureWindow(windowXid());
                const std::optional<QRect> handle =
                    shown.isNull() ? std::nullopt : test::playheadHandleIn(shown);
                last = std::exchange(part, shown.isNull() ? QImage() : shown.copy(region));
                if (!handle || std::abs(handle->center().x() - playheadX) > 3 || part.isNull() ||
                    part != last) {
                    processEventsFor(0.2);
                    return false;
                }
                return true;
            },
            30);
        return part;
    }

    // A click on the ruler at that time (the handle's tip marks 0 s before anything moved it).
    void clickRulerAt(double seconds) {
        const QPoint at(zeroX + int(std::lround(seconds * storedScale)), grip->top() + 2);
        ASSERT_TRUE(test::clickInWindow(window, at));
    }

    QImage shown;
    std::optional<QRect> grip;
    int zeroX = 0;
    fs::path composition;
    ListedObject first;
    ListedObject second;
};

TEST_F(TimelineProgramTest, ClipsLieAtTheStoredScaleOnRowsApart) {
    ASSERT_NO_FATAL_FAILURE(openTextOverRecording());
    const std::vector<QRect> bars = barsOnceThereAre(2);
    ASSERT_EQ(bars.size(), 2u) << "the window is kept in " << kept(shown, "bars");
    EXPECT_EQ(bars[1].y() - bars[0].y(), rowHeight);
    // Each bar lies between its body's 1-pixel edge lines.
    EXPECT_NEAR(bars[0].width() + 2, (first.end - first.start) * storedScale, 1.0);
    EXPECT_NEAR(bars[1].width() + 2, (second.end - second.start) * storedScale, 1.0);
    EXPECT_NEAR(bars[1].x() - bars[0].x(), (second.start - first.start) * storedScale, 1.0);
}

TEST_F(TimelineProgramTest, DraggingThePlayheadHandleShowsThatTimeInThePreview) {
    ASSERT_NO_FATAL_FAILURE(openTextOverRecording());
    ASSERT_EQ(barsOnceThereAre(2).size(), 2u) << "the window is kept in " << kept(shown, "bars");
    const QImage atStart = test::renderedPicture(composition, 0, home / "start.png");
    const QImage atTwo = test::renderedPicture(composition, 2, home / "two.png");
    ASSERT_FALSE(atStart.isNull());
    ASSERT_FALSE(atTwo.isNull());
    const std::optional<QRect> canvas =
        test::findCanvas(shown, double(atStart.width()) / atStart.height(), 32, true);
    ASSERT_TRUE(canvas) << "no canvas; the window is kept in " << kept(shown, "canvas");
    const QPoint handle = grip->center();
    const int distance = int(std::lround(2 * storedScale));
    ASSERT_TRUE(test::dragInWindow(window, handle, handle + QPoint(distance, 0)));
    const auto preview = [&] { return test::captureWindow(windowXid()).copy(*canvas); };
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
                          << kept(test::captureWindow(windowXid()), "scrub");
}

TEST_F(TimelineProgramTest, CtrlAndTheWheelOverTheTimelineZoomTheClips) {
    ASSERT_NO_FATAL_FAILURE(openTextOverRecording());
    const std::vector<QRect> bars = barsOnceThereAre(2);
    ASSERT_EQ(bars.size(), 2u) << "the window is kept in " << kept(shown, "bars");
    // The wheel turned away from the user: half a unit of magnification a notch, 45 px/s.
    ASSERT_TRUE(runXdotool(test::pointerTo(window, bars[0].center() + QPoint(0, 40))));
    ASSERT_TRUE(runXdotool("keydown ctrl click 4 keyup ctrl"));
    const double zoomed = storedScale + 5;
    std::vector<QRect> zoomedBars;
    const bool zoomedIn = processEventsUntil(
        [&] {
            zoomedBars = barsNow();
            return zoomedBars.size() == 2 &&
                   std::abs(zoomedBars[1].width() + 2 - (second.end - second.start) * zoomed) <= 1;
        },
        20);
    ASSERT_TRUE(zoomedIn) << "the clips were not zoomed; the window is kept in " << kept(shown, "zoom");
    EXPECT_EQ(zoomedBars[1].y() - zoomedBars[0].y(), rowHeight);
    EXPECT_NEAR(zoomedBars[1].x() - zoomedBars[0].x(), (second.start - first.start) * zoomed, 1.0);
}

TEST_F(TimelineProgramTest, ATextClipShowsItsThumbnailsAndRestingOnItsEndShowsItsTrimHandle) {
    ASSERT_NO_FATAL_FAILURE(openTextOverRecording());
    const std::vector<QRect> bars = barsOnceThereAre(2);
    ASSERT_EQ(bars.size(), 2u) << "the window is kept in " << kept(shown, "bars");
    // Most of the text clip's body is not the plain grey of an empty one.
    const QRect textBody(bars[1].x(), bars[1].bottom() + 1, bars[1].width(), 40);
    EXPECT_TRUE(processEventsUntil(
        [&] { return shareNotPlain(shown = test::captureWindow(windowXid()), bars[1]) > 0.5; }, 20))
        << "no thumbnails; the window is kept in " << kept(shown, "thumbnails");

    // Resting on the end of the text clip shows its blue trim handle there.
    const auto blueAt = [&](const QImage& image, const QRect& area) {
        int blue = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                blue += hasColour(image, x, y, qRgb(73, 144, 246));
        return blue;
    };
    const QRect endHandle(bars[1].right() - 16, bars[1].top(), 20, 56);
    ASSERT_TRUE(runXdotool(test::pointerTo(window, QPoint(bars[1].center().x(), textBody.center().y()))));
    processEventsFor(0.2);
    ASSERT_TRUE(runXdotool(test::pointerTo(window, QPoint(bars[1].right() - 4, textBody.center().y()))));
    EXPECT_TRUE(processEventsUntil(
        [&] { return blueAt(shown = test::captureWindow(windowXid()), endHandle) > 200; }, 10))
        << "no trim handle; the window is kept in " << kept(shown, "handle");
}

TEST_F(TimelineProgramTest, ARubberBandFromEmptySpaceSelectsTheClipItCoversAlone) {
    ASSERT_NO_FATAL_FAILURE(openTextOverRecording());
    const std::vector<QRect> bars = barsOnceThereAre(2);
    ASSERT_EQ(bars.size(), 2u) << "the window is kept in " << kept(shown, "bars");
    const QRect textBody(bars[1].x(), bars[1].bottom() + 1, bars[1].width(), 40);
    const QPoint from(bars[1].right() + 120, textBody.center().y());
    const QPoint to(bars[1].center().x(), textBody.bottom() - 4);
    ASSERT_TRUE(test::dragInWindow(window, from, to));
    // The text clip takes the selected look; the recording keeps the plain one.
    const QPoint textBar(bars[1].x() + 4, bars[1].y() + 2);
    const QPoint recordingBar(bars[0].x() + 4, bars[0].y() + 2);
    EXPECT_TRUE(processEventsUntil(
        [&] {
            shown = test::captureWindow(windowXid());
            return !hasColour(shown, textBar.x(), textBar.y(), qRgb(128, 128, 128));
        },
        10))
        << "the text clip does not look selected; the window is kept in " << kept(shown, "selected");
    EXPECT_TRUE(hasColour(shown, recordingBar.x(), recordingBar.y(), qRgb(128, 128, 128)));
    // What the band selected is what Delete removes: the saved package keeps the recording alone.
    ASSERT_NO_FATAL_FAILURE(pressKeys("Delete"));
    ASSERT_TRUE(saveWithCtrlS(composition));
    const std::string saved = test::documentSummary(composition);
    const std::vector<ListedObject> left = test::listedObjectsOf(saved);
    ASSERT_EQ(left.size(), 1u) << saved;
    EXPECT_EQ(left[0].track, first.track) << saved;
    EXPECT_NEAR(left[0].start, first.start, 1e-6) << saved;
}

TEST_F(TimelineProgramTest, RestingOnThePlayheadOverAClipOpensItsMenuWhoseCutSplitsTheClip) {
    ASSERT_NO_FATAL_FAILURE(openTextOverRecording());
    const std::vector<QRect> bars = barsOnceThereAre(2);
    ASSERT_EQ(bars.size(), 2u) << "the window is kept in " << kept(shown, "bars");
    // The playhead moved to 2 s on the ruler; resting on its line over the recording opens the
    // recording's action menu to the right of the line.
    zeroX = bars[0].x() - 1;
    ASSERT_NO_FATAL_FAILURE(clickRulerAt(2.0));
    const QPoint onLine(zeroX + int(std::lround(2.0 * storedScale)), bars[0].top() + 28);
    const QRect bubble(onLine.x() + 24, onLine.y() - 30, 60, 60);
    ASSERT_TRUE(runXdotool(test::pointerTo(window, QPoint(onLine.x() - 30, onLine.y()))));
    const QImage beforeMenu = settledPart(bubble, onLine.x());
    ASSERT_TRUE(runXdotool(test::pointerTo(window, onLine)));
    EXPECT_TRUE(processEventsUntil(
        [&] { return meanDifference(test::captureWindow(windowXid()).copy(bubble), beforeMenu) > 10; }, 10))
        << "no action menu; the window is kept in " << kept(test::captureWindow(windowXid()), "menu");
    // The first item's middle: the bubble's pointer tip is 8 px inside it, the item 30 px in. It
    // cuts the recording at the playhead, which the saved package shows.
    ASSERT_TRUE(test::clickInWindow(window, onLine + QPoint(52, 0)));
    ASSERT_TRUE(saveWithCtrlS(composition));
    const std::string saved = test::documentSummary(composition);
    std::vector<ListedObject> pieces = test::listedObjectsOf(saved);
    std::erase_if(pieces, [&](const ListedObject& o) { return o.track != first.track; });
    std::sort(pieces.begin(), pieces.end(),
              [](const ListedObject& a, const ListedObject& b) { return a.start < b.start; });
    ASSERT_EQ(pieces.size(), 2u) << "no cut; " << saved << "\nthe window is kept in "
                                 << kept(test::captureWindow(windowXid()), "cut");
    EXPECT_NEAR(pieces[0].end, pieces[1].start, 0.002) << saved;
    EXPECT_NEAR(pieces[1].start, 2.0, 0.05) << saved;
}

TEST_F(TimelineProgramTest, ShapeClipsShowTheirPicturesFromTheStartAndAfterASplitAndAnUndo) {
    const fs::path composition = home / "arrows.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makeArrows(composition));
    ASSERT_NO_FATAL_FAILURE(openTall(composition, "arrows"));
    const std::vector<QRect> bars = barsOnceThereAre(3);
    ASSERT_EQ(bars.size(), 3u) << "the window is kept in " << kept(shown, "bars");
    // Where a clip's bar lies from its times and its row (the recording's starts at 0 s); and the
    // objects the saved package holds.
    const auto barOf = [&](double start, double end, int row) {
        const int x = bars[0].x() + int(std::lround(start * storedScale));
        return QRect(x + 1, bars[std::size_t(row)].y(), int(std::lround((end - start) * storedScale)) - 4,
                     16);
    };
    const auto savedCount = [&] {
        return saveWithCtrlS(composition) ? test::listedObjectsOf(test::documentSummary(composition)).size()
                                          : std::size_t(0);
    };
    // A click where no clip lies: nothing selected, so no body shows the selection's tint.
    const auto deselect = [&] {
        ASSERT_TRUE(test::clickInWindow(window, barOf(0.6, 1.0, 2).center() + QPoint(0, 28)));
    };

    // Nothing touched: both arrows show their pictures.
    EXPECT_TRUE(bodiesShowPictures({barOf(0.5, 4.5, 1), barOf(2, 6, 2)}, "opened"));

    // The first arrow cut at 2.5 s by the first item of the action menu that resting on the
    // playhead line over it opens: both pieces show theirs.
    zeroX = bars[0].x() - 1;
    ASSERT_NO_FATAL_FAILURE(clickRulerAt(2.5));
    const QPoint onLine(zeroX + int(std::lround(2.5 * storedScale)), barOf(0.5, 4.5, 1).y() + 16 + 12);
    const QRect bubble(onLine.x() + 24, onLine.y() - 30, 60, 60);
    ASSERT_TRUE(runXdotool(test::pointerTo(window, onLine - QPoint(30, 0))));
    const QImage beforeMenu = settledPart(bubble, onLine.x());
    ASSERT_TRUE(runXdotool(test::pointerTo(window, onLine)));
    ASSERT_TRUE(processEventsUntil(
        [&] { return meanDifference(test::captureWindow(windowXid()).copy(bubble), beforeMenu) > 10; }, 10))
        << "no action menu; the window is kept in " << kept(test::captureWindow(windowXid()), "menu");
    ASSERT_TRUE(test::clickInWindow(window, onLine + QPoint(52, 0)));
    ASSERT_EQ(savedCount(), 4u) << "no cut; the window is kept in "
                                << kept(test::captureWindow(windowXid()), "cut");
    ASSERT_NO_FATAL_FAILURE(deselect());
    EXPECT_TRUE(bodiesShowPictures({barOf(0.5, 2.5, 1), barOf(2.5, 4.5, 1), barOf(2, 6, 2)}, "cut"));

    // The later piece deleted and brought back by an undo shows its picture again.
    ASSERT_TRUE(test::clickInWindow(window, barOf(2.5, 4.5, 1).center() + QPoint(0, 28)));
    ASSERT_TRUE(vtl::test::pressKeys("Delete"));
    ASSERT_EQ(savedCount(), 3u) << "no deletion; the window is kept in "
                                << kept(test::captureWindow(windowXid()), "deleted");
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+z"));
    ASSERT_EQ(savedCount(), 4u) << "no undo; the window is kept in "
                                << kept(test::captureWindow(windowXid()), "undone");
    ASSERT_NO_FATAL_FAILURE(deselect());
    EXPECT_TRUE(bodiesShowPictures({barOf(0.5, 2.5, 1), barOf(2.5, 4.5, 1), barOf(2, 6, 2)}, "undone"));
}

TEST_F(TimelineProgramTest, LeftAndRightNudgeTheSelectedClipWhileTheTimelineHasTheKeys) {
    const fs::path composition = home / "arrows.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makeArrows(composition));
    ASSERT_NO_FATAL_FAILURE(openTall(composition, "arrows"));
    const std::vector<QRect> bars = barsOnceThereAre(3);
    ASSERT_EQ(bars.size(), 3u) << "the window is kept in " << kept(shown, "bars");
    // A click selects the first arrow and gives the timeline the keys: three frames right, one
    // back, at 60 frames a second.
    ASSERT_TRUE(test::clickInWindow(window, bars[1].center() + QPoint(0, 28)));
    ASSERT_NO_FATAL_FAILURE(pressKeys("Right Right Right Left"));
    ASSERT_TRUE(saveWithCtrlS(composition));
    const std::string saved = test::documentSummary(composition);
    const std::vector<ListedObject> objects = test::listedObjectsOf(saved);
    ASSERT_EQ(objects.size(), 3u) << saved;
    const auto arrow =
        std::find_if(objects.begin(), objects.end(), [](const ListedObject& o) { return o.track == 1; });
    ASSERT_NE(arrow, objects.end()) << saved;
    EXPECT_NEAR(arrow->start, 0.5 + 2.0 / 60, 0.002) << saved;
    EXPECT_NEAR(arrow->end, 4.5 + 2.0 / 60, 0.002) << saved;
}

TEST_F(TimelineProgramTest, CtrlBSplitsTheSelectedClipOnceThePlayheadIsMovedIntoIt) {
    const fs::path composition = home / "arrows.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makeArrows(composition));
    ASSERT_NO_FATAL_FAILURE(openTall(composition, "arrows"));
    const std::vector<QRect> bars = barsOnceThereAre(3);
    ASSERT_EQ(bars.size(), 3u) << "the window is kept in " << kept(shown, "bars");
    // The first arrow selected with the playhead at 0 s, before it; then the playhead moved into it
    // on the ruler, with no menu opened between.
    ASSERT_TRUE(test::clickInWindow(window, bars[1].center() + QPoint(0, 28)));
    zeroX = bars[0].x() - 1;
    ASSERT_NO_FATAL_FAILURE(clickRulerAt(2.5));
    ASSERT_NO_FATAL_FAILURE(pressKeys("ctrl+b"));
    ASSERT_TRUE(saveWithCtrlS(composition));
    const std::string saved = test::documentSummary(composition);
    std::vector<ListedObject> arrows = test::listedObjectsOf(saved);
    std::erase_if(arrows, [](const ListedObject& o) { return o.track != 1; });
    std::sort(arrows.begin(), arrows.end(),
              [](const ListedObject& a, const ListedObject& b) { return a.start < b.start; });
    ASSERT_EQ(arrows.size(), 2u) << "no cut; " << saved;
    EXPECT_NEAR(arrows[0].start, 0.5, 0.002) << saved;
    EXPECT_NEAR(arrows[0].end, arrows[1].start, 0.002) << saved;
    EXPECT_NEAR(arrows[1].start, 2.5, 0.05) << saved;
    EXPECT_NEAR(arrows[1].end, 4.5, 0.002) << saved;
}

TEST_F(TimelineProgramTest, ATransitionsHandlesMoveWhereItsBlendStartsAndEnds) {
    const fs::path composition = home / "blend.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makeBlendedShapes(composition));
    const std::optional<std::pair<double, double>> made = savedBlend(composition);
    ASSERT_TRUE(made);
    ASSERT_NEAR(made->first, 2.0, 1e-6);
    ASSERT_NEAR(made->second, 3.0, 1e-6);
    ASSERT_NO_FATAL_FAILURE(openTall(composition, "blend"));
    int zero = 0, bodyY = 0;
    ASSERT_NO_FATAL_FAILURE(findTransitionBody("bars", zero, bodyY));
    const auto xAt = [&](double seconds) { return zero + int(std::lround(seconds * storedScale)); };
    const auto blendAfterSaving = [&] {
        return saveWithCtrlS(composition) ? savedBlend(composition) : std::nullopt;
    };

    // The beginning handle, shown by resting on it, dragged half a second right; then the end
    // handle a quarter of a second left.
    ASSERT_TRUE(runXdotool(test::pointerTo(window, QPoint(xAt(2.5), bodyY))));
    processEventsFor(0.3);
    ASSERT_TRUE(test::dragInWindow(window, QPoint(xAt(2.0) + 6, bodyY), QPoint(xAt(2.5) + 6, bodyY)));
    std::optional<std::pair<double, double>> blend = blendAfterSaving();
    ASSERT_TRUE(blend) << "the window is kept in " << kept(test::captureWindow(windowXid()), "blend");
    EXPECT_NEAR(blend->first, 2.5, 0.03);
    EXPECT_NEAR(blend->second, 3.0, 1e-6);
    ASSERT_TRUE(test::dragInWindow(window, QPoint(xAt(3.0) - 6, bodyY), QPoint(xAt(2.75) - 6, bodyY)));
    blend = blendAfterSaving();
    ASSERT_TRUE(blend);
    EXPECT_NEAR(blend->first, 2.5, 0.03);
    EXPECT_NEAR(blend->second, 2.75, 0.03);

    // Each drag is one step: two undos bring the whole overlap back.
    ASSERT_NO_FATAL_FAILURE(pressKeys("ctrl+z"));
    blend = blendAfterSaving();
    ASSERT_TRUE(blend);
    EXPECT_NEAR(blend->first, 2.5, 0.03);
    EXPECT_NEAR(blend->second, 3.0, 1e-6);
    ASSERT_NO_FATAL_FAILURE(pressKeys("ctrl+z"));
    blend = blendAfterSaving();
    ASSERT_TRUE(blend);
    EXPECT_NEAR(blend->first, 2.0, 1e-6);
    EXPECT_NEAR(blend->second, 3.0, 1e-6);
}

// A transition body narrower than two handles (half a second, 20 px): its handles share the body,
// and each can still be taken and dragged, the context button over neither.
TEST_F(TimelineProgramTest, ANarrowTransitionsHandlesCanBothBeDragged) {
    const fs::path composition = home / "narrow.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makeBlendedShapes(composition, 2.5));
    const std::optional<std::pair<double, double>> made = savedBlend(composition);
    ASSERT_TRUE(made);
    ASSERT_NEAR(made->first, 2.5, 1e-6);
    ASSERT_NEAR(made->second, 3.0, 1e-6);
    ASSERT_NO_FATAL_FAILURE(openTall(composition, "narrow"));
    int zero = 0, bodyY = 0;
    ASSERT_NO_FATAL_FAILURE(findTransitionBody("narrow-bars", zero, bodyY));
    const auto xAt = [&](double seconds) { return zero + int(std::lround(seconds * storedScale)); };
    const auto blendAfterSaving = [&] {
        return saveWithCtrlS(composition) ? savedBlend(composition) : std::nullopt;
    };

    // Each handle is 10 px wide: the beginning one is taken 3 px into the body, after the pointer
    // rested on the body (which shows its context button).
    ASSERT_TRUE(runXdotool(test::pointerTo(window, QPoint(xAt(2.75), bodyY))));
    processEventsFor(0.3);
    ASSERT_TRUE(test::dragInWindow(window, QPoint(xAt(2.5) + 3, bodyY), QPoint(xAt(2.65) + 3, bodyY)));
    std::optional<std::pair<double, double>> blend = blendAfterSaving();
    ASSERT_TRUE(blend) << "the window is kept in " << kept(test::captureWindow(windowXid()), "narrow");
    EXPECT_NEAR(blend->first, 2.65, 0.03)
        << "the window is kept in " << kept(test::captureWindow(windowXid()), "narrow-start");
    EXPECT_NEAR(blend->second, 3.0, 1e-6);
    ASSERT_NO_FATAL_FAILURE(pressKeys("ctrl+z"));
    ASSERT_TRUE(runXdotool(test::pointerTo(window, QPoint(xAt(2.6), bodyY))));
    processEventsFor(0.3);
    ASSERT_TRUE(test::dragInWindow(window, QPoint(xAt(3.0) - 3, bodyY), QPoint(xAt(2.85) - 3, bodyY)));
    blend = blendAfterSaving();
    ASSERT_TRUE(blend);
    EXPECT_NEAR(blend->first, 2.5, 1e-6);
    EXPECT_NEAR(blend->second, 2.85, 0.03)
        << "the window is kept in " << kept(test::captureWindow(windowXid()), "narrow-end");
}

} // namespace
