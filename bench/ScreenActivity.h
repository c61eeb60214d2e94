#pragma once
// The screen activity of the recorder comparison: a text pane that scrolls one distinct line per
// step, a square moving over a plain pane, a small clock that ticks every second, and where the
// pointer goes. One script drives the X client that draws it and the replay that tells the
// benchmark what each step put on the screen. Header-only; used by the benchmark programs.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vtl::bench {

constexpr int activityWidth = 1920;
constexpr int activityHeight = 1080;

struct ActivityBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a step is drawn: the X window or a picture in memory.
class ActivityCanvas {
public:
    virtual ~ActivityCanvas() = default;
    virtual void fill(const ActivityBox& box, std::uint32_t rgb) = 0;
    virtual void fill(const std::vector<ActivityBox>& boxes, std::uint32_t rgb) = 0;
    virtual void copy(const ActivityBox& from, int toX, int toY) = 0;
};

// 1920 x 1080 pixels of B, G, R, X bytes, as the screen holds them.
class MemoryCanvas final : public ActivityCanvas {
public:
    MemoryCanvas()
        : pixels_(std::size_t(activityWidth) * activityHeight * 4, 0) {}
    void fill(const ActivityBox& b, std::uint32_t rgb) override {
        const int x0 = std::max(0, b.x), y0 = std::max(0, b.y);
        const int x1 = std::min(activityWidth, b.x + b.width), y1 = std::min(activityHeight, b.y + b.height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                std::uint8_t* p = pixels_.data() + (std::size_t(y) * activityWidth + std::size_t(x)) * 4;
                p[0] = rgb & 0xff;
                p[1] = (rgb >> 8) & 0xff;
                p[2] = (rgb >> 16) & 0xff;
                p[3] = 0;
            }
    }
    void fill(const std::vector<ActivityBox>& boxes, std::uint32_t rgb) override {
        for (const ActivityBox& b : boxes)
            fill(b, rgb);
    }
    void copy(const ActivityBox& from, int toX, int toY) override {
        const std::size_t stride = std::size_t(activityWidth) * 4;
        auto row = [&](int y) {
            std::memmove(pixels_.data() + std::size_t(toY + y) * stride + std::size_t(toX) * 4,
                         pixels_.data() + std::size_t(from.y + y) * stride + std::size_t(from.x) * 4,
                         std::size_t(from.width) * 4);
        };
        if (toY <= from.y)
            for (int y = 0; y < from.height; ++y)
                row(y);
        else
            for (int y = from.height - 1; y >= 0; --y)
                row(y);
    }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

private:
    std::vector<std::uint8_t> pixels_;
};

class ScreenActivityScript {
public:
    static constexpr int lineHeightPixels = 16;
    static constexpr ActivityBox textPane{0, 40, 960, 1008};
    static constexpr ActivityBox squarePane{980, 60, 920, 640};
    static constexpr ActivityBox benchClock{1740, 1050, 150, 20};
    static constexpr int squareSide = 64;
    static constexpr std::uint32_t paneRgb = 0xdddddd;
    static constexpr std::uint32_t squareRgb = 0x2878ff;

    explicit ScreenActivityScript(int stepsPerSecond)
        : stepsPerSecond_(std::max(1, stepsPerSecond)) {}

    // The opening picture: every region drawn once.
    void drawOpening(ActivityCanvas& c) {
        c.fill({0, 0, activityWidth, activityHeight}, 0xf4f4f4);
        c.fill({0, 0, activityWidth, 40}, 0x3a3f4b);
        for (int line = 0; line < textPane.height / lineHeightPixels; ++line)
            textLine(c, textPane.x, textPane.y + line * lineHeightPixels, textPane.width, 0xfbfbfb,
                     std::uint32_t(line) * 2654435761u + 1);
        nextLine_ = textPane.height / lineHeightPixels;
        c.fill(squarePane, paneRgb);
        c.fill(square(0), squareRgb);
        c.fill({0, 1048, activityWidth, 32}, 0xe0e0e0);
        textLine(c, benchClock.x, benchClock.y - 2, benchClock.width, 0xe0e0e0, 99);
    }

    // Step k >= 1, after the steps before it.
    void drawStep(ActivityCanvas& c, int k) {
        c.copy(
            {textPane.x, textPane.y + lineHeightPixels, textPane.width, textPane.height - lineHeightPixels},
            textPane.x, textPane.y);
        textLine(c, textPane.x, textPane.y + textPane.height - lineHeightPixels, textPane.width, 0xfbfbfb,
                 std::uint32_t(nextLine_++) * 2654435761u + 1);
        c.fill(square(k - 1), paneRgb);
        c.fill(square(k), squareRgb);
        if (k % stepsPerSecond_ == 0)
            textLine(c, benchClock.x, benchClock.y - 2, benchClock.width, 0xe0e0e0,
                     std::uint32_t(k / stepsPerSecond_) + 7);
    }

    int stepsPerSecond() const { return stepsPerSecond_; }
    // Whether step k scrolls the text pane: every step does.
    static bool scrollsAt(int k) { return k > 0; }

    // The pointer at step k (root pixels), and whether the step clicks.
    static constexpr bool movesPointer = true;
    static void pointer(int k, int& x, int& y) {
        x = 1100 + (k * 13) % 700;
        y = 200 + (k * 7) % 400;
    }
    bool clicks(int k) const { return k % stepsPerSecond_ == stepsPerSecond_ / 2; }

private:
    static int bounce(int position, int range) {
        const int period = 2 * range;
        const int p = ((position % period) + period) % period;
        return p < range ? p : period - p;
    }
    static ActivityBox square(int k) {
        return {squarePane.x + bounce(7 * k, squarePane.width - squareSide),
                squarePane.y + bounce(20 + 4 * k, squarePane.height - squareSide), squareSide, squareSide};
    }
    static std::uint32_t next(std::uint32_t& seed) { return (seed = seed * 1664525u + 1013904223u) >> 8; }

public:
    // A line of glyph-like marks, distinct for each seed, over a cleared background.
    static void textLine(ActivityCanvas& c, int x, int y, int width, std::uint32_t background,
                         std::uint32_t seed) {
        c.fill({x, y, width, lineHeightPixels}, background);
        std::vector<ActivityBox> glyphs;
        const int end = x + 40 + int(next(seed) % std::uint32_t(std::max(1, width - 60)));
        for (int gx = x + 4; gx + 10 < end;) {
            const int glyph = 3 + int(next(seed) % 6);
            const int top = 3 + int(next(seed) % 3);
            glyphs.push_back({gx, y + top, glyph, 12 - top});
            gx += glyph + 2 + (next(seed) % 8 == 0 ? 6 : 0);
        }
        c.fill(glyphs, 0x202020 + (next(seed) % 0x30) * 0x010101u);
    }

private:
    int stepsPerSecond_;
    int nextLine_ = 0;
};

} // namespace vtl::bench
