// The window follower with a stand-in front window, the stop hot key's controller, the desktop
// colour text and the recorder's geometry rules.

#include "recorder/HotKeysController.h"
#include "recorder/RecorderGeometry.h"
#include "recorder/RecorderWindows.h"
#include "recorder/WindowFrameReader.h"
#include "support/PollUntil.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace vtl {
namespace {

// Reports can arrive while the test thread sleeps or polls, so both sides take the lock. `seen`
// returns a copy, which the test can examine after the lock is released.
struct Observer final : FrontWindowObserver {
    void rectOfFrontWindowChangedTo(Rect rect) override {
        std::lock_guard lock(mutex);
        rects.push_back(rect);
    }
    std::vector<Rect> seen() {
        std::lock_guard lock(mutex);
        return rects;
    }
    std::mutex mutex;
    std::vector<Rect> rects;
};

// The reader asks `get` for the window while the test changes it with `set`, hence the lock. An
// empty optional means that no window was found.
struct Source {
    std::optional<Rect> get() {
        std::lock_guard lock(mutex);
        return frame;
    }
    void set(std::optional<Rect> f) {
        std::lock_guard lock(mutex);
        frame = f;
    }
    std::mutex mutex;
    std::optional<Rect> frame;
};

// Rectangles go in with desktop coordinates and come out relative to the recorded screen. `source`
// and `observer` are declared before the reader, so they outlive it and its references to them
// stay valid.
TEST(WindowFrameReader, ReportsChangesOnTheRecordedScreenAndTheWholeScreenWhenNoWindowWasFound) {
    Source source;
    Observer observer;
    // The recorded screen is the second one, right of a 1280-point primary.
    WindowFrameReader reader(Rect(1280, 0, 1024, 768), [&] { return source.get(); });
    // At 60 per second one period is about 17 ms, so a sleep of 150 ms below spans about nine of
    // them.
    reader.setFrameRate(60);
    reader.setFrontWindowObserver(&observer);
    reader.startObserving();
    // Nothing found yet: no report until the real start asks for one, which gives the whole screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The absence of a report cannot be polled for, so a fixed wait comes before the check.
    EXPECT_TRUE(observer.seen().empty());
    reader.readWindowFrameOnce();
    ASSERT_TRUE(test::pollUntil([&] { return observer.seen().size() == 1; }));
    // The whole screen is given from its own corner, so x is 0 and not 1280.
    EXPECT_EQ(observer.seen()[0], Rect(0, 0, 1024, 768));

    source.set(Rect(1300, 100, 400, 300));
    ASSERT_TRUE(test::pollUntil([&] { return observer.seen().size() == 2; }));
    // 1300 - 1280 = 20; y is the same because the screen starts at 0.
    EXPECT_EQ(observer.seen()[1], Rect(20, 100, 400, 300));
    // Unchanged: no report; the window going away keeps the last rectangle.
    source.set(std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(observer.seen().size(), 2u);
    EXPECT_EQ(reader.currentFrontWindowRect(), Rect(20, 100, 400, 300));
    // Partly off the screen: clipped to it.
    source.set(Rect(1200, 600, 400, 300));
    // The window spans x 1200 to 1600 and y 600 to 900, the screen x 1280 to 2304 and y 0 to 768.
    // They share x 1280 to 1600 and y 600 to 768, which is 320 x 168 at (0, 600).
    ASSERT_TRUE(test::pollUntil([&] { return observer.seen().size() == 3; }));
    EXPECT_EQ(observer.seen()[2], Rect(0, 600, 320, 168));
    reader.stopObserving();
    EXPECT_FALSE(reader.isRunning());
    // This rectangle differs from the last one reported and lies on the screen, so a reader still
    // at work would add a fourth report.
    source.set(Rect(1400, 100, 400, 300));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(observer.seen().size(), 3u);
}

// Only the pause key is preset, so the 8 and 6144 expected of the stop key are defaults.
TEST(HotKeysController, DefaultKeysAndOnlyTheStopKeyActs) {
    int stops = 0, pauses = 0;
    RecordingHotKeys presets;
    presets.pauseResume = HotKeyRecord{35, 6144};
    HotKeysController controller(
        presets, [&] { ++stops; }, [&] { ++pauses; });
    EXPECT_EQ(controller.stopHotKey().keyCode(), 8u);
    EXPECT_EQ(controller.stopHotKey().modifiers(), 6144u);
    EXPECT_EQ(controller.stopHotKey().name(), "StopCapture");
    EXPECT_EQ(controller.pauseResumeHotKey().keyCode(), 35u);
    EXPECT_EQ(controller.pauseResumeHotKey().name(), "PauseResumeCapture");
    // The pause key is known by its id, yet its action does not run: `pauses` stays 0.
    controller.performActionForHotKeyWithId(controller.pauseResumeHotKey().hotKeyID());
    EXPECT_EQ(pauses, 0);
    controller.performActionForHotKeyWithId(controller.stopHotKey().hotKeyID());
    EXPECT_EQ(stops, 1);
    // The key's own target leads to the same stop callback as the id does, so the count goes from
    // 1 to 2.
    controller.stopHotKey().target()();
    EXPECT_EQ(stops, 2);
}

TEST(DesktopFillColor, TheColourTextReadsOnlyFourComponentsFromZeroToOne) {
    struct Case {
        const char* text;
        std::optional<DesktopFillColor> expected;
    };
    // Besides good texts there are too few and too many parts, values above one, letters, an empty
    // text and an empty part. The nan case matters because nan compares false with both bounds, so
    // a test for "below 0 or above 1" alone would let it through.
    const Case cases[] = {
        {"0;0.5;1;1", DesktopFillColor{0, 0.5, 1, 1}},
        {"1;0;0;0.25", DesktopFillColor{1, 0, 0, 0.25}},
        {"1;0;0", std::nullopt},
        {"1;0;0;1;1", std::nullopt},
        {"255;0;0;255", std::nullopt},
        {"a;b;c;d", std::nullopt},
        {"", std::nullopt},
        {"1;;0;1", std::nullopt},
        {"nan;0;0;1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDesktopFillColor(c.text), c.expected) << c.text;
    // Writing and reading back must give equal values. These fractions are exact in binary, so the
    // comparison needs no tolerance.
    EXPECT_EQ(parseDesktopFillColor(desktopFillColorText({0.25, 0.5, 0.75, 1})),
              (DesktopFillColor{0.25, 0.5, 0.75, 1}));
}

TEST(RecorderGeometry, PicturesFittedIntoTheScreenByStretchMode) {
    const Rect screen(0, 0, 1920, 1080);
    struct Case {
        int option;
        Size picture;
        Rect expected;
    };
    // Fill takes the larger ratio, 1920 / 960 = 2, so the picture is 1920 high and starts at (1080
    // - 1920) / 2 = -420. Fit takes the smaller, 1080 / 960 = 1.125, and starts at (1920 - 1080) /
    // 2 = 420. A centred picture wider than the screen hangs over on both sides: (1920 - 2000) / 2
    // = -40. Unknown options and a picture without width give an empty rectangle.
    const Case cases[] = {
        {0, {960, 960}, Rect(0, -420, 1920, 1920)}, // fill
        {1, {960, 960}, Rect(420, 0, 1080, 1080)},  // fit
        {2, {960, 960}, screen},                    // stretch fills the screen exactly
        {3, {960, 960}, Rect(480, 60, 960, 960)},   // centre keeps the size
        {3, {2000, 100}, Rect(-40, 490, 2000, 100)},
        {4, {960, 960}, Rect()},
        {-1, {960, 960}, Rect()},
        {0, {0, 960}, Rect()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rectInRectWithOptionsForRecorder(c.option, c.picture, screen), c.expected) << c.option;
}

TEST(RecorderGeometry, ScalingRectanglesPointsAndTransforms) {
    ScreenDescription retina;
    retina.backingScaleFactor = 2.0;
    // The flag decides whether the origin is scaled too; the size is scaled either way.
    EXPECT_EQ(scaledRectForScreen(retina, false, Rect(10, 20, 30, 40)), Rect(10, 20, 60, 80));
    EXPECT_EQ(scaledRectForScreen(retina, true, Rect(10, 20, 30, 40)), Rect(20, 40, 60, 80));
    EXPECT_EQ(unscaledRectForScreen(retina, true, Rect(20, 40, 60, 80)), Rect(10, 20, 30, 40));
    EXPECT_EQ(scaledPointForScreen(retina, Point{3, 4}), (Point{6, 8}));
    EXPECT_EQ(unscaledPointForScreen(retina, Point{6, 8}), (Point{3, 4}));
    EXPECT_EQ(backingScaleOfScreen(retina), 2.0f);
    EXPECT_EQ(scaledRectByFactor(1.5f, Rect(2, 4, 6, 8)), Rect(3, 6, 9, 12));
    EXPECT_EQ(scaledPointByFactor(1.0f, Point{0.1, 0.2}), (Point{0.1, 0.2}));
    EXPECT_TRUE(scaleAndRotateAtPointTransformForRecorder(Point{5, 5}, 1, 1, 0).isIdentity());
    // Scaling about a point keeps that point in place: 10 + 2 * (11 - 10) = 12, while a plain
    // scale would send 10 to 20.
    AffineTransform doubled = scaleAndRotateAtPointTransformForRecorder(Point{10, 10}, 2, 2, 0);
    EXPECT_EQ(doubled.apply(Point{10, 10}), (Point{10, 10}));
    EXPECT_EQ(doubled.apply(Point{11, 10}), (Point{12, 10}));
    EXPECT_EQ(transformedRect(AffineTransform::scale(2, 3), Rect(1, 1, 2, 2)), Rect(2, 3, 4, 6));
    // The corners may come in any order: the smaller x and y, here 2 and 1, become the origin.
    EXPECT_EQ(rectFromTwoPoints(Point{5, 1}, Point{2, 7}), Rect(2, 1, 3, 6));
    // The tolerance is a share of the second value: 0.05 * 100 allows 95 to 105. The samples lie
    // half a unit to either side of those limits, so float rounding cannot tip the result.
    EXPECT_TRUE(valueIsNear(104.5f, 100, 0.05f));
    EXPECT_FALSE(valueIsNear(105.5f, 100, 0.05f));
    EXPECT_TRUE(valueIsNear(95.5f, 100, 0.05f));
    EXPECT_FALSE(valueIsNear(94.5f, 100, 0.05f));
}

} // namespace
} // namespace vtl
