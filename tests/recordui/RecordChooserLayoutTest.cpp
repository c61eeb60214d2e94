/*
 * Checks the pure layout functions behind the screen and device choosers, with no window involved.
 * Sizes and counts go in, and the returned rectangles are compared with worked-out ones. The cases
 * pin the row of 170 by 150 buttons between margins of 24, the picture fitted into a preview, and
 * the counter name picked for a source number.
 */
#include "recordui/RecordChooserLayout.h"

#include <gtest/gtest.h>

using namespace vtl;

TEST(RecordChooserLayoutTest, PreviewPictureIsFittedAndCentred) {
    struct Case {
        const char* name;
        Size picture;
        Size view;
        Rect expected;
    };
    // The smaller of the two scale factors wins and the spare space is split evenly. For 1920 x
    // 1080 in 320 x 240 that is 1/6, giving 320 x 180 with (240 - 180) / 2 = 30 above. An empty
    // picture or view gives an empty rectangle.
    const Case cases[] = {
        {"wider picture: letterbox", {1920, 1080}, {320, 240}, {0, 30, 320, 180}},
        {"taller picture: pillarbox", {480, 640}, {320, 240}, {70, 0, 180, 240}},
        {"same shape", {640, 480}, {320, 240}, {0, 0, 320, 240}},
        {"smaller picture is enlarged", {160, 90}, {320, 240}, {0, 30, 320, 180}},
        {"empty picture", {0, 0}, {320, 240}, {}},
        {"empty view", {640, 480}, {0, 240}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cameraPreviewPictureRect(c.picture, c.view), c.expected);
    }
}

TEST(RecordChooserLayoutTest, ScreenButtonsRunLeftToRightAndKeepTheSystemsNumbers) {
    // The second screen of the system's list lies left of the first.
    const ScreenChooserLayout layout =
        layoutScreenChooser({Rect{0, 0, 1920, 1080}, Rect{-1280, 0, 1280, 1024}});
    EXPECT_EQ(layout.contentSize, (Size{2 * 170 + 48, 210}));
    EXPECT_EQ(layout.titleFrame, (Rect{0, 160, 388, 32}));
    ASSERT_EQ(layout.buttons.size(), 2u);
    // Position decides the order, but the number stays the place in the system's list counted from
    // 1, so the left button carries 2.
    EXPECT_EQ(layout.buttons[0].screenNumber, 2);
    EXPECT_EQ(layout.buttons[0].frame, (Rect{24, 0, 170, 150}));
    EXPECT_EQ(layout.buttons[1].screenNumber, 1);
    EXPECT_EQ(layout.buttons[1].frame, (Rect{194, 0, 170, 150}));
}

TEST(RecordChooserLayoutTest, DeviceChooserIsAtLeast550WideAndCentresItsButtons) {
    struct Case {
        std::size_t devices;
        double width;
        // Left edge of the first button: the margin of 24 plus half the unused width. One device
        // leaves 550 - 48 - 170 = 332, so 166 more.
        double firstX;
    };
    // Three buttons need 558 points, just over the least width.
    const Case cases[] = {{1, 550, 24 + 166}, {2, 550, 24 + 81}, {3, 558, 24}, {4, 728, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices);
        const DeviceChooserLayout layout = layoutDeviceChooser(c.devices);
        EXPECT_EQ(layout.contentSize, (Size{c.width, 270}));
        ASSERT_EQ(layout.buttons.size(), c.devices);
        EXPECT_EQ(layout.buttons[0].origin.x, c.firstX);
        EXPECT_EQ(layout.buttons.back().origin.x, c.firstX + 170.0 * static_cast<double>(c.devices - 1));
        EXPECT_EQ(layout.buttons[0].origin.y, 60);
        EXPECT_EQ(layout.hintFrame, (Rect{0, 0, c.width, 60}));
    }
}

TEST(RecordChooserLayoutTest, SourceCounters) {
    EXPECT_EQ(screenChooserStatisticKey(1), "Record_FullScreen_RecordWindow");
    EXPECT_EQ(screenChooserStatisticKey(2), "Record_FullScreen_MenuItem");
    EXPECT_EQ(screenChooserStatisticKey(3), "Record_FullScreen_HotKey");
    // Numbers outside 1 to 3 have no counter and give an empty key.
    EXPECT_EQ(screenChooserStatisticKey(0), "");
    EXPECT_EQ(screenChooserStatisticKey(4), "");
}

TEST(RecordChooserLayoutTest, ScreenButtonParts) {
    const Size button{170, 150};
    EXPECT_EQ(screenButtonImageArea(button), (Rect{4, 4, 162, 94}));
    EXPECT_EQ(screenButtonTitleRect(button), (Rect{0, 102, 170, 16}));
    EXPECT_EQ(screenButtonSizeRect(button), (Rect{0, 118, 170, 16}));
    EXPECT_EQ(deviceButtonPreviewRect(button), (Rect{0, 0, 170, 102}));
}
