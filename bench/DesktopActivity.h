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
    static constexpr int stepsPerSecondConstant = 60;
    static constexpr int stepsPerScroll = 12;
    static constexpr int lineHeightPixels = ScreenActivityScript::lineHeightPixels;
    static constexpr ActivityBox textPane = ScreenActivityScript::textPane;
    static constexpr ActivityBox squarePane = ScreenActivityScript::squarePane;
    static constexpr ActivityBox benchClock = ScreenActivityScript::benchClock;
    static constexpr int squareSide = 32;
    static constexpr int squareStepPixels = 6;

    // The steps' rate is fixed; the argument keeps the screen script's constructor.
    explicit DesktopActivityScript(int = stepsPerSecondConstant) {}

    int stepsPerSecond() const { return stepsPerSecondConstant; }

    void drawOpening(ActivityCanvas& c) {
        c.fill({0, 0, activityWidth, activityHeight}, 0xf4f4f4);
        c.fill({0, 0, activityWidth, 40}, 0x3a3f4b);
        for (int line = 0; line < textPane.height / lineHeightPixels; ++line)
            ScreenActivityScript::textLine(c, textPane.x, textPane.y + line * lineHeightPixels,
                                           textPane.width, 0xfbfbfb, std::uint32_t(line) * 2654435761u + 1);
        nextLine_ = textPane.height / lineHeightPixels;
        c.fill(squarePane, ScreenActivityScript::paneRgb);
        c.fill(square(0), ScreenActivityScript::squareRgb);
        c.fill({0, 1048, activityWidth, 32}, 0xe0e0e0);
        ScreenActivityScript::textLine(c, benchClock.x, benchClock.y - 2, benchClock.width, 0xe0e0e0, 99);
    }

    // Step k >= 1, after the steps before it.
    void drawStep(ActivityCanvas& c, int k) {
        if (k % stepsPerScroll == 0) {
            c.copy({textPane.x, textPane.y + lineHeightPixels, textPane.width,
                    textPane.height - lineHeightPixels},
                   textPane.x, textPane.y);
            ScreenActivityScript::textLine(c, textPane.x, textPane.y + textPane.height - lineHeightPixels,
                                           textPane.width, 0xfbfbfb,
                                           std::uint32_t(nextLine_++) * 2654435761u + 1);
        }
        c.fill(square(k - 1), ScreenActivityScript::paneRgb);
        c.fill(square(k), ScreenActivityScript::squareRgb);
        if (k % stepsPerSecondConstant == 0)
            ScreenActivityScript::textLine(c, benchClock.x, benchClock.y - 2, benchClock.width, 0xe0e0e0,
                                           std::uint32_t(k / stepsPerSecondConstant) + 7);
    }

    // Whether step k scrolls the text pane.
    static bool scrollsAt(int k) { return k > 0 && k % stepsPerScroll == 0; }

    // The pointer stays where it is: nothing but the panes changes.
    static constexpr bool movesPointer = false;
    static void pointer(int, int& x, int& y) {
        x = 0;
        y = 0;
    }
    bool clicks(int) const { return false; }

private:
    // Back and forth across the pane's middle.
    static ActivityBox square(int k) {
        const int range = squarePane.width - squareSide;
        const int p = (k * squareStepPixels) % (2 * range);
        return {squarePane.x + (p < range ? p : 2 * range - p),
                squarePane.y + (squarePane.height - squareSide) / 2, squareSide, squareSide};
    }

    int nextLine_ = 0;
};

} // namespace vtl::bench
