// A quick flick from everything the user can start a drag from in the composition window lets go of
// the desktop: the left button down on the item, the pointer 200 to 450 pixels away in one motion
// event, the button up, all in one go. A drag that the toolkit starts once the button is already up
// would wait for a release that has come, holding the whole desktop's pointer: no other program
// could be clicked, and no key would reach ours. After each flick another client can grab the
// pointer and the keys, the program answers, Escape closes what the row opened, Ctrl+S writes the
// package (read back), and Ctrl+Q ends the program with status 0. One launch per row, so that a
// row that leaves the program held does not take the next rows with it.
#include "ClosingProgramSession.h"
#include "support/DesktopRelease.h"
#include "support/ProgramTools.h"
#include "support/TimelineProbes.h"
#include "support/WindowPing.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsUntil;

namespace {

// Where the flick's press lands.
enum class FlickSource {
    // The patch the last selecting keys highlighted, in the window's inspector column, the open
    // panel or the popover.
    SelectionInInspector,
    SelectionInPanel,
    SelectionInPopover,
    // The recording's clip on the timeline, and the recording on the canvas.
    TimelineClip,
    CanvasObject,
    // The video effects' first preview.
    FirstEffectCell,
    // The thumbnail of the red picture in the pictures library.
    RedThumbnail,
};

// The recording and its sound; the rows that add a text save one more.
constexpr std::size_t packageObjects = 2;

struct FlickCase {
    const char* name;
    FlickSource source;
    // Pressed in the composition window first. What they show (a popover, the open panel) Escape
    // closes after the flick.
    const char* opening;
    // For the sources that are selections: keys in steps separated by " / ", each highlighting
    // something new; the press lands on what the last step highlighted. None: on what the opening
    // highlighted.
    const char* selecting;
    // The flick's one move.
    QPoint move;
    // The objects the saved package holds.
    std::size_t savedObjects = packageObjects;
    // The flick moves the recording's clip later: its press reached the clip, and the move ended
    // with the release.
    bool movesTheRecording = false;
    // Where selections are looked for in a popover (its own coordinates); empty, all of it.
    QRect area = {};
};

const FlickCase windowFlicks[] = {
    {"TextEntry", FlickSource::SelectionInInspector, "", "alt+c Return", QPoint(-300, 0), packageObjects + 1},
    {"NumberField", FlickSource::SelectionInInspector, "", "alt+c Return / shift+Tab shift+Tab",
     QPoint(-350, 120), packageObjects + 1},
    {"TimelineClip", FlickSource::TimelineClip, "", "", QPoint(300, 0), packageObjects, true},
    {"CanvasObject", FlickSource::CanvasObject, "", "", QPoint(0, -250)},
    {"OpenPanelList", FlickSource::SelectionInPanel, "ctrl+o", "shift+Tab p", QPoint(350, 250)},
};

const FlickCase libraryFlicks[] = {
    // The recording's row is chosen as the library opens.
    {"VideoLibrary", FlickSource::SelectionInPopover, "ctrl+shift+v", "", QPoint(300, 0)},
    // The outline only: the preview beside it plays.
    {"AnimationsTree", FlickSource::SelectionInPopover, "ctrl+shift+n", "Down", QPoint(0, 300),
     packageObjects, false, QRect(8, 8, 220, 280)},
    {"AudioEffectsList", FlickSource::SelectionInPopover, "ctrl+shift+u", "Down", QPoint(0, 300)},
    {"VideoEffectsGrid", FlickSource::FirstEffectCell, "ctrl+shift+e", "", QPoint(400, 200)},
    {"PicturesLibrary", FlickSource::RedThumbnail, "ctrl+shift+p", "", QPoint(400, 0)},
};

// The keys of each selecting step.
std::vector<std::string> selectingSteps(const std::string& selecting) {
    std::vector<std::string> steps;
    for (std::size_t from = 0;;) {
        const std::size_t to = selecting.find(" / ", from);
        steps.push_back(selecting.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos) return steps;
        from = to + 3;
    }
}

// The colour the toolkit's style fills a selection with on a desktop without a theme. A list's
// selection shades around it and passes through it in its middle row.
constexpr QRgb flickSelectionColour = qRgb(48, 140, 198);

// Where a picture has the selection's colour, a flag a pixel, row by row.
struct SelectionMask {
    int width = 0, height = 0;
    std::vector<bool> marked;
    bool at(int x, int y) const { return marked[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool operator==(const SelectionMask&) const = default;
};

// The pixels of `shown` inside `area` (all of it when empty) that have the selection's colour.
SelectionMask selectionMaskOf(const QImage& shown, const QRect& area) {
    SelectionMask mask{shown.width(), shown.height(),
                       std::vector<bool>(std::size_t(shown.width()) * std::size_t(shown.height()), false)};
    const QRect inside = area.isEmpty() ? shown.rect() : area.intersected(shown.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if ((shown.pixel(x, y) & 0xffffff) == (flickSelectionColour & 0xffffff))
                mask.marked[std::size_t(y) * std::size_t(mask.width) + std::size_t(x)] = true;
    return mask;
}

// The bounds of what `now` newly marks against `before` (when that is of the same size): the
// largest eight-connected patch of new pixels, with the other patches level with it (a selection's
// words, or a list's shading, cut its colour into pieces along the row). None when nothing is new.
// Scattered pixels of the colour in pictures make small patches of their own.
std::optional<QRect> newSelectionBounds(const SelectionMask& before, const SelectionMask& now) {
    const bool compared = before.width == now.width && before.height == now.height;
    const QRect whole(0, 0, now.width, now.height);
    std::vector<bool> seen(now.marked.size(), false);
    // Whether the pixel is new and not yet part of a patch; it is then.
    const auto take = [&](QPoint at) {
        if (!whole.contains(at)) return false;
        const std::size_t index = std::size_t(at.y()) * std::size_t(now.width) + std::size_t(at.x());
        if (seen[index] || !now.at(at.x(), at.y()) || (compared && before.at(at.x(), at.y()))) return false;
        seen[index] = true;
        return true;
    };
    struct Patch {
        QRect bounds;
        int pixels = 0;
    };
    std::vector<Patch> patches;
    std::vector<QPoint> pending;
    for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x) {
            if (!take(QPoint(x, y))) continue;
            Patch patch{QRect(x, y, 1, 1)};
            pending.assign(1, QPoint(x, y));
            while (!pending.empty()) {
                const QPoint at = pending.back();
                pending.pop_back();
                patch.bounds = patch.bounds.united(QRect(at, QSize(1, 1)));
                ++patch.pixels;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (take(at + QPoint(dx, dy))) pending.push_back(at + QPoint(dx, dy));
            }
            patches.push_back(patch);
        }
    if (patches.empty()) return std::nullopt;
    const Patch& largest = *std::max_element(
        patches.begin(), patches.end(), [](const Patch& a, const Patch& b) { return a.pixels < b.pixels; });
    QRect bounds = largest.bounds;
    for (const Patch& patch : patches)
        if (patch.bounds.top() <= largest.bounds.bottom() && patch.bounds.bottom() >= largest.bounds.top())
            bounds = bounds.united(patch.bounds);
    return bounds;
}

// The middle of the pure red pixels of `shown`, when there are enough of them to be a thumbnail.
std::optional<QPoint> redMiddleOf(const QImage& shown) {
    int count = 0;
    QPoint sum;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60) {
                sum += QPoint(x, y);
                ++count;
            }
        }
    if (count < 100) return std::nullopt;
    return sum / count;
}

std::size_t timesSaid(const std::string& text, const std::string& said) {
    std::size_t count = 0;
    for (std::size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1))
        ++count;
    return count;
}

// Where the press lands: a point of an X window (xdotool's id).
struct FlickStart {
    std::string window;
    QPoint at;
};

class FlickProgramTest : public test::ClosingProgramSession, public ::testing::WithParamInterface<FlickCase> {
protected:
    void SetUp() override {
        ClosingProgramSession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!test::runQuietly("command -v ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
        // A recording with its system sound, so that the composition has an audio clip; a recording
        // in the library; a picture in the user's pictures folder.
        const fs::path recording = home / "talk.vistrelRecord";
        package = home / "full.vistrelcomposition";
        ASSERT_TRUE(test::makeSyntheticRecording(recording, 12, 10, "640x360"));
        ASSERT_TRUE(test::runQuietly("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=12 -c:a aac '" +
                                     (recording / "system.m4a").string() + "'"));
        ASSERT_TRUE(test::makeComposition(recording, package));
        ASSERT_EQ(test::listedObjectsOf(test::documentSummary(package)).size(), packageObjects);
        fs::create_directories(library);
        ASSERT_TRUE(test::makeSyntheticRecording(library / "Demo.vistrelRecord", 2, 5, "320x180"));
        fs::create_directories(home / ".config");
        std::ofstream(home / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
        fs::create_directories(home / "Pictures");
        QImage red(320, 240, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(QString::fromStdString((home / "Pictures/red.png").string())));
    }

    // The composition's window at 1400 × 900, once its canvas shows.
    void openFullComposition() {
        ASSERT_NO_FATAL_FAILURE(launch(package));
        ASSERT_TRUE(programOnBus()) << test::fileText(log);
        ASSERT_TRUE(windowOpened(package, "full"));
        ASSERT_TRUE(test::runXdotool("windowsize --sync " + window + " 1400 900"));
        canvas = waitForCanvas(640, 360);
        ASSERT_TRUE(canvas) << "no canvas; the window is kept in "
                            << test::keptPicture(test::captureWindow(windowXid()), "flick-canvas");
    }

    // The window the row's selections are looked for in, and where in it.
    std::pair<std::string, QRect> selectionPlace(const FlickCase& c) const {
        if (c.source == FlickSource::SelectionInPanel) return {opened, {}};
        if (c.source == FlickSource::SelectionInPopover) return {opened, c.area};
        // The inspector column at the window's right.
        const QImage shown = test::captureWindow(windowXid());
        return {window, QRect(shown.width() - 300, 0, 300, shown.height())};
    }

    // Each selecting step's keys, then the new patch they highlighted, once it stays put: the
    // middle of the last step's.
    std::optional<FlickStart> onTheSelection(const FlickCase& c) {
        const std::pair<std::string, QRect> placed = selectionPlace(c);
        const std::string& place = placed.first;
        const QRect area = placed.second;
        const auto maskNow = [&] {
            return selectionMaskOf(test::captureWindow(xcb_window_t(std::stoul(place))), area);
        };
        std::optional<QRect> patch;
        for (const std::string& keys : selectingSteps(c.selecting)) {
            // The mask of the place before the keys, once the same in two captures running.
            SelectionMask before;
            if (!keys.empty()) {
                processEventsUntil(
                    [&] {
                        const SelectionMask previous = std::exchange(before, maskNow());
                        return before.width > 0 && before == previous;
                    },
                    30);
                pressKeys(keys);
            }
            patch.reset();
            if (!processEventsUntil(
                    [&] {
                        const std::optional<QRect> previous =
                            std::exchange(patch, newSelectionBounds(before, maskNow()));
                        return patch && patch == previous;
                    },
                    30)) {
                ADD_FAILURE() << "\"" << keys << "\" highlighted nothing; the window is kept in "
                              << test::keptPicture(test::captureWindow(xcb_window_t(std::stoul(place))),
                                                   std::string("flick-") + c.name);
                return std::nullopt;
            }
        }
        if (!patch) return std::nullopt;
        return FlickStart{place, patch->center()};
    }

    // Where the row's press lands, once it shows.
    std::optional<FlickStart> flickStart(const FlickCase& c) {
        switch (c.source) {
        case FlickSource::SelectionInInspector:
        case FlickSource::SelectionInPanel:
        case FlickSource::SelectionInPopover:
            return onTheSelection(c);
        case FlickSource::TimelineClip: {
            std::vector<QRect> bars, last;
            processEventsUntil(
                [&] {
                    last = std::exchange(bars, test::clipBarsIn(test::captureWindow(windowXid())));
                    return !bars.empty() && bars == last;
                },
                30);
            if (bars.empty()) return std::nullopt;
            // The recording's, on the first row.
            return FlickStart{window, bars.front().center()};
        }
        case FlickSource::CanvasObject:
            // The recording covers the whole canvas.
            return FlickStart{window, canvas->at(320, 180)};
        case FlickSource::FirstEffectCell:
            // The grid sits 8 points in; its first cell's picture is 128 points square, 5 in.
            return FlickStart{opened, QPoint(8 + 69, 8 + 69)};
        case FlickSource::RedThumbnail: {
            std::optional<QPoint> red;
            processEventsUntil(
                [&] {
                    return (red = redMiddleOf(test::captureWindow(xcb_window_t(std::stoul(opened)))))
                        .has_value();
                },
                30);
            if (!red) return std::nullopt;
            return FlickStart{opened, *red};
        }
        }
        return std::nullopt;
    }

    // The opening keys, and the popover or the open panel they show (its id in `opened`).
    ::testing::AssertionResult open(const FlickCase& c) {
        if (std::string(c.opening).empty()) return ::testing::AssertionSuccess();
        if (!test::pressKeys(c.opening)) return ::testing::AssertionFailure() << "xdotool failed";
        if (c.source == FlickSource::SelectionInPanel) {
            if (!activateWhenShown("Open", 30)) return ::testing::AssertionFailure() << "no open panel";
            opened = test::shownWindowId("Open");
        } else {
            const std::optional<test::ShownTransientWindow> popover = waitForPopup();
            if (!popover) return ::testing::AssertionFailure() << c.opening << " showed no popover";
            opened = std::to_string(popover->id);
        }
        if (opened.empty())
            return ::testing::AssertionFailure() << "what " << c.opening << " showed went away";
        return ::testing::AssertionSuccess();
    }

    bool openedIsShown() const {
        if (opened.empty()) return false;
        std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr),
                                                                       &xcb_disconnect);
        if (xcb_connection_has_error(c.get())) return false;
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(
                c.get(), xcb_get_window_attributes(c.get(), xcb_window_t(std::stoul(opened))), nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Windows of the program over the desktop, other than the popover the row opened: a drag's
    // picture (and a tooltip, which the pointer resting on the probe sends away).
    std::vector<test::ShownTransientWindow> strayTransientWindows(xcb_connection_t* c) const {
        std::vector<test::ShownTransientWindow> stray = test::shownTransientWindowsOf(c, programPids());
        std::erase_if(stray, [&](const test::ShownTransientWindow& shown) {
            return !opened.empty() && std::to_string(shown.id) == opened;
        });
        return stray;
    }

    // Another client grabs the pointer and the keys within 30 s.
    static ::testing::AssertionResult grabsFree(xcb_connection_t* c) {
        bool pointerHeld = true, keysHeld = true;
        processEventsUntil(
            [&] {
                pointerHeld = test::pointerIsGrabbed(c);
                keysHeld = test::keyboardIsGrabbed(c);
                return !pointerHeld && !keysHeld;
            },
            30);
        if (pointerHeld || keysHeld)
            return ::testing::AssertionFailure()
                   << "another client cannot grab" << (pointerHeld ? " the pointer" : "")
                   << (pointerHeld && keysHeld ? " nor" : "") << (keysHeld ? " the keys" : "");
        return ::testing::AssertionSuccess();
    }

    // Ctrl+S as the user presses it: the log says the package was saved, its composition file was
    // written anew, and it reads back with `objects` objects.
    ::testing::AssertionResult ctrlSSaves(std::size_t objects) {
        const fs::path file = package / "composition";
        std::error_code error;
        // Dated back an hour, so that the save shows in the date whatever the file system keeps of it.
        const fs::file_time_type datedBack = fs::last_write_time(file, error) - std::chrono::hours(1);
        fs::last_write_time(file, datedBack, error);
        if (error) return ::testing::AssertionFailure() << file << ": " << error.message();
        const std::string said = "Saved " + package.string() + ".";
        const std::size_t savesBefore = timesSaid(test::fileText(log), said);
        if (!test::pressKeys("ctrl+s")) return ::testing::AssertionFailure() << "xdotool failed";
        if (!processEventsUntil(
                [&] {
                    std::error_code dated;
                    return timesSaid(test::fileText(log), said) > savesBefore &&
                           fs::last_write_time(file, dated) > datedBack && !dated;
                },
                30))
            return ::testing::AssertionFailure() << "Ctrl+S wrote nothing\n" << test::fileText(log);
        const std::vector<test::ListedObject> listed = test::listedObjectsOf(test::documentSummary(package));
        if (listed.size() != objects)
            return ::testing::AssertionFailure()
                   << "the saved package holds " << listed.size() << " objects, not " << objects << "\n"
                   << test::documentSummary(package);
        return ::testing::AssertionSuccess();
    }

    // Ctrl+Q, a question about changes answered Don't Save; the program ends with status 0.
    void quitAsAUserDoes() {
        pressKeys("ctrl+q");
        processEventsUntil(
            [&] {
                if (program().state() == QProcess::NotRunning) return true;
                const std::string question = test::otherWindowTitled("full\\*?", window);
                if (!question.empty() && test::runXdotool("windowactivate --sync " + question))
                    test::pressKeys("alt+d");
                return false;
            },
            60);
        EXPECT_TRUE(exitedCleanly());
    }

    fs::path package;
    std::optional<test::ShownCanvas> canvas;
    // The popover or panel the row opened (xdotool's id).
    std::string opened;
};

TEST_P(FlickProgramTest, AFlickLetsGoOfTheDesktopAndTheProgramStillAnswersEscapeAndCtrlS) {
    const FlickCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openFullComposition());
    ASSERT_TRUE(open(c)) << test::fileText(log);
    const std::optional<FlickStart> start = flickStart(c);
    ASSERT_TRUE(start) << "nothing to press on\n" << test::fileText(log);

    // The whole gesture in one command: the motion and the release reach the program together.
    ASSERT_TRUE(test::runXdotool(test::pointerTo(start->window, start->at) + " sleep 0.3 mousedown 1 " +
                                 "mousemove_relative -- " + std::to_string(c.move.x()) + " " +
                                 std::to_string(c.move.y()) + " mouseup 1"));

    test::ProbeWindow probe;
    ASSERT_TRUE(probe.isMapped());
    ASSERT_TRUE(probe.pointAt());
    xcb_connection_t* other = probe.connection();
    std::vector<test::ShownTransientWindow> stray;
    EXPECT_TRUE(processEventsUntil([&] { return (stray = strayTransientWindows(other)).empty(); }, 30))
        << "a window \"" << stray.front().name << "\" of the program stays over the desktop at "
        << stray.front().geometry.x() << "," << stray.front().geometry.y();
    // A popover holds the pointer and the keys while it shows, as a menu does; nothing else may.
    if (shownPopups().empty()) {
        ASSERT_TRUE(grabsFree(other)) << "after the flick";
    }
    EXPECT_TRUE(test::windowAnswersPing(windowXid(), 30)) << "the program does not answer";

    if (openedIsShown()) {
        ASSERT_TRUE(test::pressKeys("Escape"));
        EXPECT_TRUE(processEventsUntil([&] { return !openedIsShown(); }, 30)) << "Escape left it open";
    }
    ASSERT_TRUE(grabsFree(other)) << "with nothing open";
    EXPECT_TRUE(ctrlSSaves(c.savedObjects));
    if (c.movesTheRecording) {
        const std::vector<test::ListedObject> listed = test::listedObjectsOf(test::documentSummary(package));
        const auto recording = std::find_if(
            listed.begin(), listed.end(), [](const test::ListedObject& object) { return object.track == 0; });
        ASSERT_NE(recording, listed.end()) << test::documentSummary(package);
        EXPECT_GT(recording->start, 1) << "the flick did not move the clip";
    }
    quitAsAUserDoes();
}

void PrintTo(const FlickCase& c, std::ostream* out) {
    *out << c.name;
}

std::string flickCaseName(const ::testing::TestParamInfo<FlickCase>& info) {
    return info.param.name;
}

// Two suites, which run beside each other: the window's own parts, and the libraries' popovers.
INSTANTIATE_TEST_SUITE_P(Window, FlickProgramTest, ::testing::ValuesIn(windowFlicks), flickCaseName);
INSTANTIATE_TEST_SUITE_P(Libraries, FlickProgramTest, ::testing::ValuesIn(libraryFlicks), flickCaseName);

} // namespace
