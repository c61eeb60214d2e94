// The mouse recorder with a stand-in pointer and coordinator: what goes into "mouse" (events,
// click list, positions per tick, cursor pictures, focus rectangles), when nothing does, and the
// two files it writes.

#include "recorder/MouseRecorder.h"

#include "FakePointerMonitor.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/tiff/TiffCodec.h"
#include "recorder/format/MouseFileKeys.h"
#include "tracks/metadata/RecordedMouseData.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace vtl {
namespace {

namespace fs = std::filesystem;
namespace keys = mouse_keys;
using testing::FakePointer;

// Plays both roles the recorder asks for and is passed to it twice. The tests set the clock by
// hand; a written time is the clock less the start, so 1001.1 becomes 1.1.
struct MouseTestCoordinator final : RecorderDelegate, MouseRecorderCoordinator {
    bool recorderStartedProducingData(Recorder&) override {
        ++dataReports;
        return true;
    }
    void recorderDone(Recorder&) override { ++done; }
    double recordStartTime() const override { return start; }
    double recordingClockSeconds() const override { return clock; }
    // Carbon points less (100, 100) of the area, y flipped in a 600-point area.
    Point convertPointFromCarbonCoordinatesToMovieCoordinates(Point p) const override {
        // For example, (150, 200) becomes (50, 500) and (170, 210) becomes (70, 490), the values
        // the tests expect in the file.
        return Point{p.x - 100, 700 - p.y};
    }
    float recordingScreenScaling() const override { return scaling; }

    // Atomic because, in the test that uses the recorder's own tick thread, that thread counts up
    // while the test waits for it.
    std::atomic<int> dataReports{0};
    int done = 0;
    double start = 1000;
    double clock = 1000;
    float scaling = 1.0f;
};

// Makes a 3 x 2 picture of one grey. An invisible one is zero throughout, alpha included, and
// ignores the shade; no separate flag is set, so the pixels alone tell that it is hidden.
CursorImage cursorPicture(std::uint8_t shade, bool visible = true) {
    CursorImage image;
    image.width = 3;
    image.height = 2;
    image.hotSpot = Point{1, 1};
    image.rgba.assign(3 * 2 * 4, 0);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        std::uint8_t alpha = visible ? 255 : 0;
        image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = visible ? shade : 0;
        image.rgba[i + 3] = alpha;
    }
    return image;
}

class MouseRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto monitor = std::make_unique<FakePointer>();
        // Kept for moving the pointer and sending buttons. The recorder owns the monitor, so this
        // must be set anew whenever a test replaces the recorder.
        pointer = monitor.get();
        // With the caller as tick source a tick happens only when a test calls renderMouse, so
        // positions and times are exact.
        recorder = std::make_unique<MouseRecorder>(coordinator, coordinator, std::move(monitor), 30,
                                                   MouseRecorder::TickSource::Caller);
    }
    // Started and writing, as after the real start; the tick is driven by hand.
    void startWriting() {
        recorder->startRecord();
        recorder->setWriteToMovie();
    }
    // Calls the handler that the recorder gave to the monitor's start, on the test's own thread.
    // Before that the handler is an empty std::function, and calling it would throw.
    void press(PointerButtonEvent::Kind kind, int button, int wheelX = 0, int wheelY = 0) {
        pointer->handler(PointerButtonEvent{kind, button, wheelX, wheelY});
    }
    // The key has to be present, even if its list is empty, because the result is dereferenced
    // without a check.
    PlistArray list(const PropertyList& file, std::string_view key) { return *file.arrayForKey(key); }

    // Declared before the recorder, which holds references to it, so it is destroyed after it.
    MouseTestCoordinator coordinator;
    FakePointer* pointer = nullptr;
    std::unique_ptr<MouseRecorder> recorder;
};

using Kind = PointerButtonEvent::Kind;

TEST_F(MouseRecorderTest, EventsCarryTheLastKnownPositionTheirTimeTypeAndButton) {
    startWriting();
    // No tick runs in this test, so the press itself has to fetch this position: (150, 200)
    // appears as {50, 500}.
    pointer->moveTo({150, 200});
    coordinator.clock = 1001.0;
    press(Kind::Down, 1);
    coordinator.clock = 1001.1;
    press(Kind::Up, 1);
    pointer->moveTo({900, 900}); // the wheel step keeps the last known position
    coordinator.clock = 1002.0;
    press(Kind::Wheel, -1, 0, -1);
    recorder->stopRecord();

    PropertyList file = recorder->mouseFileContents();
    const PlistArray events = list(file, keys::mouseEvents);
    ASSERT_EQ(events.size(), 3u);
    struct Expected {
        double time;
        int type;
        int button;
    };
    // The types are 1 for down, 2 for up and 10 for a wheel step, which has no button and carries
    // -1.
    const Expected expected[] = {{1.0, 1, 1}, {1.1, 2, 1}, {2.0, 10, -1}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(*events[i].stringForKey(keys::pointKey), "{50, 500}") << i;
        EXPECT_NEAR(*events[i].numberForKey(keys::timeKey), expected[i].time, 1e-9) << i;
        EXPECT_EQ(*events[i].integerForKey(keys::eventTypeKey), expected[i].type) << i;
        EXPECT_EQ(*events[i].integerForKey(keys::buttonKey), expected[i].button) << i;
    }
    // The wheel keys belong to wheel events only. A wheel event has both of them, even for a
    // direction that did not move.
    EXPECT_EQ(events[0].get(keys::wheelXKey), nullptr);
    EXPECT_EQ(*events[2].numberForKey(keys::wheelXKey), 0.0);
    EXPECT_EQ(*events[2].numberForKey(keys::wheelYKey), -1.0);
    EXPECT_TRUE(pointer->stopped);
}

TEST_F(MouseRecorderTest, QuickPressesOfOneButtonCountAsOneMultipleClick) {
    startWriting();
    struct Step {
        double clock;
        Kind kind;
        int button;
    };
    // The second press comes 0.10 s after the first and joins it. The third comes 0.40 s after the
    // second and begins a new click, and the last is only 0.05 s later but of another button.
    const Step steps[] = {
        {1001.00, Kind::Down, 1}, {1001.05, Kind::Up, 1},   {1001.10, Kind::Down, 1}, // double click
        {1001.15, Kind::Up, 1},   {1001.50, Kind::Down, 1},                           // too late: new click
        {1001.55, Kind::Down, 2},                                                     // other button
    };
    for (const Step& s : steps) {
        coordinator.clock = s.clock;
        press(s.kind, s.button);
    }
    std::vector<RecordedMouseClick> clicks = recorder->mouseClicks();
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0].clickCount(), 2u);
    EXPECT_EQ(clicks[1].clickCount(), 1u);
    EXPECT_EQ(clicks[2].button(), 2);
    // Joining affects the click list alone; all six presses and releases stay in the event list.
    EXPECT_EQ(list(recorder->mouseFileContents(), keys::mouseEvents).size(), 6u);

    // Wheel steps: only the latest of each direction stays listed.
    press(Kind::Wheel, -1, 0, 1);
    press(Kind::Wheel, -1, 0, 1);
    press(Kind::Wheel, -1, 0, -1);
    clicks = recorder->mouseClicks();
    // Three clicks and two wheel entries: the second step up replaced the first, while the step
    // down has an entry of its own.
    ASSERT_EQ(clicks.size(), 5u);
    EXPECT_EQ(clicks[3].wheelY(), 1);
    EXPECT_EQ(clicks[4].wheelY(), -1);
}

// What the recorder writes is what a recording track counts: presses at 1.0, 1.3 and 2.0 s of the
// recording are a single click, the second of a double click, and a new single click.
TEST_F(MouseRecorderTest, ATrackCountsTheWrittenClicksAsTheyWerePressed) {
    startWriting();
    // The presses are 0.3 s and then 0.7 s apart; only the first gap is short enough for a double
    // click.
    for (double at : {1001.0, 1001.3, 1002.0}) {
        coordinator.clock = at;
        press(Kind::Down, 1);
        coordinator.clock = at + 0.05;
        press(Kind::Up, 1);
    }
    recorder->stopRecord();
    const PropertyList file = recorder->mouseFileContents();
    const PreparedMouseMetadata prepared = prepareMouseMetadata(&file, 1.0);
    ASSERT_TRUE(prepared.clicks);
    // Six events give three entries, one per press. Unlike the recorder's click list, a double
    // click is not merged here: each press keeps its entry with its running count.
    ASSERT_EQ(prepared.clicks->size(), 3u);
    const struct {
        double time;
        // Presses of one multiple click share an id, so the first two have 0 and the new click
        // gets 1.
        std::uint32_t count;
        std::uint32_t id;
    } expected[] = {{1.0, 1, 0}, {1.3, 2, 0}, {2.0, 1, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        const MouseClickEntry& click = (*prepared.clicks)[i];
        EXPECT_NEAR(click.time, expected[i].time, 1e-9) << i;
        EXPECT_EQ(click.clickCount, expected[i].count) << i;
        EXPECT_EQ(click.clickID, expected[i].id) << i;
    }
}

TEST_F(MouseRecorderTest, APositionPerTickOnlyWhenThePointerMovedWithTheTimeItWasTaken) {
    startWriting();
    pointer->moveTo({150, 200});
    coordinator.clock = 1000.1;
    recorder->renderMouse(); // asks
    coordinator.clock = 1000.2;
    recorder->renderMouse(); // gets the location of 0.1, asks again; at rest
    pointer->moveTo({160, 200});
    pointer->moveTo({170, 210}); // two moves between ticks: one position
    coordinator.clock = 1000.3;
    // Returns the location asked for at 0.2, still (150, 200), so nothing is written; the request
    // made now picks up (170, 210).
    recorder->renderMouse();
    coordinator.clock = 1000.4;
    // Delivers (170, 210), which is stamped 0.3, when it was asked for, and not 0.4, when it
    // arrived.
    recorder->renderMouse();
    recorder->stopRecord();
    // The intermediate stop at (160, 200) was never sampled; only the place where the pointer came
    // to rest is known.
    EXPECT_EQ(recorder->lastKnownMousePosition(), (Point{70, 490}));
    const PlistArray positions = list(recorder->mouseFileContents(), keys::mousePositions);
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(*positions[0].stringForKey(keys::pointKey), "{50, 500}");
    EXPECT_NEAR(*positions[0].numberForKey(keys::timeKey), 0.1, 1e-9);
    EXPECT_EQ(*positions[1].stringForKey(keys::pointKey), "{70, 490}");
    EXPECT_NEAR(*positions[1].numberForKey(keys::timeKey), 0.3, 1e-9);
}

TEST_F(MouseRecorderTest, NothingIsRecordedBeforeTheRealStartWhilePausedOrAfterTheStop) {
    auto monitor = std::make_unique<FakePointer>();
    pointer = monitor.get();
    // Without the last argument the recorder runs its own tick thread. The assignment also
    // destroys the one from SetUp together with its monitor, which is why pointer was changed
    // first.
    recorder = std::make_unique<MouseRecorder>(coordinator, coordinator, std::move(monitor), 30);
    recorder->startRecord();
    // The tick thread reports data by itself, before the real start.
    for (int i = 0; i < 500 && coordinator.dataReports == 0; ++i)
        usleep(1000);
    // The report comes once, however many ticks have passed by now.
    EXPECT_EQ(coordinator.dataReports, 1);
    press(Kind::Down, 1);
    recorder->rectOfFrontWindowChangedTo(Rect(0, 0, 100, 100));
    // Paused before writing is switched on. In the other order the running tick thread could
    // record a position in between.
    recorder->setPaused(true);
    recorder->setWriteToMovie();
    press(Kind::Down, 1);
    pointer->moveTo({300, 300});
    recorder->renderMouse();
    recorder->rectOfFrontWindowChangedTo(Rect(0, 0, 100, 100));
    recorder->stopRecord();
    // Ending the pause after the stop must not bring the recording back to life; the press and the
    // tick below have to be ignored.
    recorder->setPaused(false);
    press(Kind::Down, 1);
    recorder->renderMouse();
    PropertyList file = recorder->mouseFileContents();
    // The four lists must exist in the file although they are empty, as list() depends on that.
    for (auto key :
         {keys::mouseEvents, keys::mousePositions, keys::mouseCursorImages, keys::focusWindowRects})
        EXPECT_TRUE(list(file, key).empty()) << key;
    EXPECT_EQ(coordinator.dataReports, 1);
}

TEST_F(MouseRecorderTest, ACursorIsRecordedWhenItChangesAndItsTiffDecodesToThePicture) {
    startWriting();
    const CursorImage a = cursorPicture(10), b = cursorPicture(200), hidden = cursorPicture(0, false);
    // Each picture is offered in its own tick, repeats included, so leaving out an unchanged one
    // is the recorder's decision and not the fake's.
    for (const CursorImage* shown : {&a, &a, &b, &a, &hidden, &hidden}) {
        pointer->showCursor(*shown);
        coordinator.clock += 0.1;
        recorder->renderMouse();
    }
    const PlistArray cursors = list(recorder->mouseFileContents(), keys::mouseCursorImages);
    // A, (A again: nothing), B, A, hidden, (hidden again: nothing).
    ASSERT_EQ(cursors.size(), 4u);
    // The second A is listed again because a picture is compared with the one shown before it, not
    // with all earlier ones.
    const CursorImage* expected[] = {&a, &b, &a, &hidden};
    for (std::size_t i = 0; i < 4; ++i) {
        const PlistBytes* tiff = cursors[i].dataForKey(keys::mouseTIFFData);
        ASSERT_TRUE(tiff) << i;
        Result<TiffImage> decoded = decodeTiff(*tiff);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->width, expected[i]->width);
        // Pixels must survive the TIFF exactly, alpha included; the hidden cursor is stored as a
        // fully transparent picture, not left out.
        EXPECT_EQ(decoded->rgba, expected[i]->rgba) << i;
        EXPECT_EQ(*cursors[i].stringForKey(keys::hotspotKey), "{1, 1}");
        // Only the last entry, the transparent picture, is marked as not visible.
        EXPECT_EQ(*cursors[i].boolForKey(keys::cursorVisibleKey), i != 3) << i;
    }
    // A shown again reuses the stored picture.
    EXPECT_EQ(*cursors[0].dataForKey(keys::mouseTIFFData), *cursors[2].dataForKey(keys::mouseTIFFData));
}

TEST_F(MouseRecorderTest, FocusRectanglesKeepTheirOriginAndScaleTheirSize) {
    // Set before the rectangle arrives, so that a scaled value can be told from an unscaled one.
    coordinator.scaling = 2.0f;
    startWriting();
    coordinator.clock = 1002.5;
    recorder->rectOfFrontWindowChangedTo(Rect(10, 20, 300, 200));
    const PlistArray rects = list(recorder->mouseFileContents(), keys::focusWindowRects);
    ASSERT_EQ(rects.size(), 1u);
    // The size doubles from 300 x 200 to 600 x 400. The origin is neither scaled nor converted
    // like a pointer position, which would have given {-90, 680}.
    EXPECT_EQ(*rects[0].stringForKey(keys::focusRectKey), "{{10, 20}, {600, 400}}");
    EXPECT_NEAR(*rects[0].numberForKey(keys::timeKey), 2.5, 1e-9);
}

TEST_F(MouseRecorderTest, WritesBothFilesWithTheReceivedStyleOrTheDefaultOne) {
    // The process id keeps test processes running at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("vistrel-mouse-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    MouseVisualization style;
    // Differs from the default style, which shows clicks, so the file tells which of the two was
    // stored.
    style.visualizesClicks = false;
    style.size = 33;
    PlistBytes archive = style.archivedData().value();
    struct Case {
        PlistBytes received;
        bool storedAsReceived;
    };
    // A usable archive, bytes that are no archive, and nothing at all; the last two must lead to
    // the default style.
    const Case cases[] = {{archive, true}, {PlistBytes{1, 2, 3}, false}, {PlistBytes{}, false}};
    // All cases write to the same folder, so each write has to replace the files before it.
    // Otherwise the second case would read the first one's style.
    for (const Case& c : cases) {
        recorder->setMouseVisualization(c.received, false);
        recorder->setRecordMouseTrack(true);
        ASSERT_TRUE(recorder->writeFilesToPackage(folder.string()));
        Result<PropertyList> mouse = PropertyList::fromFile(folder / "mouse");
        ASSERT_TRUE(mouse) << mouse.error();
        EXPECT_EQ(mouse->boolForKey(keys::mouseVisible), true);
        EXPECT_EQ(mouse->boolForKey(keys::eventsVisible), false);
        // Nothing was recorded here, yet the four lists have to be present.
        for (auto key :
             {keys::mousePositions, keys::mouseEvents, keys::mouseCursorImages, keys::focusWindowRects})
            EXPECT_TRUE(mouse->arrayForKey(key)) << key;
        std::ifstream in(folder / "mouseVisualization", std::ios::binary);
        // The extra parentheses around the first argument keep this from being read as a function
        // declaration.
        PlistBytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto decoded = MouseVisualization::unarchive(stored);
        ASSERT_TRUE(decoded) << decoded.error();
        if (c.storedAsReceived) {
            // The received archive is stored byte for byte, not decoded and archived anew.
            EXPECT_EQ(stored, archive);
        } else {
            EXPECT_TRUE((*decoded)->visualizesClicks);
        }
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace vtl
