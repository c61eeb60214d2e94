#pragma once
// The recorder comparison's repeating activities: the desktop activity's panes, but the text pane
// holds content that repeats down the pane with a period of `Period` rows, as real screens often
// do: an empty grid (16), a table of identical rows on zebra bands (40), a list of placeholder
// items (96), a log printing the same nine lines (144) and a column of cards with a picture each
// (200). The pane is full from the start. It scrolls smoothly by uneven steps, thirty times a
// second, three seconds down the document and one back up; no step is a whole period, which would
// leave the pane as it was. Beside it a small square crosses the plain pane at every step and the
// clock ticks once a second. Steps come 60 a second whatever the recording's frame rate. Same
// interface as ScreenActivityScript, so the generator and the picture check drive either.

#include "ScreenActivity.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vtl::bench {

template <int Period> class RepeatingActivityScript {
public:
    static_assert(Period == 16 || Period == 40 || Period == 96 || Period == 144 || Period == 200,
                  "a period with a drawing of its own");
    static constexpr int stepsPerSecondConstant = 60;
    static constexpr int stepsPerScroll = 2;
    static constexpr ActivityBox textPane = ScreenActivityScript::textPane;
    static constexpr ActivityBox squarePane = ScreenActivityScript::squarePane;
    static constexpr ActivityBox benchClock = ScreenActivityScript::benchClock;
    static constexpr int squareSide = 32;
    static constexpr int squareStepPixels = 6;

    // The steps' rate is fixed; the argument keeps the screen script's constructor.
    explicit RepeatingActivityScript(int = stepsPerSecondConstant) { drawPeriod(); }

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
        if (const int by = scrollRows(k); by > 0) {
            // Down the document: the content goes up and new rows come in at the bottom.
            c.copy({textPane.x, textPane.y + by, textPane.width, textPane.height - by}, textPane.x,
                   textPane.y);
            top_ += by;
            drawDocument(c, textPane.height - by, textPane.height);
        } else if (by < 0) {
            c.copy({textPane.x, textPane.y, textPane.width, textPane.height + by}, textPane.x,
                   textPane.y - by);
            top_ += by;
            drawDocument(c, 0, -by);
        }
        c.fill(square(k - 1), ScreenActivityScript::paneRgb);
        c.fill(square(k), ScreenActivityScript::squareRgb);
        if (k % stepsPerSecondConstant == 0)
            ScreenActivityScript::textLine(c, benchClock.x, benchClock.y - 2, benchClock.width, 0xe0e0e0,
                                           std::uint32_t(k / stepsPerSecondConstant) + 7);
    }

    // Whether step k scrolls the text pane.
    static bool scrollsAt(int k) { return scrollRows(k) != 0; }

    static constexpr bool movesPointer = false;
    static void pointer(int, int& x, int& y) {
        x = 0;
        y = 0;
    }
    bool clicks(int) const { return false; }

private:
    // Rows the document moves at step k: positive down the document.
    static int scrollRows(int k) {
        if (k <= 0 || k % stepsPerScroll != 0) return 0;
        static constexpr int steps[] = {3, 7, 12, 5, 9, 14, 4, 10};
        int by = steps[(k / stepsPerScroll) % 8];
        if (by % Period == 0) ++by;
        return (k / stepsPerSecondConstant) % 4 == 3 ? -by : by;
    }
    static ActivityBox square(int k) {
        const int range = squarePane.width - squareSide;
        const int p = (k * squareStepPixels) % (2 * range);
        return {squarePane.x + (p < range ? p : 2 * range - p),
                squarePane.y + (squarePane.height - squareSide) / 2, squareSide, squareSide};
    }
    static std::uint32_t next(std::uint32_t& seed) { return (seed = seed * 1664525u + 1013904223u) >> 8; }

    // One period of the document, as boxes by colour in the period's own rows; the background
    // first.
    void drawPeriod() {
        const int w = textPane.width;
        auto add = [&](std::uint32_t rgb, ActivityBox b) {
            if (period_.empty() || period_.back().first != rgb)
                period_.emplace_back(rgb, std::vector<ActivityBox>{});
            period_.back().second.push_back(b);
        };
        if constexpr (Period == 16) {
            // An empty grid: a rule under every row, a line every 80 columns.
            background_ = 0xffffff;
            add(0xd4dbe3, {0, 15, w, 1});
            for (int x = 79; x < w; x += 80)
                add(0xd4dbe3, {x, 0, 1, 15});
        } else if constexpr (Period == 40) {
            // Two table rows of the same cells, the second on a grey band.
            background_ = 0xffffff;
            add(0xeef1f5, {0, 20, w, 20});
            for (int row = 0; row < 2; ++row) {
                const int y = row * 20;
                add(0x2a82da, {8, y + 5, 10, 10});
                const int cells[][2] = {{28, 180}, {240, 90}, {360, 60}, {460, 140}, {640, 70}, {760, 120}};
                for (const auto& [x, cw] : cells)
                    add(0x404040, {x, y + 7, cw, 6});
            }
        } else if constexpr (Period == 96) {
            // A placeholder item: a picture's place, grey lines, a chip and a rule.
            background_ = 0xffffff;
            add(0xc8ccd2, {12, 16, 48, 48});
            add(0xd6d9de, {76, 22, 420, 12});
            add(0xe1e4e8, {76, 44, 280, 10});
            add(0xe1e4e8, {76, 62, 340, 10});
            add(0xe8eef8, {860, 36, 60, 20});
            add(0xe6e6e6, {0, 95, w, 1});
        } else if constexpr (Period == 144) {
            // Nine lines of glyph-like marks, printed over and over.
            background_ = 0xfbfbfb;
            for (int line = 0; line < 9; ++line) {
                std::uint32_t seed = std::uint32_t(line) * 2654435761u + 41;
                const std::uint32_t ink = 0x202020 + (next(seed) % 0x30) * 0x010101u;
                const int end = 40 + int(next(seed) % std::uint32_t(w - 60));
                for (int gx = 4; gx + 10 < end;) {
                    const int glyph = 3 + int(next(seed) % 6);
                    const int top = 3 + int(next(seed) % 3);
                    add(ink, {gx, line * 16 + top, glyph, 12 - top});
                    gx += glyph + 2 + (next(seed) % 8 == 0 ? 6 : 0);
                }
            }
        } else {
            // A card: a picture in bands of colour beside a title, lines and a button.
            background_ = 0xf0f0f0;
            add(0xffffff, {16, 12, w - 32, 176});
            const std::uint32_t bands[] = {0x87a9c9, 0x7d9fbf, 0x6f93b3, 0x9cb48a,
                                           0x8fa97c, 0x7f9a6c, 0x6d8a5c, 0x5e7a4e};
            for (int i = 0; i < 8; ++i)
                add(bands[i], {28, 24 + i * 19, 220, 19});
            add(0xf2d16b, {180, 40, 30, 30});
            add(0x303030, {264, 30, 400, 14});
            add(0x909090, {264, 56, 560, 8});
            add(0x909090, {264, 72, 520, 8});
            add(0x909090, {264, 88, 300, 8});
            add(0x2a82da, {264, 140, 96, 28});
        }
    }

    // Pane rows [from, to) (from the pane's top) with the document scrolled by top_ rows.
    void drawDocument(ActivityCanvas& c, int from, int to) const {
        const int clipTop = textPane.y + from, clipBottom = textPane.y + to;
        c.fill({textPane.x, clipTop, textPane.width, to - from}, background_);
        const int first = floorDiv(top_ + from, Period), last = floorDiv(top_ + to - 1, Period);
        for (const auto& [rgb, boxes] : period_) {
            std::vector<ActivityBox> clipped;
            for (int n = first; n <= last; ++n) {
                const int y = textPane.y + n * Period - top_;
                for (const ActivityBox& b : boxes) {
                    const int y0 = std::max(y + b.y, clipTop), y1 = std::min(y + b.y + b.height, clipBottom);
                    if (y1 > y0) clipped.push_back({textPane.x + b.x, y0, b.width, y1 - y0});
                }
            }
            c.fill(clipped, rgb);
        }
    }
    static int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    std::uint32_t background_ = 0xffffff;
    // Boxes by colour, drawn in this order: later ones lie over earlier ones.
    std::vector<std::pair<std::uint32_t, std::vector<ActivityBox>>> period_;
    int top_ = 0; // document rows scrolled out at the pane's top
};

} // namespace vtl::bench
