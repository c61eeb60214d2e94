#pragma once
// The recorder comparison's desktop activity, closer to what a user records than the screen
// activity: the same panes, but the text pane scrolls by one line five times a second, a small
// square crosses the plain pane at every step, and the clock ticks once a second. Steps come at a
// fixed 60 a second whatever the recording's frame rate, as a program's drawing would. Same
// interface as ScreenActivityScript, so the generator and the picture check drive either.

#include "ScreenActivity.h"

namespace vtl::bench {

class DesktopActivityScript {
public:
    static constexpr int kStepsPerSecond = 60;
    static constexpr int kStepsPerScroll = 12;
    static constexpr int kLineHeight = ScreenActivityScript::kLineHeight;
    static constexpr ActivityBox kTextPane = ScreenActivityScript::kTextPane;
    static constexpr ActivityBox kSquarePane = ScreenActivityScript::kSquarePane;
    static constexpr ActivityBox kClock = ScreenActivityScript::kClock;
    static constexpr int kSquareSide = 32;
    static constexpr int kSquareStepPixels = 6;

    // The steps' rate is fixed; the argument keeps the screen script's constructor.
    explicit DesktopActivityScript(int = kStepsPerSecond) {}

    int stepsPerSecond() const { return kStepsPerSecond; }

    void drawOpening(ActivityCanvas& c) {
        c.fill({0, 0, kActivityWidth, kActivityHeight}, 0xf4f4f4);
        c.fill({0, 0, kActivityWidth, 40}, 0x3a3f4b);
        for (int line = 0; line < kTextPane.height / kLineHeight; ++line)
            ScreenActivityScript::textLine(c, kTextPane.x, kTextPane.y + line * kLineHeight, kTextPane.width,
                                           0xfbfbfb, std::uint32_t(line) * 2654435761u + 1);
        nextLine_ = kTextPane.height / kLineHeight;
        c.fill(kSquarePane, ScreenActivityScript::kPaneRgb);
        c.fill(square(0), ScreenActivityScript::kSquareRgb);
        c.fill({0, 1048, kActivityWidth, 32}, 0xe0e0e0);
        ScreenActivityScript::textLine(c, kClock.x, kClock.y - 2, kClock.width, 0xe0e0e0, 99);
    }

    // Step k >= 1, after the steps before it.
    void drawStep(ActivityCanvas& c, int k) {
        if (k % kStepsPerScroll == 0) {
            c.copy({kTextPane.x, kTextPane.y + kLineHeight, kTextPane.width, kTextPane.height - kLineHeight},
                   kTextPane.x, kTextPane.y);
            ScreenActivityScript::textLine(c, kTextPane.x, kTextPane.y + kTextPane.height - kLineHeight,
                                           kTextPane.width, 0xfbfbfb,
                                           std::uint32_t(nextLine_++) * 2654435761u + 1);
        }
        c.fill(square(k - 1), ScreenActivityScript::kPaneRgb);
        c.fill(square(k), ScreenActivityScript::kSquareRgb);
        if (k % kStepsPerSecond == 0)
            ScreenActivityScript::textLine(c, kClock.x, kClock.y - 2, kClock.width, 0xe0e0e0,
                                           std::uint32_t(k / kStepsPerSecond) + 7);
    }

    // The pointer stays where it is: nothing but the panes changes.
    static constexpr bool kMovesPointer = false;
    static void pointer(int, int& x, int& y) {
        x = 0;
        y = 0;
    }
    bool clicks(int) const { return false; }

private:
    // Back and forth across the pane's middle.
    static ActivityBox square(int k) {
        const int range = kSquarePane.width - kSquareSide;
        const int p = (k * kSquareStepPixels) % (2 * range);
        return {kSquarePane.x + (p < range ? p : 2 * range - p),
                kSquarePane.y + (kSquarePane.height - kSquareSide) / 2, kSquareSide, kSquareSide};
    }

    int nextLine_ = 0;
};

} // namespace vtl::bench
