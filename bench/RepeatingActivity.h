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

#include "ScrollingPaneActivity.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vtl::bench {

template <int Period>
class RepeatingActivityScript : public ScrollingPaneScript<RepeatingActivityScript<Period>> {
public:
    using Base = ScrollingPaneScript<RepeatingActivityScript>;
    using Base::stepsPerSecondConstant;
    using Base::textPane;

    static_assert(Period == 16 || Period == 40 || Period == 96 || Period == 144 || Period == 200,
                  "a period with a drawing of its own");
    static constexpr int stepsPerScroll = 2;

    // The steps' rate is fixed; the argument keeps the screen script's constructor.
    explicit RepeatingActivityScript(int = stepsPerSecondConstant) { drawPeriod(); }

private:
    friend Base;
    using Base::floorDiv;
    using Base::top_;

    // Rows the document moves at step k: positive down the document.
    static int scrollRows(int k) {
        if (k <= 0 || k % stepsPerScroll != 0) return 0;
        static constexpr int steps[] = {3, 7, 12, 5, 9, 14, 4, 10};
        int by = steps[(k / stepsPerScroll) % 8];
        if (by % Period == 0) ++by;
        return (k / stepsPerSecondConstant) % 4 == 3 ? -by : by;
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
    void drawContent(ActivityCanvas& c, int from, int to) const {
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

    std::uint32_t background_ = 0xffffff;
    // Boxes by colour, drawn in this order: later ones lie over earlier ones.
    std::vector<std::pair<std::uint32_t, std::vector<ActivityBox>>> period_;
};

} // namespace vtl::bench
