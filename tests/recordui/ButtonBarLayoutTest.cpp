/*
 * Checks the sizes and positions of a row of buttons, the frame a button flies in from, and the
 * index counter that plays an image sequence. The layout functions are plain calculations, while
 * the player keeps an index, a direction and a running state between ticks.
 */
#include "recordui/ButtonBarLayout.h"

#include <gtest/gtest.h>

using namespace vtl;
namespace bbl = vtl::button_bar_layout;

namespace {

TEST(ButtonBarLayout, RequiredWidth) {
    struct Case {
        std::optional<Size> icon;
        std::optional<double> label;
        double height;
        std::int64_t width;
    };
    // 16 of the height is not available to the icon, and 8 is added to the width. At height 68 the
    // icon gets 52, half of its 104, so it is 64 wide and the button 72. With a label of 50 the
    // result is 50 + 8 = 58.
    for (const Case c : {
             Case{std::nullopt, 80.0, 100, 0},             // no icon: nothing
             Case{Size{128, 104}, std::nullopt, 132, 136}, // fits: not enlarged
             Case{Size{128, 104}, std::nullopt, 68, 72},   // 52 high: 64 wide
             Case{Size{32, 32}, 50.0, 48, 58},             // a wider single-line label wins
             Case{Size{32, 32}, 10.0, 48, 40},             // a narrower one does not
             Case{Size{32, 32}, std::nullopt, 10, 8},      // no room: 0 + 8
         }) {
        EXPECT_EQ(bbl::requiredWidth(c.icon, c.label, c.height), c.width);
    }
}

TEST(ButtonBarLayout, Alignment) {
    struct Case {
        const char* name;
        std::vector<ButtonBarEntry> buttons;
        std::int64_t xSpacing;
        std::vector<double> xs;
    };
    const Case cases[] = {
        // 4 × 100 − 3 × 8 = 376: starts at 325 − 188; neighbours overlap by 8.
        {"four overlapping",
         {{100, false}, {100, false}, {100, false}, {100, false}},
         -8,
         {137, 229, 321, 413}},
        {"three spaced", {{100, false}, {100, false}, {100, false}}, 24, {151, 275, 399}},
        // The hidden last button: 2 × 100 + 2 × 24 = 248, the row shifts left by 12.
        {"hidden last", {{100, false}, {100, false}, {100, true}}, 24, {201, 325, 449}},
        // Odd totals halve in integers.
        {"odd total", {{101, false}}, 8, {275}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is centred on 650 / 2 = 325. Three buttons with gaps of 24 take 348, so the
        // first starts at 325 - 174 = 151. The height is what the margin of 24 leaves above and
        // below: 180 - 48 = 132.
        const std::vector<Rect> frames = bbl::alignedFrames(Size{650, 180}, c.buttons, c.xSpacing, 24);
        ASSERT_EQ(frames.size(), c.xs.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // A hidden button gets a frame too, so the frames can be matched to the buttons by
            // index.
            EXPECT_EQ(frames[i].minX(), c.xs[i]) << i;
            EXPECT_EQ(frames[i].minY(), 24);
            EXPECT_EQ(frames[i].height(), 132);
            EXPECT_EQ(frames[i].width(), c.buttons[i].requiredWidth);
        }
    }
}

TEST(ButtonBarLayout, FlyInStartsPushedAwayFromTheBottomCentre) {
    // Bar 400 × 100, P = (200, 0). A button left of centre flies in from further left and below.
    const Rect start = bbl::flyInStartFrame(Rect(50, 10, 100, 80), Size{400, 100}, 0);
    EXPECT_EQ(start, Rect(50 + 0.75 * (100 - 200), 10 + 0.25 * 50, 100, 80));
    // This button's centre is at x 200, the same as P, so there is no sideways push. The one above
    // is 100 to the left and starts at 50 - 75 = -25.
    const Rect centred = bbl::flyInStartFrame(Rect(150, 10, 100, 80), Size{400, 100}, 0);
    EXPECT_EQ(centred.minX(), 150);
}

TEST(ImageSequencePlayer, PlaysForwardAndBackFromWhereItIs) {
    ImageSequencePlayer player(21);
    // The result tells the caller whether to start a timer. It is false while one is running,
    // since a second timer would play at double speed.
    EXPECT_TRUE(player.beginIncreasing());
    EXPECT_FALSE(player.beginIncreasing()) << "one timer";
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(player.tick());
    EXPECT_EQ(player.index(), 9);
    EXPECT_FALSE(player.beginDecreasing()) << "the running timer turns round";
    std::vector<std::int64_t> shown;
    while (player.tick())
        shown.push_back(player.index());
    shown.push_back(player.index());
    // The last 0 appears twice because the tick that reaches the end still returns true. Only the
    // next one returns false and stops the player, with the index unchanged.
    EXPECT_EQ(shown, (std::vector<std::int64_t>{8, 7, 6, 5, 4, 3, 2, 1, 0, 0}));
    EXPECT_FALSE(player.isRunning());

    EXPECT_TRUE(player.beginIncreasing());
    while (player.tick()) {
    }
    EXPECT_EQ(player.index(), 20) << "clamped at the last frame";

    // With no frames there is nothing to play, so the player does not start and a stray tick does
    // nothing.
    ImageSequencePlayer empty;
    EXPECT_FALSE(empty.beginIncreasing());
    EXPECT_FALSE(empty.tick());
}

} // namespace
