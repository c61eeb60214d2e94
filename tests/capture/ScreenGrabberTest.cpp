/*
 * Checks ScreenGrabber at two levels: the pure conversion from display points to root pixels,
 * which needs no X server, and real grabs from an X display. The grab tests put a window of known
 * colours on the primary display, ask for rectangles in y-up display points and compare sizes and
 * corner pixels. Failures must arrive as error results with a telling message.
 */
#include "platform/capture/ScreenGrabber.h"

#include "CaptureTestSupport.h"
#include "platform/capture/Screens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vtl {
using capturetest::rgbAt;
namespace {

// Points count y up from the display's lower edge, root pixels y down from the top. On the second
// display, x is 1920 + 100 = 2020 and y is 1024 - 24 - 50 = 950. Fractions widen to whole pixels:
// 10.5 to 12.5 becomes 10 to 13, so 3 wide.
TEST(ScreenGrabberGeometry, DisplayPointsBecomeRootPixelsCutToTheDisplay) {
    struct Case {
        const char* what;
        Rect x11Frame;
        Rect rect;
        Rect expected;
    };
    const Case cases[] = {
        {"lower-left corner", Rect(0, 0, 1920, 1080), Rect(0, 0, 10, 20), Rect(0, 1060, 10, 20)},
        {"second display", Rect(1920, 0, 1280, 1024), Rect(100, 24, 50, 50), Rect(2020, 950, 50, 50)},
        {"cut at the corner", Rect(0, 0, 1920, 1080), Rect(-5, -5, 10, 10), Rect(0, 1075, 5, 5)},
        {"fractions widen", Rect(0, 0, 100, 100), Rect(10.5, 10.5, 2, 2), Rect(10, 87, 3, 3)},
        {"outside", Rect(0, 0, 100, 100), Rect(200, 0, 10, 10), Rect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScreenGrabber::rootPixelsOfDisplayRect(c.x11Frame, c.rect), c.expected);
    }
}

class ScreenGrabberGrabs : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests may assume a display.
    void SetUp() override {
        if (!capturetest::haveDisplay()) GTEST_SKIP() << "needs an X display";
    }
};

TEST_F(ScreenGrabberGrabs, GrabsOnlyTheAskedPixelsAgainAndAgain) {
    auto screens = listScreens();
    ASSERT_TRUE(screens) << screens.error();
    const ScreenDescription& primary = screens->front();
    // Apart from the other capture tests' windows, near the top right.
    const int left = static_cast<int>(primary.x11Frame.maxX()) - 320, top = 40;
    capturetest::XcbTestWindow window(left, top, 100, 80, 0x000000);
    ASSERT_TRUE(window.ok());
    window.fill(0, 0, 50, 80, 0xff0000);
    window.fill(50, 0, 50, 80, 0x00ff00);
    auto grabber = ScreenGrabber::create();
    ASSERT_TRUE(grabber) << grabber.error();
    // The window in display points, y up.
    const double bottom = primary.x11Frame.height() - (top + 80);
    // One grabber serves all rounds, so state left over from an earlier grab would show here.
    for (int round = 0; round < 3; ++round) {
        // Columns 40 to 59 of the window straddle the colour change at 50: the first pixel is red,
        // the last green.
        auto picture = (*grabber)->grab(primary.displayID, Rect(left + 40, bottom + 10, 20, 30));
        ASSERT_TRUE(picture) << picture.error();
        // The size must hold before the corner pixels are read, hence ASSERT.
        ASSERT_EQ((*picture)->width(), 20u);
        ASSERT_EQ((*picture)->height(), 30u);
        EXPECT_EQ(rgbAt((*picture)->baseAddress(), (*picture)->bytesPerRow(), 0, 0), 0xff0000u);
        EXPECT_EQ(rgbAt((*picture)->baseAddress(), (*picture)->bytesPerRow(), 19, 29), 0x00ff00u);
    }
}

TEST_F(ScreenGrabberGrabs, SeveralPartsInOneGo) {
    auto screens = listScreens();
    ASSERT_TRUE(screens) << screens.error();
    const ScreenDescription& primary = screens->front();
    const int left = static_cast<int>(primary.x11Frame.maxX()) - 320, top = 200;
    capturetest::XcbTestWindow window(left, top, 100, 80, 0x0000ff);
    ASSERT_TRUE(window.ok());
    window.fill(0, 0, 50, 80, 0xffff00);
    auto grabber = ScreenGrabber::create();
    ASSERT_TRUE(grabber) << grabber.error();
    const double bottom = primary.x11Frame.height() - (top + 80);
    // Results keep the order of the requests, and a part outside the display leaves its entry
    // empty without failing the others.
    auto pictures = (*grabber)->grab(
        primary.displayID, std::vector<Rect>{Rect(left + 10, bottom + 10, 8, 6), Rect(-50, -50, 10, 10),
                                             Rect(left + 60, bottom + 10, 30, 20)});
    ASSERT_TRUE(pictures) << pictures.error();
    ASSERT_EQ(pictures->size(), 3u);
    ASSERT_TRUE((*pictures)[0]);
    EXPECT_FALSE((*pictures)[1]) << "outside the display";
    ASSERT_TRUE((*pictures)[2]);
    EXPECT_EQ((*pictures)[0]->width(), 8u);
    EXPECT_EQ(rgbAt((*pictures)[0]->baseAddress(), (*pictures)[0]->bytesPerRow(), 7, 5), 0xffff00u);
    EXPECT_EQ((*pictures)[2]->height(), 20u);
    EXPECT_EQ(rgbAt((*pictures)[2]->baseAddress(), (*pictures)[2]->bytesPerRow(), 29, 19), 0x0000ffu);
}

TEST_F(ScreenGrabberGrabs, RefusesWhatItCannotGrab) {
    auto screens = listScreens();
    ASSERT_TRUE(screens) << screens.error();
    auto grabber = ScreenGrabber::create();
    ASSERT_TRUE(grabber) << grabber.error();
    auto unknown = (*grabber)->grab(0xfffffff0u, Rect(0, 0, 10, 10));
    EXPECT_FALSE(unknown);
    EXPECT_THAT(unknown.error(), ::testing::HasSubstr("no longer exists"));
    // Asked for alone, a rectangle outside the display is an error, not an empty entry.
    auto outside = (*grabber)->grab(screens->front().displayID, Rect(-100, -100, 10, 10));
    EXPECT_FALSE(outside);
    EXPECT_THAT(outside.error(), ::testing::HasSubstr("outside its display"));
    EXPECT_FALSE(ScreenGrabber::create(":4711"));
}

} // namespace
} // namespace vtl
