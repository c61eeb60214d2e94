#pragma once
// The recorder comparison's bars activity: the desktop activity's panes, but the text pane holds a
// document whose lines are made of solid bars, as a table, a list, a progress column or large
// type look on a real screen: every row of a line's words is one of a few identical rows, lines
// start with the same icon, a rule crosses the pane above every eighth line, every line ends in a
// progress bar, and every sixteenth line is a heading in taller bars. The pane scrolls by one
// line five times a second and now and then by part of a line, as a smooth scroll does; beside
// it a small square crosses the plain pane at every step and the clock ticks once a second.
// Steps come 60 a second whatever the recording's frame rate. Same interface as
// ScreenActivityScript, so the generator and the picture check drive either.

#include "ScreenActivity.h"

#include <algorithm>

namespace vtl::bench {

class BarsActivityScript {
public:
    static constexpr int stepsPerSecondConstant = 60;
    static constexpr int stepsPerScroll = 12;
    static constexpr int lineHeightPixels = 16;
    // Every fifth scroll moves by this many rows instead of a whole line.
    static constexpr int partialScrollPixels = 40;
    static constexpr ActivityBox textPane = ScreenActivityScript::textPane;
    static constexpr ActivityBox squarePane = ScreenActivityScript::squarePane;
    static constexpr ActivityBox benchClock = ScreenActivityScript::benchClock;
    static constexpr int squareSide = 32;
    static constexpr int squareStepPixels = 6;
    static constexpr std::uint32_t paperRgb = 0xfbfbfb;

    // The steps' rate is fixed; the argument keeps the screen script's constructor.
    explicit BarsActivityScript(int = stepsPerSecondConstant) {}

    int stepsPerSecond() const { return stepsPerSecondConstant; }

    void drawOpening(ActivityCanvas& c) {
        c.fill({0, 0, activityWidth, activityHeight}, 0xf4f4f4);
        c.fill({0, 0, activityWidth, 40}, 0x3a3f4b);
        top_ = 0;
        drawDocument(c, 0, textPane.height);
        c.fill(squarePane, ScreenActivityScript::paneRgb);
        c.fill(square(0), ScreenActivityScript::squareRgb);
        c.fill({0, 1048, activityWidth, 32}, 0xe0e0e0);
        ScreenActivityScript::textLine(c, benchClock.x, benchClock.y - 2, benchClock.width, 0xe0e0e0, 99);
    }

    // Step k >= 1, after the steps before it.
    void drawStep(ActivityCanvas& c, int k) {
        if (scrollsAt(k)) {
            const int by = (k / stepsPerScroll) % 5 == 4 ? partialScrollPixels : lineHeightPixels;
            c.copy({textPane.x, textPane.y + by, textPane.width, textPane.height - by}, textPane.x,
                   textPane.y);
            top_ += by;
            drawDocument(c, textPane.height - by, textPane.height);
        }
        c.fill(square(k - 1), ScreenActivityScript::paneRgb);
        c.fill(square(k), ScreenActivityScript::squareRgb);
        if (k % stepsPerSecondConstant == 0)
            ScreenActivityScript::textLine(c, benchClock.x, benchClock.y - 2, benchClock.width, 0xe0e0e0,
                                           std::uint32_t(k / stepsPerSecondConstant) + 7);
    }

    // Whether step k scrolls the text pane.
    static bool scrollsAt(int k) { return k > 0 && k % stepsPerScroll == 0; }

    static constexpr bool movesPointer = false;
    static void pointer(int, int& x, int& y) {
        x = 0;
        y = 0;
    }
    bool clicks(int) const { return false; }

private:
    static ActivityBox square(int k) {
        const int range = squarePane.width - squareSide;
        const int p = (k * squareStepPixels) % (2 * range);
        return {squarePane.x + (p < range ? p : 2 * range - p),
                squarePane.y + (squarePane.height - squareSide) / 2, squareSide, squareSide};
    }
    static std::uint32_t next(std::uint32_t& seed) { return (seed = seed * 1664525u + 1013904223u) >> 8; }

    // Pane rows [from, to) (from the pane's top) with the document scrolled by top_ rows.
    void drawDocument(ActivityCanvas& c, int from, int to) const {
        const int clipTop = textPane.y + from, clipBottom = textPane.y + to;
        c.fill({textPane.x, clipTop, textPane.width, to - from}, paperRgb);
        std::vector<ActivityBox> ink, icons, rules, progress, done;
        auto clipped = [&](std::vector<ActivityBox>& into, ActivityBox b) {
            const int y0 = std::max(b.y, clipTop), y1 = std::min(b.y + b.height, clipBottom);
            if (y1 > y0) into.push_back({b.x, y0, b.width, y1 - y0});
        };
        for (int line = (top_ + from) / lineHeightPixels; line * lineHeightPixels < top_ + to; ++line) {
            const int y = textPane.y + line * lineHeightPixels - top_;
            std::uint32_t seed = std::uint32_t(line) * 2654435761u + 17;
            const bool heading = line % 16 == 3;
            if (line % 8 == 0) clipped(rules, {textPane.x, y, textPane.width, 1});
            clipped(icons, {textPane.x + 8, y + 4, 10, 8});
            // Words: solid bars, taller in a heading.
            const int barTop = heading ? 2 : 5, barRows = heading ? 13 : 7;
            const int end = textPane.x + 200 + int(next(seed) % 560);
            for (int x = textPane.x + 28; x + 8 < end;) {
                const int word = (heading ? 14 : 6) + int(next(seed) % (heading ? 60 : 40));
                clipped(ink, {x, y + barTop, std::min(word, end - x), barRows});
                x += word + (heading ? 10 : 6);
            }
            // The progress column: a grey track and the part done.
            clipped(progress, {textPane.x + 800, y + 5, 140, 6});
            clipped(done, {textPane.x + 800, y + 5, int(next(seed) % 141), 6});
        }
        c.fill(rules, 0xc4c4c4);
        c.fill(icons, 0x2a82da);
        c.fill(ink, 0x303030);
        c.fill(progress, 0xd8d8d8);
        c.fill(done, 0x3cb371);
    }

    int top_ = 0; // document rows scrolled out at the pane's top
};

} // namespace vtl::bench
