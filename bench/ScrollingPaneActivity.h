#pragma once
// What the web and repeating activities share: the desktop activity's panes, with a text pane whose
// content scrolls by Content::scrollRows(k) rows at step k (positive down the content), a small
// square crossing the plain pane at every step and the clock ticking once a second; 60 steps a
// second whatever the recording's frame rate. Same interface as ScreenActivityScript, so the
// generator and the picture check drive either. `Content` derives from it and gives
//   static int scrollRows(int k);
//   void drawContent(ActivityCanvas&, int from, int to) const;  // pane rows [from, to), top_ scrolled out

#include "ScreenActivity.h"

#include <cstdint>

namespace vtl::bench {

template <class Content> class ScrollingPaneScript {
public:
    static constexpr int stepsPerSecondConstant = 60;
    static constexpr ActivityBox textPane = ScreenActivityScript::textPane;
    static constexpr ActivityBox squarePane = ScreenActivityScript::squarePane;
    static constexpr ActivityBox benchClock = ScreenActivityScript::benchClock;
    static constexpr int squareSide = 32;
    static constexpr int squareStepPixels = 6;

    int stepsPerSecond() const { return stepsPerSecondConstant; }

    void drawOpening(ActivityCanvas& c) {
        c.fill({0, 0, activityWidth, activityHeight}, 0xf4f4f4);
        c.fill({0, 0, activityWidth, 40}, 0x3a3f4b);
        top_ = 0;
        content().drawContent(c, 0, textPane.height);
        c.fill(squarePane, ScreenActivityScript::paneRgb);
        c.fill(square(0), ScreenActivityScript::squareRgb);
        c.fill({0, 1048, activityWidth, 32}, 0xe0e0e0);
        ScreenActivityScript::textLine(c, benchClock.x, benchClock.y - 2, benchClock.width, 0xe0e0e0, 99);
    }

    // Step k >= 1, after the steps before it.
    void drawStep(ActivityCanvas& c, int k) {
        if (const int by = Content::scrollRows(k); by > 0) {
            // Down the content: it goes up and new rows come in at the bottom.
            c.copy({textPane.x, textPane.y + by, textPane.width, textPane.height - by}, textPane.x,
                   textPane.y);
            top_ += by;
            content().drawContent(c, textPane.height - by, textPane.height);
        } else if (by < 0) {
            c.copy({textPane.x, textPane.y, textPane.width, textPane.height + by}, textPane.x,
                   textPane.y - by);
            top_ += by;
            content().drawContent(c, 0, -by);
        }
        c.fill(square(k - 1), ScreenActivityScript::paneRgb);
        c.fill(square(k), ScreenActivityScript::squareRgb);
        if (k % stepsPerSecondConstant == 0)
            ScreenActivityScript::textLine(c, benchClock.x, benchClock.y - 2, benchClock.width, 0xe0e0e0,
                                           std::uint32_t(k / stepsPerSecondConstant) + 7);
    }

    // Whether step k scrolls the text pane.
    static bool scrollsAt(int k) { return Content::scrollRows(k) != 0; }

    static constexpr bool movesPointer = false;
    static void pointer(int, int& x, int& y) {
        x = 0;
        y = 0;
    }
    bool clicks(int) const { return false; }

protected:
    static int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    int top_ = 0; // content rows scrolled out at the pane's top

private:
    static ActivityBox square(int k) {
        const int range = squarePane.width - squareSide;
        const int p = (k * squareStepPixels) % (2 * range);
        return {squarePane.x + (p < range ? p : 2 * range - p),
                squarePane.y + (squarePane.height - squareSide) / 2, squareSide, squareSide};
    }
    Content& content() { return static_cast<Content&>(*this); }
};

} // namespace vtl::bench
