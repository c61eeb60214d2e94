#include "tracks/views/VTLRecordingView.h"

#include "RecordingViewTestSupport.h"
#include "platform/mainloop/QtMainLoop.h"
#include "support/ProcessEventsUntil.h"
#include "tracks/reader/VistrelRecording.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <any>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vtl {
namespace {

// Real windows on the X server when there is one (the test command starts one), else offscreen.
// With AddressSanitizer the X platform's keymap reader trips the strict string checks inside
// libxkbcommon, so that build plays in offscreen windows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool xWindows = false;
#else
constexpr bool xWindows = true;
#endif

class RealWindowsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        setenv("QT_QPA_PLATFORM", xWindows && display && *display ? "xcb" : "offscreen", 1);
        static int argc = 1;
        static char name[] = "tracks_views_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        installQtMainLoop();
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new RealWindowsEnvironment);

constexpr double framesPerSecondRate = 30;

const std::string& tenSecondPackage() {
    static const std::string path =
        test::frameNumberedPackage("fixtures/tenSeconds320x240.vistrelRecord", 320, 240, 10.0);
    return path;
}

// A window holding a view at the recording's size, so the display image is the unscaled picture.
struct PlayerWindow {
    explicit PlayerWindow(Size viewSize = Size{320, 240}) {
        EXPECT_FALSE(tenSecondPackage().empty());
        view = new VTLRecordingView(Rect(0, 0, viewSize.width, viewSize.height));
        window.addSubview(view);
        window.setFrameSize(viewSize);
        EXPECT_TRUE(view->setPath(tenSecondPackage()).ok()) << view->lastError();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(test::processEventsUntil([&] { return view->displayedFrameIndex() == 0; }, 5000));
    }
    ~PlayerWindow() {
        if (view && !view->parentWidget()) delete view;
    }
    View window{Rect(0, 0, 320, 240)};
    VTLRecordingView* view;
};

TEST(VTLRecordingView, PlaysInRealTimeAndEndsAtTheDuration) {
    PlayerWindow player;
    ASSERT_NEAR(player.view->recordingDuration(), 10.0, 1e-9);
    // The view's clock is moved by the test a tenth of a second at a time, each step once the view
    // has taken the last: a busy machine delays the steps, not what they show. The samples fall
    // half a frame into a frame, so rounding cannot tip them into a neighbour.
    double clock = 100;
    player.view->setClock([&] { return clock; });
    double endedAt = -1;
    player.view->addObserver("isPlaying", KeyValueObservingOptions::newValue, nullptr,
                             [&](const KeyValueChange& c) {
                                 if (!std::any_cast<bool>(c.newValue)) endedAt = clock;
                             });
    const double start = clock;
    player.view->setIsPlaying(true);
    clock += 0.5 / framesPerSecondRate;
    // Every 0.1 s: the frame in the display image against the frame of the clock's time.
    std::vector<int> lags;
    while (endedAt < 0 && clock - start < 11.0) {
        clock += 0.1;
        const double at = clock - start;
        const auto expected = static_cast<std::int64_t>(std::floor(at * framesPerSecondRate));
        // The view reads its clock at its next step and shows that frame once it is decoded.
        test::processEventsUntil(
            [&] {
                return endedAt >= 0 || (player.view->currentTime() >= std::min(at, 10.0) - 1e-9 &&
                                        (at > 9.8 || player.view->displayedFrameIndex() == expected));
            },
            30000);
        if (endedAt >= 0 || at > 9.8) continue;
        const std::int64_t shown = player.view->displayedFrameIndex();
        const BitmapRef picture = player.view->displayImage();
        ASSERT_NE(picture, nullptr);
        // The picture in the display image is the frame the view says it shows.
        const std::int64_t coded = test::frameNumberInPicture(*picture);
        if (coded != shown) {
            // A new frame may have landed between the two reads; read both again.
            ASSERT_EQ(test::frameNumberInPicture(*player.view->displayImage()),
                      player.view->displayedFrameIndex());
        }
        lags.push_back(int(std::abs(expected - coded)));
    }
    ASSERT_GT(lags.size(), 80u);
    std::sort(lags.begin(), lags.end());
    EXPECT_LE(lags[lags.size() / 2], 2) << "median";
    EXPECT_LE(lags[lags.size() * 9 / 10], 5) << "ninetieth percentile";
    EXPECT_LE(lags.back(), 15) << "largest";
    EXPECT_NEAR(endedAt - start, 10.0, 0.1);
    EXPECT_EQ(player.view->currentTime(), 10.0);
    ASSERT_TRUE(test::processEventsUntil([&] { return player.view->displayedFrameIndex() >= 299; }, 30000));
}

TEST(VTLRecordingView, PlayAtTheEndStartsAgainFromZero) {
    PlayerWindow player;
    double clock = 100;
    player.view->setClock([&] { return clock; });
    player.view->setCurrentTime(10.0);
    EXPECT_EQ(player.view->currentTime(), 10.0);
    player.view->setIsPlaying(true);
    EXPECT_EQ(player.view->currentTime(), 0.0);
    clock += 0.3;
    ASSERT_TRUE(test::processEventsUntil([&] { return player.view->currentTime() >= 0.3 - 1e-9; }, 30000));
    EXPECT_TRUE(player.view->isPlaying());
    EXPECT_NEAR(player.view->currentTime(), 0.3, 1e-9);
    ASSERT_TRUE(test::processEventsUntil([&] { return player.view->displayedFrameIndex() >= 8; }, 30000));
    EXPECT_LE(player.view->displayedFrameIndex(), 9);
}

// The view's clock is the test's: a busy machine delays the steps, never the times they show.
TEST(VTLRecordingView, ResumingContinuesFromThePausedTime) {
    PlayerWindow player;
    double clock = 100;
    player.view->setClock([&] { return clock; });
    player.view->setIsPlaying(true);
    clock += 0.5;
    ASSERT_TRUE(test::processEventsUntil([&] { return player.view->currentTime() >= 0.5 - 1e-9; }, 30000));
    player.view->setIsPlaying(false);
    const double paused = player.view->currentTime();
    EXPECT_NEAR(paused, 0.5, 1e-9);
    clock += 10.0; // ten seconds pass while paused
    test::processEventsFor(100);
    EXPECT_EQ(player.view->currentTime(), paused);
    player.view->setIsPlaying(true);
    clock += 0.3;
    ASSERT_TRUE(
        test::processEventsUntil([&] { return player.view->currentTime() >= paused + 0.3 - 1e-9; }, 30000));
    player.view->setIsPlaying(false);
    EXPECT_NEAR(player.view->currentTime(), paused + 0.3, 1e-9)
        << "the pause's ten seconds count for nothing";
}

TEST(VTLRecordingView, ASeekWhilePlayingLandsAtTheNextStep) {
    PlayerWindow player;
    double clock = 100;
    player.view->setClock([&] { return clock; });
    std::vector<double> times;
    player.view->addObserver(
        "currentTime", KeyValueObservingOptions::newValue, nullptr,
        [&](const KeyValueChange& c) { times.push_back(std::any_cast<double>(c.newValue)); });
    player.view->setIsPlaying(true);
    clock += 0.3;
    ASSERT_TRUE(test::processEventsUntil([&] { return player.view->currentTime() >= 0.3 - 1e-9; }, 30000));
    times.clear();
    player.view->setCurrentTime(5.0);
    EXPECT_LT(player.view->currentTime(), 1.0) << "not before the next step";
    ASSERT_TRUE(test::processEventsUntil([&] { return !times.empty(); }, 30000));
    EXPECT_EQ(times.front(), 5.0);
    clock += 0.5 / framesPerSecondRate;
    ASSERT_TRUE(test::processEventsUntil([&] { return player.view->displayedFrameIndex() >= 150; }, 30000));
    EXPECT_EQ(player.view->displayedFrameIndex(), 150);
    player.view->setIsPlaying(false);
}

TEST(VTLRecordingView, AWideViewDrawsTheFrameCentredBetweenEqualBands) {
    PlayerWindow player(Size{640, 240});
    const Rect picture = player.view->pictureRect();
    EXPECT_EQ(picture, Rect(160, 0, 320, 240));
    EXPECT_EQ(picture.minX(), player.view->frame().width() - picture.maxX());
    const QImage image = player.view->grab().toImage();
    auto drawn = [&](int x) {
        return qAlpha(image.pixel(x, 120)) == 255 && QColor(image.pixel(x, 120)) != QColor(Qt::black);
    };
    EXPECT_TRUE(drawn(320));
    // The bands show what is behind the view: nothing of the frame.
    const QImage window = player.window.grab().toImage();
    EXPECT_EQ(window.pixel(80, 200), window.pixel(560, 200));
    EXPECT_NE(window.pixel(80, 200), window.pixel(320, 200));

    // Resizing fits the frame again: twice as tall as wide gives bands above and below.
    player.window.setFrameSize(Size{320, 480});
    player.view->setFrame(Rect(0, 0, 320, 480));
    EXPECT_EQ(player.view->pictureRect(), Rect(0, 120, 320, 240));
}

TEST(VTLRecordingView, RemovalFromTheWindowStopsPlayback) {
    PlayerWindow player;
    double clock = 100;
    player.view->setClock([&] { return clock; });
    player.view->setIsPlaying(true);
    clock += 0.2;
    ASSERT_TRUE(test::processEventsUntil([&] { return player.view->currentTime() >= 0.2 - 1e-9; }, 30000));
    player.view->removeFromSuperview();
    EXPECT_FALSE(player.view->isPlaying());
    const double stopped = player.view->currentTime();
    clock += 1.0;
    test::processEventsFor(300);
    EXPECT_EQ(player.view->currentTime(), stopped);
}

TEST(VTLRecordingView, ASecondPathReopensCleanlyAndABadOneShowsNothing) {
    const std::string small =
        test::frameNumberedPackage("fixtures/twoSeconds160x120.vistrelRecord", 160, 120, 2.0);
    ASSERT_FALSE(small.empty());
    PlayerWindow player;
    player.view->setIsPlaying(true);
    test::processEventsFor(100);
    // Reopening while a decode may be in flight.
    ASSERT_TRUE(player.view->setPath(small).ok());
    EXPECT_FALSE(player.view->isPlaying());
    EXPECT_EQ(player.view->currentTime(), 0.0);
    EXPECT_NEAR(player.view->recordingDuration(), 2.0, 1e-9);
    EXPECT_EQ(player.view->pictureRect(), Rect(0, 0, 320, 240));
    ASSERT_TRUE(test::processEventsUntil([&] { return player.view->displayedFrameIndex() == 0; }, 3000));
    player.view->setCurrentTime(1.0);
    ASSERT_TRUE(test::processEventsUntil([&] { return player.view->displayedFrameIndex() == 30; }, 3000));

    const Status bad = player.view->setPath("/nonexistent/none.vistrelRecord");
    EXPECT_FALSE(bad.ok());
    EXPECT_FALSE(player.view->lastError().empty());
    EXPECT_EQ(player.view->recording(), nullptr);
    EXPECT_EQ(player.view->displayImage(), nullptr);
    EXPECT_EQ(player.view->pictureRect(), Rect());
    player.view->setIsPlaying(true);
    EXPECT_FALSE(player.view->isPlaying());
    const QImage image = player.view->grab().toImage();
    EXPECT_EQ(qAlpha(image.pixel(160, 120)), qAlpha(player.window.grab().toImage().pixel(160, 120)));
}

TEST(VTLRecordingView, ReleasingTheViewWhileDecodingIsSafe) {
    for (int i = 0; i < 5; ++i) {
        PlayerWindow player;
        player.view->setIsPlaying(true);
        test::processEventsFor(20 * i);
        player.view->setCurrentTime(7.5);
        delete player.view;
        player.view = nullptr;
        test::processEventsFor(20);
    }
}

} // namespace
} // namespace vtl
