#include "platform/capture/ScrollDetector.h"

#include "CaptureTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace vtl {
namespace {

constexpr std::uint32_t viewWidthPixels = 320;
constexpr std::uint32_t viewHeightPixels = 240;

// A picture of text-like content: light background, dark glyph blocks of random widths on lines
// 12 rows apart, every line different.
struct ViewPicture {
    ViewPicture() = default;
    ViewPicture(std::uint32_t w, std::uint32_t h)
        : width(w)
        , height(h)
        , bytes(std::size_t(w) * h * 4, 0) {}
    std::uint32_t width = viewWidthPixels;
    std::uint32_t height = viewHeightPixels;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0);
    PixelView view() const { return {bytes.data(), width * 4, width, height}; }
    std::uint32_t* at(std::int64_t x, std::int64_t y) {
        return reinterpret_cast<std::uint32_t*>(bytes.data()) + y * width + x;
    }
};

void paintText(ViewPicture& p, std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h,
               unsigned seed) {
    std::mt19937 random(seed);
    for (std::int64_t y = y0; y < y0 + h; ++y)
        for (std::int64_t x = x0; x < x0 + w; ++x)
            *p.at(x, y) = 0xfff0f0f0;
    for (std::int64_t line = y0; line + 9 <= y0 + h; line += 12) {
        for (std::int64_t x = x0 + 2; x + 8 < x0 + w;) {
            const std::int64_t glyph = 2 + random() % 6;
            const std::uint32_t ink = 0xff000000 | (random() % 0x404040);
            for (std::int64_t y = line + 1 + random() % 3; y < line + 9; ++y)
                for (std::int64_t gx = x; gx < x + glyph; ++gx)
                    *p.at(gx, y) = ink;
            x += glyph + 1 + (random() % 7 == 0 ? 5 : 0);
        }
    }
}

// Content of `from` at (x + dx, y + dy) copied to (x, y) over the rectangle: a scroll.
void shiftInto(ViewPicture& to, const ViewPicture& from, std::int64_t x0, std::int64_t y0, std::int64_t w,
               std::int64_t h, std::int64_t dx, std::int64_t dy) {
    ViewPicture source = from;
    for (std::int64_t y = y0; y < y0 + h; ++y)
        for (std::int64_t x = x0; x < x0 + w; ++x)
            *to.at(x, y) = *source.at(x + dx, y + dy);
}

// Whether applying the update to the previous picture gives the new one exactly.
bool rebuildsExactly(const ViewPicture& previous, const ViewPicture& current,
                     const DisplayStreamUpdate& update) {
    ViewPicture rebuilt = previous;
    for (const Rect& m : update.movedRects())
        shiftInto(rebuilt, previous, std::int64_t(m.minX()), std::int64_t(m.minY()), std::int64_t(m.width()),
                  std::int64_t(m.height()), std::int64_t(update.moveDeltaX()),
                  std::int64_t(update.moveDeltaY()));
    ViewPicture source = current;
    for (const Rect& r : update.refreshedRects())
        for (std::int64_t y = std::int64_t(r.minY()); y < std::int64_t(r.maxY()); ++y)
            for (std::int64_t x = std::int64_t(r.minX()); x < std::int64_t(r.maxX()); ++x)
                *rebuilt.at(x, y) = *source.at(x, y);
    return rebuilt.bytes == current.bytes;
}

struct ScrollCase {
    const char* name;
    std::function<void(ViewPicture&, const ViewPicture&)> change; // makes the new picture from the previous
    std::vector<Rect> refreshed;
    std::vector<Rect> expectedMoved;
    double expectedDx, expectedDy;
    std::vector<Rect> expectedRefreshed;
};

TEST(ScrollDetectorTest, FindsScrolledContentAndLeavesOnlyTheNewStripChanged) {
    const Rect pane(40, 20, 200, 180);
    const ScrollCase cases[] = {
        {"up by 13 rows",
         [](ViewPicture& p, const ViewPicture& old) {
             shiftInto(p, old, 40, 20, 200, 167, 0, 13);
             paintText(p, 40, 187, 200, 13, 99);
         },
         {pane},
         {Rect(40, 20, 200, 167)},
         0,
         13,
         {Rect(40, 187, 200, 13)}},
        {"down by 9 rows",
         [](ViewPicture& p, const ViewPicture& old) {
             shiftInto(p, old, 40, 29, 200, 171, 0, -9);
             paintText(p, 40, 20, 200, 9, 98);
         },
         {pane},
         {Rect(40, 29, 200, 171)},
         0,
         -9,
         {Rect(40, 20, 200, 9)}},
        {"sideways by 24 columns",
         [](ViewPicture& p, const ViewPicture& old) {
             shiftInto(p, old, 40, 20, 176, 180, 24, 0);
             paintText(p, 216, 20, 24, 180, 97);
         },
         {pane},
         {Rect(40, 20, 176, 180)},
         24,
         0,
         {Rect(216, 20, 24, 180)}},
        {"partial: a header above the scrolled part was redrawn",
         [](ViewPicture& p, const ViewPicture& old) {
             paintText(p, 40, 20, 200, 30, 96);
             shiftInto(p, old, 40, 50, 200, 140, 0, 10);
             paintText(p, 40, 190, 200, 10, 95);
         },
         {pane},
         // The header's last rows are blank, like the rows they would come from: moved as well.
         {Rect(40, 47, 200, 143)},
         0,
         10,
         {Rect(40, 20, 200, 27), Rect(40, 190, 200, 10)}},
        {"none: new content in place",
         [](ViewPicture& p, const ViewPicture&) { paintText(p, 40, 20, 200, 180, 94); },
         {pane},
         {},
         0,
         0,
         {pane}},
        {"content changed while scrolling",
         [](ViewPicture& p, const ViewPicture& old) {
             shiftInto(p, old, 40, 20, 200, 168, 0, 12);
             paintText(p, 40, 188, 200, 12, 93);
             // A line inside the scrolled part changed too.
             for (std::int64_t x = 60; x < 80; ++x)
                 *p.at(x, 100) = 0xffff0000;
         },
         {pane},
         // Only the column cells that the changed line touches stay changed on its row.
         {Rect(40, 20, 200, 80), Rect(80, 100, 160, 88), Rect(40, 101, 40, 87)},
         0,
         12,
         {Rect(40, 100, 40, 1), Rect(40, 188, 200, 12)}},
        {"two panes scrolled by different amounts: the larger saving wins",
         [](ViewPicture& p, const ViewPicture& old) {
             shiftInto(p, old, 0, 0, 30, 200, 0, 4);
             paintText(p, 0, 200, 30, 4, 92);
             shiftInto(p, old, 40, 20, 200, 167, 0, 13);
             paintText(p, 40, 187, 200, 13, 91);
         },
         {Rect(0, 0, 30, 204), pane},
         {Rect(40, 20, 200, 167)},
         0,
         13,
         {Rect(40, 187, 200, 13), Rect(0, 0, 30, 204)}},
    };
    ScrollDetector detector;
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPicture previous;
        paintText(previous, 0, 0, viewWidthPixels, viewHeightPixels, 1);
        ViewPicture current = previous;
        c.change(current, previous);
        const DisplayStreamUpdate update = detector.detect(previous.view(), current.view(), c.refreshed);
        EXPECT_EQ(update.movedRects(), c.expectedMoved);
        if (!c.expectedMoved.empty()) {
            EXPECT_EQ(update.moveDeltaX(), c.expectedDx);
            EXPECT_EQ(update.moveDeltaY(), c.expectedDy);
        }
        EXPECT_EQ(update.refreshedRects(), c.expectedRefreshed);

        EXPECT_TRUE(rebuildsExactly(previous, current, update));
    }
}

// A window of another program: a title bar over text of its own.
void paintWindow(ViewPicture& p, std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h,
                 unsigned seed) {
    paintText(p, x0, y0, w, h, seed);
    for (std::int64_t y = y0; y < y0 + 6; ++y)
        for (std::int64_t x = x0; x < x0 + w; ++x)
            *p.at(x, y) = 0xff3a3f4b;
}

struct CoveredScrollCase {
    const char* name;
    std::function<void(ViewPicture&)> before; // adds to the previous picture
    std::function<void(ViewPicture&, const ViewPicture&)> change;
    double expectedDy;
    // Where changed pixels may be: the windows' columns rounded out to the 16-pixel column cells,
    // and what is really new.
    std::vector<Rect> mayChange;
};

// A pane scrolling while windows of other programs lie over part of it: the pane beside the
// windows is moved content, only the windows' own columns stay changed on their rows.
TEST(ScrollDetectorTest, FindsTheScrolledPaneBesideWindowsLyingOverIt) {
    const Rect pane(40, 20, 200, 180);
    // The pane scrolls up by 12 rows and shows a new line at its bottom.
    auto scroll = [](ViewPicture& p, const ViewPicture& old) {
        shiftInto(p, old, 40, 20, 200, 168, 0, 12);
        paintText(p, 40, 188, 200, 12, 90);
    };
    const CoveredScrollCase cases[] = {
        {"a still window over the middle of the pane",
         [](ViewPicture& p) { paintWindow(p, 100, 60, 80, 70, 80); },
         [&](ViewPicture& p, const ViewPicture& old) {
             scroll(p, old);
             // The pane redraws what the scroll brought under the window's edge, and the window
             // stays on top.
             paintText(p, 100, 48, 80, 12, 81);
             paintWindow(p, 100, 60, 80, 70, 80);
         },
         12,
         {Rect(96, 48, 96, 82), Rect(40, 188, 200, 12)}},
        {"a window dragged over the pane while it scrolls",
         [](ViewPicture& p) { paintWindow(p, 100, 60, 80, 70, 82); },
         [&](ViewPicture& p, const ViewPicture& old) {
             scroll(p, old);
             // What the window uncovered and what the scroll could not copy from under it, redrawn
             // line by line, then the window at its new place.
             paintText(p, 92, 48, 102, 96, 83);
             ViewPicture window;
             paintWindow(window, 100, 60, 80, 70, 82);
             shiftInto(p, window, 106, 63, 80, 70, -6, -3);
         },
         12,
         {Rect(80, 48, 128, 96), Rect(40, 188, 200, 12)}},
        {"a window over the pane's whole height",
         [](ViewPicture& p) { paintWindow(p, 120, 20, 50, 180, 84); },
         [&](ViewPicture& p, const ViewPicture& old) {
             scroll(p, old);
             paintWindow(p, 120, 20, 50, 180, 84);
         },
         12,
         {Rect(112, 20, 64, 180), Rect(40, 188, 200, 12)}},
        {"two windows side by side over the same rows",
         [](ViewPicture& p) {
             paintWindow(p, 70, 70, 40, 60, 85);
             paintWindow(p, 170, 90, 50, 60, 86);
         },
         [&](ViewPicture& p, const ViewPicture& old) {
             scroll(p, old);
             paintText(p, 70, 58, 40, 12, 87);
             paintText(p, 170, 78, 50, 12, 88);
             paintWindow(p, 70, 70, 40, 60, 85);
             paintWindow(p, 170, 90, 50, 60, 86);
         },
         12,
         {Rect(64, 58, 48, 72), Rect(160, 78, 64, 72), Rect(40, 188, 200, 12)}},
    };
    ScrollDetector detector;
    for (const CoveredScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPicture previous;
        paintText(previous, 0, 0, viewWidthPixels, viewHeightPixels, 1);
        c.before(previous);
        ViewPicture current = previous;
        c.change(current, previous);
        const DisplayStreamUpdate update = detector.detect(previous.view(), current.view(), {pane});
        ASSERT_FALSE(update.movedRects().empty());
        EXPECT_EQ(update.moveDeltaX(), 0);
        EXPECT_EQ(update.moveDeltaY(), c.expectedDy);
        for (const Rect& r : update.refreshedRects()) {
            std::int64_t outside = 0;
            for (std::int64_t y = std::int64_t(r.minY()); y < std::int64_t(r.maxY()); ++y)
                for (std::int64_t x = std::int64_t(r.minX()); x < std::int64_t(r.maxX()); ++x)
                    outside += std::none_of(c.mayChange.begin(), c.mayChange.end(), [&](const Rect& a) {
                        return a.containsPoint(Point{double(x) + 0.5, double(y) + 0.5});
                    });
            EXPECT_EQ(outside, 0) << "changed " << r.minX() << "," << r.minY() << " " << r.width() << "x"
                                  << r.height();
        }
        EXPECT_TRUE(rebuildsExactly(previous, current, update));
    }
}

// Pictures whose single rows repeat many times, as on most screens: every line of bar-shaped text
// is a few identical rows of solid bars over blank rows, with the same ink on every line.
struct RepeatedRowsStyle {
    std::int64_t lineRows = 16;  // rows from one line to the next
    std::int64_t barTop = 4;     // first row of the bars in a line
    std::int64_t barRows = 8;    // identical rows of bars
    bool rules = false;          // a one-row rule above every line, across the whole width, as in a table
    bool icons = false;          // the same icon at the start of every line, as in a list
    std::int64_t blockLines = 0; // lines between blank bands (0: none)
    std::int64_t bandRows = 0;   // rows of a blank band
};

void paintRepeatedRows(ViewPicture& p, std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h,
                       const RepeatedRowsStyle& style, unsigned seed) {
    std::mt19937 random(seed);
    for (std::int64_t y = y0; y < y0 + h; ++y)
        for (std::int64_t x = x0; x < x0 + w; ++x)
            *p.at(x, y) = 0xfffafafa;
    auto fill = [&](std::int64_t fx, std::int64_t fy, std::int64_t fw, std::int64_t fh, std::uint32_t rgb) {
        for (std::int64_t y = std::max(fy, y0); y < std::min(fy + fh, y0 + h); ++y)
            for (std::int64_t x = std::max(fx, x0); x < std::min(fx + fw, x0 + w); ++x)
                *p.at(x, y) = rgb;
    };
    std::int64_t line = 0;
    for (std::int64_t top = y0; top < y0 + h;) {
        if (style.blockLines > 0 && line > 0 && line % style.blockLines == 0) {
            top += style.bandRows;
            ++line;
            continue;
        }
        if (style.rules) fill(x0, top, w, 1, 0xffc0c0c0);
        std::int64_t x = x0 + 2;
        if (style.icons) {
            fill(x, top + style.barTop, 8, style.barRows, 0xff2a82da);
            x += 12;
        }
        while (x + 4 < x0 + w) {
            const std::int64_t word = 4 + random() % 30;
            fill(x, top + style.barTop, word, style.barRows, 0xff202020);
            x += word + 4 + random() % 5;
        }
        top += style.lineRows;
        ++line;
    }
}

struct RepeatedRowsCase {
    const char* name;
    RepeatedRowsStyle style;
    std::int64_t dy; // positive: the content went up
};

// The pane scrolls by whole lines and by parts of lines, up and down: only the exposed strip stays
// changed.
TEST(ScrollDetectorTest, FindsScrolledContentWhoseRowsRepeat) {
    const RepeatedRowsStyle bars;
    RepeatedRowsStyle rules;
    rules.lineRows = 20;
    rules.rules = true;
    RepeatedRowsStyle bands;
    bands.blockLines = 3;
    bands.bandRows = 40;
    RepeatedRowsStyle list;
    list.icons = true;
    RepeatedRowsStyle largeType;
    largeType.lineRows = 40;
    largeType.barTop = 6;
    largeType.barRows = 28;
    const RepeatedRowsCase cases[] = {
        {"bars, up by a line", bars, 16},        {"bars, down by a line", bars, -16},
        {"bars, up by part of a line", bars, 5}, {"bars, down by three lines", bars, -48},
        {"table rules, up by a row", rules, 20}, {"table rules, down by part of a row", rules, -7},
        {"blank bands, up", bands, 24},          {"blank bands, down", bands, -40},
        {"icons in a column, up", list, 16},     {"icons in a column, down", list, -3},
        {"large type, up", largeType, 40},       {"large type, down", largeType, -13},
    };
    const std::int64_t paneX = 40, paneY = 20, paneW = 200, paneH = 180;
    ScrollDetector detector;
    for (const RepeatedRowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The content is taller than the pane; the pane shows a window of it.
        ViewPicture content;
        paintText(content, 0, 0, viewWidthPixels, viewHeightPixels, 1);
        ViewPicture previous = content;
        paintRepeatedRows(previous, paneX, paneY, paneW, paneH, c.style, 11);
        ViewPicture current = previous;
        const std::int64_t shift = c.dy > 0 ? c.dy : -c.dy;
        const std::int64_t kept = paneH - shift;
        if (c.dy > 0) {
            shiftInto(current, previous, paneX, paneY, paneW, kept, 0, c.dy);
            paintRepeatedRows(current, paneX, paneY + kept, paneW, shift, c.style, 12);
        } else {
            shiftInto(current, previous, paneX, paneY + shift, paneW, kept, 0, c.dy);
            paintRepeatedRows(current, paneX, paneY, paneW, shift, c.style, 13);
        }
        const DisplayStreamUpdate update =
            detector.detect(previous.view(), current.view(), {Rect(paneX, paneY, paneW, paneH)});
        ASSERT_FALSE(update.movedRects().empty());
        EXPECT_EQ(update.moveDeltaX(), 0);
        EXPECT_EQ(update.moveDeltaY(), c.dy);
        // No more than the exposed strip is sent again (less where new rows happen to equal the
        // shifted old ones).
        double refreshedPixels = 0;
        for (const Rect& r : update.refreshedRects())
            refreshedPixels += r.width() * r.height();
        EXPECT_LE(refreshedPixels, double(paneW * shift));
        EXPECT_TRUE(rebuildsExactly(previous, current, update));
    }
}

// Content that repeats with a period, as a log printing the same lines, a table of identical
// rows or ruled paper: one period is drawn once and repeated down the pane.
enum class Repeating {
    Log,   // lines of glyphs 12 rows apart, different within the period
    Ruled, // a rule row and a margin mark, the rest blank
    Zebra, // two table rows of the same text, the second on a grey band
};

ViewPicture periodOf(Repeating style, std::uint32_t width, std::int64_t period, unsigned seed) {
    ViewPicture tile(width, std::uint32_t(period));
    switch (style) {
    case Repeating::Log:
        paintText(tile, 0, 0, width, period, seed);
        break;
    case Repeating::Ruled:
        for (std::int64_t y = 0; y < period; ++y)
            for (std::int64_t x = 0; x < width; ++x)
                *tile.at(x, y) = y == period - 1 ? 0xffa0c0e0 : x == 24 ? 0xffe08080 : 0xfffafafa;
        break;
    case Repeating::Zebra: {
        ViewPicture row(width, std::uint32_t(period / 2));
        paintText(row, 0, 0, width, period / 2, seed);
        for (std::int64_t y = 0; y < period; ++y)
            for (std::int64_t x = 0; x < width; ++x) {
                const std::uint32_t pixel = *row.at(x, y % (period / 2));
                *tile.at(x, y) = y >= period / 2 && pixel == 0xfff0f0f0 ? 0xffdcdcdc : pixel;
            }
        break;
    }
    }
    return tile;
}

// Rows [y0, y0 + h) of the pane show document rows from `top` on: the period repeated down to
// document row `filled`, blank below.
void paintRepeating(ViewPicture& p, std::int64_t x0, std::int64_t y0, std::int64_t h, ViewPicture& tile,
                    std::int64_t top, std::int64_t filled) {
    const std::int64_t period = tile.height;
    for (std::int64_t y = y0; y < y0 + h; ++y) {
        const std::int64_t row = top + y - y0;
        for (std::int64_t x = 0; x < std::int64_t(tile.width); ++x)
            *p.at(x0 + x, y) = row < filled ? *tile.at(x, ((row % period) + period) % period) : 0xfffafafa;
    }
}

// A picture tall enough that every period repeats more than a few times in the searched rows.
constexpr std::uint32_t tallWidthPixels = 352;
constexpr std::uint32_t tallHeightPixels = 1200;

// The smallest shift other than none that takes a pane of the period to itself moved by dy.
std::int64_t nearestExactShift(std::int64_t dy, std::int64_t period) {
    const std::int64_t up = ((dy % period) + period) % period;
    return up == 0 ? period : std::min(up, period - up);
}

struct RepeatingPaneCase {
    const char* name;
    Repeating style;
    std::int64_t period;
    double fill;     // share of the pane that holds the repeated rows, blank below
    std::int64_t dy; // positive: the content went up
};

// Any shift that reproduces the pixels serves: the pane is moved, and no more than the exposed
// strip is sent again; a full pane takes the nearest shift that reproduces it.
TEST(ScrollDetectorTest, MovesAPaneWhoseContentRepeatsByAShiftThatReproducesIt) {
    const RepeatingPaneCase cases[] = {
        {"ruled paper, up by 5", Repeating::Ruled, 16, 1.0, 5},
        {"ruled paper, down by 11", Repeating::Ruled, 16, 1.0, -11},
        {"ruled paper half filled, up by 9", Repeating::Ruled, 16, 0.5, 9},
        {"zebra table, up by a row", Repeating::Zebra, 40, 1.0, 20},
        {"zebra table, down by 7", Repeating::Zebra, 40, 1.0, -7},
        {"log of 12 lines, up by a line", Repeating::Log, 144, 1.0, 12},
        {"log of 12 lines, down by 100", Repeating::Log, 144, 1.0, -100},
        {"log of 12 lines three quarters filled, up by 30", Repeating::Log, 144, 0.75, 30},
        {"log of 12 lines half filled, down by 24", Repeating::Log, 144, 0.5, -24},
        {"log of 200 rows, up by 3", Repeating::Log, 200, 1.0, 3},
        {"log of 200 rows, down by 150", Repeating::Log, 200, 1.0, -150},
    };
    const std::int64_t paneX = 16, paneY = 40, paneW = 320, paneH = 1120;
    ScrollDetector detector;
    for (const RepeatingPaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPicture tile = periodOf(c.style, std::uint32_t(paneW), c.period, 21);
        const auto filled = std::int64_t(c.fill * double(paneH));
        ViewPicture previous(tallWidthPixels, tallHeightPixels);
        paintText(previous, 0, 0, tallWidthPixels, tallHeightPixels, 3);
        paintRepeating(previous, paneX, paneY, paneH, tile, 0, filled);
        ViewPicture current = previous;
        paintRepeating(current, paneX, paneY, paneH, tile, c.dy, filled);

        const DisplayStreamUpdate update =
            detector.detect(previous.view(), current.view(), {Rect(paneX, paneY, paneW, paneH)});
        ASSERT_FALSE(update.movedRects().empty());
        EXPECT_EQ(update.moveDeltaX(), 0);
        EXPECT_EQ((std::int64_t(update.moveDeltaY()) - c.dy) % c.period, 0);
        if (c.fill == 1.0) {
            EXPECT_EQ(std::abs(update.moveDeltaY()), nearestExactShift(c.dy, c.period));
        }
        double refreshedPixels = 0;
        for (const Rect& r : update.refreshedRects())
            refreshedPixels += r.width() * r.height();
        EXPECT_LE(refreshedPixels, double(paneW * std::abs(c.dy)));
        EXPECT_TRUE(rebuildsExactly(previous, current, update));
    }
}

// A strip of identical tiles, as a row of icons or a ruler: `phase` columns of it scrolled out.
void paintTiles(ViewPicture& p, std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h,
                std::int64_t period, std::int64_t phase) {
    for (std::int64_t y = y0; y < y0 + h; ++y)
        for (std::int64_t x = x0; x < x0 + w; ++x) {
            const std::int64_t tx = (((x - x0 + phase) % period) + period) % period, ty = y - y0;
            const bool icon = tx >= 4 && tx < 16 && ty >= 4 && ty < h - 4;
            *p.at(x, y) = icon          ? 0xff2a82da - std::uint32_t(ty) * 0x0400
                          : ty == h - 2 ? 0xff909090
                                        : 0xffe4e4e4;
        }
}

struct RepeatingRegionsCase {
    const char* name;
    std::function<void(ViewPicture&, std::int64_t step)> draw; // step 0: previous, 1: current
    std::vector<Rect> refreshed;
    double expectedDy;
    std::vector<Rect> movedWithin;     // where moved rectangles may be; each of them gets some
    std::vector<Rect> expectedUnmoved; // refreshed rectangles sent as they are
    double mostRefreshedPixels;
};

// Several regions change at once; the one offset of the update is the one that saves the most over
// all of them, and every region whose pixels it reproduces is moved with it.
TEST(ScrollDetectorTest, MovesEveryRepeatingRegionThatTheChosenOffsetReproduces) {
    ViewPicture log = periodOf(Repeating::Log, 320, 144, 31);
    ViewPicture narrow = periodOf(Repeating::Log, 160, 48, 32);
    ViewPicture list = periodOf(Repeating::Log, 144, 36, 33);
    const RepeatingRegionsCase cases[] = {
        {"a log scrolling up beside a strip of tiles moving sideways",
         [&](ViewPicture& p, std::int64_t step) {
             paintRepeating(p, 16, 40, 800, log, step * 12, 1 << 20);
             paintTiles(p, 16, 900, 320, 40, 24, step * 8);
         },
         {Rect(16, 40, 320, 800), Rect(16, 900, 320, 40)},
         12,
         {Rect(16, 40, 320, 800)},
         {Rect(16, 900, 320, 40)},
         320 * 12 + 320 * 40},
        {"two logs side by side, one up by 20, the other down by 16 = up by 20 - its period",
         [&](ViewPicture& p, std::int64_t step) {
             paintRepeating(p, 16, 40, 1120, narrow, step * 20, 1 << 20);
             paintRepeating(p, 192, 40, 1120, list, step * -16, 1 << 20);
         },
         {Rect(16, 40, 160, 1120), Rect(192, 40, 144, 1120)},
         20,
         {Rect(16, 40, 160, 1120), Rect(192, 40, 144, 1120)},
         {},
         (160 + 144) * 20},
    };
    ScrollDetector detector;
    for (const RepeatingRegionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPicture previous(tallWidthPixels, tallHeightPixels);
        paintText(previous, 0, 0, tallWidthPixels, tallHeightPixels, 4);
        ViewPicture current = previous;
        c.draw(previous, 0);
        c.draw(current, 1);

        const DisplayStreamUpdate update = detector.detect(previous.view(), current.view(), c.refreshed);
        EXPECT_EQ(update.moveDeltaX(), 0);
        EXPECT_EQ(update.moveDeltaY(), c.expectedDy);
        for (const Rect& region : c.movedWithin)
            EXPECT_TRUE(std::any_of(update.movedRects().begin(), update.movedRects().end(),
                                    [&](const Rect& m) { return region.containsRect(m); }))
                << "nothing moved in " << region.minX() << "," << region.minY();
        for (const Rect& m : update.movedRects())
            EXPECT_TRUE(std::any_of(c.movedWithin.begin(), c.movedWithin.end(),
                                    [&](const Rect& region) { return region.containsRect(m); }));
        double refreshedPixels = 0;
        for (const Rect& r : update.refreshedRects())
            refreshedPixels += r.width() * r.height();
        EXPECT_LE(refreshedPixels, c.mostRefreshedPixels);
        for (const Rect& r : c.expectedUnmoved)
            EXPECT_NE(std::find(update.refreshedRects().begin(), update.refreshedRects().end(), r),
                      update.refreshedRects().end());
        EXPECT_TRUE(rebuildsExactly(previous, current, update));
    }
}

TEST(ScrollDetectorTest, BlankAndMismatchedPicturesReportTheChangesAsTheyAre) {
    ScrollDetector detector;
    ViewPicture blank;
    ViewPicture other;
    paintText(other, 0, 0, viewWidthPixels, viewHeightPixels, 5);
    const std::vector<Rect> refreshed = {Rect(10, 10, 100, 100)};
    // A uniform picture matches itself at every shift and so proves no scroll.
    DisplayStreamUpdate update = detector.detect(blank.view(), blank.view(), refreshed);
    EXPECT_TRUE(update.movedRects().empty());
    EXPECT_EQ(update.refreshedRects(), refreshed);
    // Pictures of different sizes, or none, are never compared.
    PixelView smaller = other.view();
    smaller.height = 100;
    update = detector.detect(smaller, other.view(), refreshed);
    EXPECT_TRUE(update.movedRects().empty());
    update = detector.detect(PixelView{}, other.view(), refreshed);
    EXPECT_EQ(update.refreshedRects(), refreshed);
}

} // namespace
} // namespace vtl
