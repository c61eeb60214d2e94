/*
 * Turns changed rectangles into a small set of grid-aligned ones in two passes. The first marks,
 * in a byte map of the picture's cells, each cell that a change touches or comes close to;
 * overlapping changes merge there. The second scans the map row by row, joins neighbouring marked
 * cells into runs, and stretches a run downward while the next row repeats it exactly.
 */
#include "recorder/ChangedAreaCover.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// Half-open: x1 and y1 lie one past the last pixel, and the default box is empty.
struct PixelBox {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Whole pixels of `r` inside the picture, edges rounded outward; empty boxes have x1 <= x0.
PixelBox pixelBoxOf(const Rect& r, std::int64_t width, std::int64_t height) {
    if (r.isEmpty() || !std::isfinite(r.minX()) || !std::isfinite(r.minY()) || !std::isfinite(r.maxX()) ||
        !std::isfinite(r.maxY()))
        return {};
    // Clamped while still a double, because converting a value outside the range of int64 is
    // undefined.
    auto clampTo = [](double v, std::int64_t limit) {
        return static_cast<std::int64_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    return {clampTo(std::floor(r.minX()), width), clampTo(std::floor(r.minY()), height),
            clampTo(std::ceil(r.maxX()), width), clampTo(std::ceil(r.maxY()), height)};
}

} // namespace

std::vector<Rect> coverChangedArea(const std::vector<Rect>& changed, std::uint32_t width,
                                   std::uint32_t height) {
    std::vector<Rect> cover;
    const std::int64_t w = width, h = height, cell = changedAreaCellPixels;
    const std::int64_t reach = changedAreaColourReachPixels;
    const std::int64_t columns = (w + cell - 1) / cell, rows = (h + cell - 1) / cell;
    std::vector<std::uint8_t> marked;
    for (const Rect& r : changed) {
        const PixelBox b = pixelBoxOf(r, w, h);
        if (b.x1 <= b.x0 || b.y1 <= b.y0) continue;
        // The map is allocated at the first usable change, so an empty map later means that there
        // is nothing to cover.
        if (marked.empty()) marked.assign(static_cast<std::size_t>(columns * rows), 0);
        // With a cell of 16 and a reach of 2, a box from x 18 to 30 marks column 1 only (16 / 16 =
        // 1, 47 / 16 = 2). Ending at 31 gives 48 / 16 = 3 and adds column 2.
        const std::int64_t cx0 = std::max<std::int64_t>(0, b.x0 - reach) / cell;
        const std::int64_t cy0 = std::max<std::int64_t>(0, b.y0 - reach) / cell;
        const std::int64_t cx1 = std::min(columns, (b.x1 + reach + cell - 1) / cell);
        const std::int64_t cy1 = std::min(rows, (b.y1 + reach + cell - 1) / cell);
        for (std::int64_t cy = cy0; cy < cy1; ++cy)
            std::fill_n(marked.begin() + static_cast<std::ptrdiff_t>(cy * columns + cx0), cx1 - cx0,
                        std::uint8_t{1});
    }
    if (marked.empty()) return cover;

    // Runs of marked cells in each row of cells; a run that the row above had too grows down, as
    // long as the rectangle stays below the size the frames would split.
    struct Open {
        // Pixel edges of a rectangle still growing; its bottom is known only when it is closed.
        std::int64_t x0, x1, top;
    };
    std::vector<Open> open, next;
    auto close = [&](const Open& o, std::int64_t bottom) {
        cover.emplace_back(static_cast<double>(o.x0), static_cast<double>(o.top),
                           static_cast<double>(o.x1 - o.x0),
                           static_cast<double>(std::min(h, bottom) - o.top));
    };
    // One pass beyond the last row finds no runs, so it closes whatever is still open.
    for (std::int64_t cy = 0; cy <= rows; ++cy) {
        next.clear();
        const std::int64_t y = cy * cell;
        for (std::int64_t cx = 0; cy < rows && cx < columns;) {
            if (!marked[static_cast<std::size_t>(cy * columns + cx)]) {
                ++cx;
                continue;
            }
            std::int64_t end = cx;
            while (end < columns && marked[static_cast<std::size_t>(cy * columns + end)])
                ++end;
            const std::int64_t x0 = cx * cell, x1 = std::min(w, end * cell);
            auto same = std::find_if(open.begin(), open.end(),
                                     [&](const Open& o) { return o.x0 == x0 && o.x1 == x1; });
            const std::int64_t bottom = std::min(h, y + cell);
            // At a width of 1920, 64 rows make 122880 pixels and fit, but 80 make 153600, so a new
            // rectangle starts at the fifth row of cells.
            if (same != open.end() && static_cast<std::uint64_t>((x1 - x0) * (bottom - same->top)) <=
                                          changedAreaLargestRectPixels) {
                next.push_back(*same);
                // Taken out of `open` so that the loop below does not close it as ended.
                open.erase(same);
            } else {
                next.push_back({x0, x1, y});
            }
            cx = end;
        }
        // What remains was not continued by this row, so it ends at this row's top edge.
        for (const Open& o : open)
            close(o, y);
        open.swap(next);
    }
    return cover;
}

} // namespace vtl
