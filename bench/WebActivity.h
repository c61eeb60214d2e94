#pragma once
// The recorder comparison's web activity: the desktop activity's panes, but the text pane shows a
// long page of paragraphs and rows of photographs, scrolled as a touchpad flick scrolls a browser:
// a fast first step, each following one smaller, then a rest; now and then back up the page. Every
// step of a flick is of a different size. The photographs are fine-grained colour, as pictures
// are, so what a scroll brings in costs what real content costs. Beside the pane a small square
// crosses the plain pane at every step and the clock ticks once a second. Steps come 60 a second
// whatever the recording's frame rate. Same interface as ScreenActivityScript, so the generator
// and the picture check drive either.

#include "ScrollingPaneActivity.h"

#include <algorithm>
#include <vector>

namespace vtl::bench {

class WebActivityScript : public ScrollingPaneScript<WebActivityScript> {
public:
    // The page is made of blocks of this many rows: a paragraph or a row of photographs.
    static constexpr int blockRows = 240;
    static constexpr int photoWidth = 296, photoHeight = 200, photoGrain = 4;

    // The steps' rate is fixed; the argument keeps the screen script's constructor.
    explicit WebActivityScript(int = stepsPerSecondConstant) {}

private:
    friend class ScrollingPaneScript<WebActivityScript>;

    // A flick every 48 steps: twelve steps of shrinking size, then a rest; every fourth flick goes
    // back up the page, and each flick's first step is a little different.
    static int scrollRows(int k) {
        static constexpr int flick[] = {46, 37, 29, 23, 18, 14, 11, 8, 6, 4, 3, 2};
        if (k <= 0) return 0;
        const int flickIndex = k / 48, step = k % 48;
        if (step >= 12) return 0;
        const int by = flick[step] + (step == 0 ? flickIndex % 7 : 0);
        return flickIndex % 4 == 3 ? -by : by;
    }
    static std::uint32_t mixed(std::uint32_t v) {
        v ^= v >> 16;
        v *= 0x7feb352du;
        v ^= v >> 15;
        v *= 0x846ca68bu;
        return v ^ (v >> 16);
    }

    // Pane rows [from, to) (from the pane's top) with the page scrolled by top_ rows.
    void drawContent(ActivityCanvas& c, int from, int to) const {
        const int clipTop = textPane.y + from, clipBottom = textPane.y + to;
        c.fill({textPane.x, clipTop, textPane.width, to - from}, 0xffffff);
        auto clipped = [&](std::vector<ActivityBox>& into, ActivityBox b) {
            const int y0 = std::max(b.y, clipTop), y1 = std::min(b.y + b.height, clipBottom);
            if (y1 > y0) into.push_back({b.x, y0, b.width, y1 - y0});
        };
        for (int block = floorDiv(top_ + from, blockRows); block * blockRows < top_ + to; ++block) {
            const int y = textPane.y + block * blockRows - top_;
            const std::uint32_t kind = mixed(std::uint32_t(block) * 2654435761u + 3);
            if (kind % 3 == 0) {
                // Photographs in a row, each of its own colours and grain, with captions.
                for (int i = 0; i < 3; ++i) {
                    const ActivityBox photo{16 + i * (photoWidth + 16), y + 16, photoWidth, photoHeight};
                    drawPhoto(c, photo, mixed(std::uint32_t(block * 3 + i)), clipTop, clipBottom);
                    std::vector<ActivityBox> caption;
                    clipped(caption,
                            {photo.x, y + 16 + photoHeight + 8, 120 + int(kind >> (8 + i)) % 150, 8});
                    c.fill(caption, 0x808080);
                }
            } else {
                // A heading and lines of text.
                std::vector<ActivityBox> heading, glyphs;
                clipped(heading, {16, y + 12, 200 + int(kind % 400), 18});
                std::uint32_t seed = kind;
                for (int line = 0; line < 11; ++line) {
                    const int ly = y + 44 + line * 18;
                    const int end = line == 10 ? 300 : 900;
                    for (int gx = 16; gx + 10 < end;) {
                        seed = seed * 1664525u + 1013904223u;
                        const int glyph = 3 + int((seed >> 8) % 6);
                        const int tall = (seed >> 16) % 5 == 0 ? 3 : 6;
                        clipped(glyphs, {gx, ly + 9 - tall, glyph, tall + 3});
                        gx += glyph + 2 + ((seed >> 20) % 7 == 0 ? 6 : 0);
                    }
                }
                c.fill(heading, 0x1a1a1a);
                c.fill(glyphs, 0x333333);
            }
        }
    }

    // A photograph: a sky-to-ground gradient of the picture's own hues, grain on 4 x 4 cells.
    static void drawPhoto(ActivityCanvas& c, const ActivityBox& photo, std::uint32_t seed, int clipTop,
                          int clipBottom) {
        const int y0 = std::max(photo.y, clipTop), y1 = std::min(photo.y + photo.height, clipBottom);
        if (y1 <= y0) return;
        const int hue = int(seed % 3);
        for (int gy = (y0 - photo.y) / photoGrain * photoGrain; photo.y + gy < y1; gy += photoGrain) {
            const int top = std::max(photo.y + gy, y0), bottom = std::min(photo.y + gy + photoGrain, y1);
            for (int gx = 0; gx < photo.width; gx += photoGrain) {
                const std::uint32_t grain = mixed(seed ^ std::uint32_t(gy * 977 + gx * 131)) % 40;
                const int shade = 60 + gy * 150 / photo.height + int(grain);
                const int other = 40 + gx * 120 / photo.width + int(grain / 2);
                std::uint32_t rgb = 0;
                if (hue == 0) rgb = std::uint32_t(other) << 16 | std::uint32_t(shade) << 8 | 0x60;
                if (hue == 1) rgb = 0x80u << 16 | std::uint32_t(other) << 8 | std::uint32_t(shade);
                if (hue == 2) rgb = std::uint32_t(shade) << 16 | 0x70u << 8 | std::uint32_t(other);
                c.fill({photo.x + gx, top, photoGrain, bottom - top}, rgb);
            }
        }
    }
};

} // namespace vtl::bench
