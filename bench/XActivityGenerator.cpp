// Draws typical activity on the X display (DISPLAY) for the recorder comparison benchmark, as a
// program of its own so that its work is not counted as the recorder's:
//   x_activity_generator ui SECONDS    a text pane that scrolls now and then (a quarter of the
//                                      time), typing, a blinking cursor, a clock, a progress bar
//                                      and a spinner that changes at least 100 times a second
//   x_activity_generator full SECONDS  the whole 1920 x 1080 screen redrawn with new text-like
//                                      content 30 times a second
//   x_activity_generator screen SECONDS RATE  the comparison's screen activity (ScreenActivity.h)
//                                      at RATE steps a second, each step drawn with the server
//                                      grabbed so that no grab sees half of one; the pointer
//                                      moves every step and clicks once a second (XTEST)
//   x_activity_generator terminal SECONDS  a terminal's output scrolling over the whole screen,
//                                      three lines every 1/60 s, under a window dragged across it
//                                      (reports its steps like the scripts)
//   x_activity_generator desktop SECONDS  the desktop activity (DesktopActivity.h), 60 steps a
//                                      second drawn the same way; the pointer stays still
//   x_activity_generator bars SECONDS  the bars activity (BarsActivity.h): the desktop activity
//                                      with a text pane of bar-shaped lines, drawn the same way
//   x_activity_generator web SECONDS   the web activity (WebActivity.h): a page of paragraphs and
//                                      photographs scrolled by flicks, drawn the same way
//   x_activity_generator repeat SECONDS PERIOD  a repeating activity (RepeatingActivity.h): the
//                                      text pane's content repeats every PERIOD rows (16, 40,
//                                      96, 144 or 200), drawn the same way
// One undecorated window covers the screen's top-left 1920 x 1080 pixels. Exits 0 when the time
// is up, 2 on bad arguments, 1 without a display.

#include "BarsActivity.h"
#include "DesktopActivity.h"
#include "RepeatingActivity.h"
#include "ScreenActivity.h"
#include "WebActivity.h"
#include "capture/CaptureTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include <xcb/xtest.h>

namespace {

constexpr int areaWidth = 1920;
constexpr int areaHeight = 1080;
constexpr int lineHeightPixels = 16;

// Draws on one window covering the area, without waiting for each drawing.
class Painter {
public:
    Painter()
        : window_(0, 0, areaWidth, areaHeight, 0xf4f4f4) {}
    bool ok() const { return window_.ok(); }
    void fill(int x, int y, int w, int h, std::uint32_t rgb) { window_.paint(x, y, w, h, rgb); }
    // One line of glyph-like marks in grey ink, from x for width pixels, over a cleared background.
    void textLine(int x, int y, int w, std::uint32_t background, std::uint32_t& seed) {
        fill(x, y, w, lineHeightPixels, background);
        std::vector<xcb_rectangle_t> glyphs;
        for (int gx = x + 4; gx + 10 < x + w;) {
            const int glyph = 3 + int(next(seed) % 6);
            const int top = 3 + int(next(seed) % 3);
            glyphs.push_back({static_cast<std::int16_t>(gx), static_cast<std::int16_t>(y + top),
                              static_cast<std::uint16_t>(glyph), static_cast<std::uint16_t>(12 - top)});
            gx += glyph + 2 + (next(seed) % 8 == 0 ? 6 : 0);
        }
        window_.paint(glyphs, 0x202020 + (next(seed) % 0x30) * 0x010101u);
    }
    // Scrolls: the window's own copy, which waits for the server.
    void copy(int fromX, int fromY, int w, int h, int toX, int toY) {
        window_.copyArea(fromX, fromY, w, h, toX, toY);
    }
    void sync() { window_.sync(); }
    static std::uint32_t next(std::uint32_t& seed) { return (seed = seed * 1664525u + 1013904223u) >> 8; }

private:
    vtl::capturetest::XcbTestWindow window_;
};

// A desktop of a few panes: a 960-pixel text pane on the left that scrolls in bursts, an editor
// on the right where text is typed, and a status bar with a clock, a progress bar and a spinner.
void runUi(Painter& p, double seconds) {
    using clock = std::chrono::steady_clock;
    std::uint32_t seed = 1;
    const int paneX = 0, paneY = 40, paneW = 960, paneH = 1008;
    p.fill(0, 0, areaWidth, 40, 0x3a3f4b);
    for (int y = paneY; y < paneY + paneH; y += lineHeightPixels)
        p.textLine(paneX, y, paneW, 0xfbfbfb, seed);
    p.fill(960, 40, 8, 1008, 0xc8c8c8);
    p.fill(968, 40, 952, 1008, 0xffffff);
    for (int y = 56; y < 56 + 20 * lineHeightPixels; y += lineHeightPixels)
        p.textLine(984, y, 600 + int(Painter::next(seed) % 300), 0xffffff, seed);
    p.fill(0, 1048, areaWidth, 32, 0xe0e0e0);
    p.sync();

    const auto start = clock::now();
    int typedX = 984, typedLine = 20;
    int step = 0;
    while (clock::now() - start < std::chrono::duration<double>(seconds)) {
        const double t = std::chrono::duration<double>(clock::now() - start).count();
        // Scrolling a quarter of the time: 2.5 s in every 10 s, one line every 50 ms.
        if (std::fmod(t, 10.0) < 2.5 && step % 10 == 0) {
            p.copy(paneX, paneY + lineHeightPixels, paneW, paneH - lineHeightPixels, paneX, paneY);
            p.textLine(paneX, paneY + paneH - lineHeightPixels, paneW, 0xfbfbfb, seed);
        }
        // Typing: a glyph every 80 ms, a new line at the end of one.
        if (step % 16 == 0) {
            const int y = 56 + typedLine * lineHeightPixels;
            const int glyph = 3 + int(Painter::next(seed) % 6);
            p.fill(typedX, y + 4, glyph, 9, 0x202020);
            typedX += glyph + 2;
            if (typedX > 1700) {
                typedX = 984;
                typedLine = typedLine >= 55 ? 20 : typedLine + 1;
                if (typedLine == 20)
                    p.fill(968, 56 + 20 * lineHeightPixels, 952, 36 * lineHeightPixels, 0xffffff);
            }
        }
        // The cursor blinks every half second.
        if (step % 100 == 0)
            p.fill(typedX, 56 + typedLine * lineHeightPixels + 2, 2, 13,
                   (step / 100) % 2 ? 0xffffff : 0x000000);
        // The clock every second, the progress bar every 100 ms.
        if (step % 200 == 0) {
            std::uint32_t s = static_cast<std::uint32_t>(t) + 7;
            p.textLine(1780, 1056, 120, 0xe0e0e0, s);
        }
        if (step % 20 == 0) {
            const int done = int(std::fmod(t, 20.0) / 20.0 * 400);
            p.fill(1300, 1058, 400, 12, 0xb0b0b0);
            p.fill(1300, 1058, done, 12, 0x2a82da);
        }
        // A spinner turning every 5 ms: something changes at every frame.
        const int phase = step % 8;
        p.fill(1260, 1052, 24, 24, 0xe0e0e0);
        p.fill(1260 + (phase % 4) * 6, 1052 + (phase / 4) * 12, 6, 12, 0x2a82da);
        p.sync();
        ++step;
        std::this_thread::sleep_until(start + std::chrono::microseconds(5000 * step));
    }
}

volatile std::sig_atomic_t stopAsked = 0;

// With VISTREL_ACTIVITY_REPORT set, the steps drawn and those drawn more than half a step late
// are written there at the end, also when the activity is stopped with SIGTERM.
void writeReport(int steps, int late) {
    if (const char* report = std::getenv("VISTREL_ACTIVITY_REPORT")) {
        if (FILE* f = std::fopen(report, "w")) {
            std::fprintf(f, "%d %d\n", steps, late);
            std::fclose(f);
        }
    }
}

// A terminal filling the screen with output, three lines a step at 60 steps a second, while a
// window of another program is dragged over it; the terminal redraws what the window uncovers.
void runTerminal(Painter& p, double seconds) {
    using clock = std::chrono::steady_clock;
    constexpr int lines = 3, overWidth = 480, overHeight = 320;
    std::uint32_t seed = 5;
    for (int y = 0; y < areaHeight; y += lineHeightPixels)
        p.textLine(0, y, areaWidth, 0xffffff, seed);
    int overX = 200, overY = 150, dx = 6, dy = 3;
    vtl::capturetest::XcbTestWindow over(overX, overY, overWidth, overHeight, 0xd6d6d6);
    over.paint(0, 0, overWidth, 24, 0x3a3f4b);
    p.sync();
    over.sync();
    std::signal(SIGTERM, [](int) { stopAsked = 1; });
    const auto start = clock::now();
    const auto interval = std::chrono::microseconds(16667);
    int steps = 0, late = 0;
    for (int step = 1; !stopAsked && clock::now() - start < std::chrono::duration<double>(seconds); ++step) {
        if (clock::now() - (start + interval * (step - 1)) > interval / 2) ++late;
        ++steps;
        const int shift = lines * lineHeightPixels;
        p.copy(0, shift, areaWidth, areaHeight - shift, 0, 0);
        for (int i = 0; i < lines; ++i)
            p.textLine(0, areaHeight - shift + i * lineHeightPixels, areaWidth, 0xffffff, seed);
        if (overX + dx < 0 || overX + dx + overWidth > areaWidth) dx = -dx;
        if (overY + dy < 0 || overY + dy + overHeight > areaHeight) dy = -dy;
        const int oldX = overX, oldY = overY;
        overX += dx;
        overY += dy;
        over.move(overX, overY);
        // What the window uncovered, and what the scroll could not copy from under it, redrawn
        // line by line as a terminal answers the exposures.
        const int left = std::max(0, std::min(oldX, overX) - 8);
        const int right = std::min(areaWidth, std::max(oldX, overX) + overWidth + 8);
        const int top = std::max(0, (std::min(oldY, overY) - shift) / lineHeightPixels * lineHeightPixels);
        const int bottom =
            std::min(areaHeight - shift, std::max(oldY, overY) + overHeight + lineHeightPixels);
        for (int y = top; y < bottom; y += lineHeightPixels)
            p.textLine(left, y, right - left, 0xffffff, seed);
        p.sync();
        std::this_thread::sleep_until(start + interval * step);
    }
    writeReport(steps, late);
}

// The whole screen replaced 30 times a second, like slides or a video at full screen.
void runFull(Painter& p, double seconds) {
    using clock = std::chrono::steady_clock;
    std::uint32_t seed = 3;
    const auto start = clock::now();
    int frame = 0;
    while (clock::now() - start < std::chrono::duration<double>(seconds)) {
        const std::uint32_t background = 0xe8e8e8 - (frame % 16) * 0x040404u;
        for (int y = 0; y < areaHeight; y += lineHeightPixels)
            p.textLine(0, y, areaWidth, background, seed);
        p.sync();
        ++frame;
        std::this_thread::sleep_until(start + std::chrono::microseconds(33333 * frame));
    }
}

// Draws the script on a window of its own that covers the area.
class XcbActivityCanvas final : public vtl::bench::ActivityCanvas {
public:
    XcbActivityCanvas() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {0xf4f4f4, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, areaWidth, areaHeight, 0,
                          static_cast<std::uint16_t>(XCB_WINDOW_CLASS_INPUT_OUTPUT), screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window_);
        gc_ = xcb_generate_id(c_);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(c_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        sync();
        ok_ = true;
    }
    ~XcbActivityCanvas() override {
        if (c_) xcb_disconnect(c_);
    }
    bool ok() const { return ok_; }
    void fill(const vtl::bench::ActivityBox& b, std::uint32_t rgb) override { fill(std::vector{b}, rgb); }
    void fill(const std::vector<vtl::bench::ActivityBox>& boxes, std::uint32_t rgb) override {
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &rgb);
        std::vector<xcb_rectangle_t> rects;
        for (const auto& b : boxes)
            rects.push_back({static_cast<std::int16_t>(b.x), static_cast<std::int16_t>(b.y),
                             static_cast<std::uint16_t>(b.width), static_cast<std::uint16_t>(b.height)});
        xcb_poly_fill_rectangle(c_, window_, gc_, static_cast<std::uint32_t>(rects.size()), rects.data());
    }
    void copy(const vtl::bench::ActivityBox& from, int toX, int toY) override {
        xcb_copy_area(c_, window_, window_, gc_, static_cast<std::int16_t>(from.x),
                      static_cast<std::int16_t>(from.y), static_cast<std::int16_t>(toX),
                      static_cast<std::int16_t>(toY), static_cast<std::uint16_t>(from.width),
                      static_cast<std::uint16_t>(from.height));
    }
    void grab() { xcb_grab_server(c_); }
    void ungrab() {
        xcb_ungrab_server(c_);
        xcb_flush(c_);
    }
    void pointer(int x, int y, bool click) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        if (click) {
            xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(c_);
    }
    void flush() { xcb_flush(c_); }
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    bool ok_ = false;
};

template <class Script> int runScript(double seconds, int rate) {
    std::signal(SIGTERM, [](int) { stopAsked = 1; });
    XcbActivityCanvas canvas;
    if (!canvas.ok()) {
        std::fprintf(stderr, "x_activity_generator: cannot connect to the X display\n");
        return 1;
    }
    Script script(rate);
    rate = script.stepsPerSecond();
    canvas.grab();
    script.drawOpening(canvas);
    canvas.ungrab();
    canvas.sync();
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto interval = std::chrono::duration<double>(1.0 / rate);
    int steps = 0, late = 0;
    for (int k = 1; !stopAsked && clock::now() - start < std::chrono::duration<double>(seconds); ++k) {
        const auto due = start + std::chrono::duration_cast<clock::duration>(interval * k);
        std::this_thread::sleep_until(due);
        if (clock::now() - due > interval / 2) ++late;
        ++steps;
        canvas.grab();
        script.drawStep(canvas, k);
        canvas.ungrab();
        if constexpr (Script::movesPointer) {
            int x = 0, y = 0;
            Script::pointer(k, x, y);
            canvas.pointer(x, y, script.clicks(k));
        } else {
            canvas.flush();
        }
    }
    canvas.sync();
    writeReport(steps, late);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    constexpr const char* usage =
        "usage: x_activity_generator ui|full|desktop|terminal|bars|web SECONDS | screen "
        "SECONDS RATE | repeat SECONDS PERIOD\n";
    const bool screen = argc == 4 && std::strcmp(argv[1], "screen") == 0;
    const bool repeat = argc == 4 && std::strcmp(argv[1], "repeat") == 0;
    if (!screen && !repeat &&
        (argc != 3 || (std::strcmp(argv[1], "ui") != 0 && std::strcmp(argv[1], "full") != 0 &&
                       std::strcmp(argv[1], "desktop") != 0 && std::strcmp(argv[1], "terminal") != 0 &&
                       std::strcmp(argv[1], "bars") != 0 && std::strcmp(argv[1], "web") != 0))) {
        std::fputs(usage, stderr);
        return 2;
    }
    char* end = nullptr;
    const double seconds = std::strtod(argv[2], &end);
    if (!end || *end || !(seconds > 0)) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "desktop") == 0)
        return runScript<vtl::bench::DesktopActivityScript>(
            seconds, vtl::bench::DesktopActivityScript::stepsPerSecondConstant);
    if (std::strcmp(argv[1], "bars") == 0)
        return runScript<vtl::bench::BarsActivityScript>(
            seconds, vtl::bench::BarsActivityScript::stepsPerSecondConstant);
    if (std::strcmp(argv[1], "web") == 0)
        return runScript<vtl::bench::WebActivityScript>(
            seconds, vtl::bench::WebActivityScript::stepsPerSecondConstant);
    if (repeat) {
        const int rate = vtl::bench::RepeatingActivityScript<16>::stepsPerSecondConstant;
        switch (std::atoi(argv[3])) {
        case 16:
            return runScript<vtl::bench::RepeatingActivityScript<16>>(seconds, rate);
        case 40:
            return runScript<vtl::bench::RepeatingActivityScript<40>>(seconds, rate);
        case 96:
            return runScript<vtl::bench::RepeatingActivityScript<96>>(seconds, rate);
        case 144:
            return runScript<vtl::bench::RepeatingActivityScript<144>>(seconds, rate);
        case 200:
            return runScript<vtl::bench::RepeatingActivityScript<200>>(seconds, rate);
        default:
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (screen) {
        const int rate = std::atoi(argv[3]);
        if (rate < 1 || rate > 240) {
            std::fputs(usage, stderr);
            return 2;
        }
        return runScript<vtl::bench::ScreenActivityScript>(seconds, rate);
    }
    Painter painter;
    if (!painter.ok()) {
        std::fprintf(stderr, "x_activity_generator: cannot connect to the X display\n");
        return 1;
    }
    if (std::strcmp(argv[1], "ui") == 0)
        runUi(painter, seconds);
    else if (std::strcmp(argv[1], "terminal") == 0)
        runTerminal(painter, seconds);
    else
        runFull(painter, seconds);
    return 0;
}
