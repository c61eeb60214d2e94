#include "recorder/ChangedAreaCover.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

struct PixelBox {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Whole pixels of `r` inside the picture, edges rounded outward; empty boxes have x1 <= x0.
PixelBox pixelBoxOf(const Rect& r, std::int64_t width, std::int64_t height) {
    if (r.isEmpty() || !std::isfinite(r.minX()) || !std::isfinite(r.minY()) || !std::isfinite(r.maxX()) ||
        !std::isfinite(r.maxY()))
        return {};
    auto clampTo = [](double v, std::int64_t limit) {
        return static_cast<std::int64_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    return {clampTo(std::floor(r.minX()), width), clampTo(std::floor(r.minY()), height),
            clampTo(std::ceil(r.maxX()), width), clampTo(std::ceil(r.maxY()), height)};
}

// Subtracts the spans of `holes` from the sorted, disjoint spans of `spans`.
void subtractSpans(std::vector<std::pair<std::int64_t, std::int64_t>>& spans,
                   std::vector<std::pair<std::int64_t, std::int64_t>>& holes) {
    std::sort(holes.begin(), holes.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (auto [a, b] : spans) {
        for (const auto& [h0, h1] : holes) {
            if (h1 <= a || h0 >= b) continue;
            if (h0 > a) out.emplace_back(a, h0);
            a = std::max(a, h1);
            if (a >= b) break;
        }
        if (a < b) out.emplace_back(a, b);
    }
    spans.swap(out);
}

} // namespace

std::vector<Rect> coverChangedArea(const std::vector<Rect>& changed, const std::vector<Rect>& moved,
                                   std::uint32_t width, std::uint32_t height) {
    std::vector<Rect> cover;
    const std::int64_t w = width, h = height, cell = kChangedAreaCellPixels;
    std::vector<PixelBox> core, kept;
    for (const Rect& r : changed) {
        cover.push_back(r);
        const PixelBox b = pixelBoxOf(r, w, h);
        if (b.x1 > b.x0 && b.y1 > b.y0) core.push_back(b);
    }
    if (core.empty()) return cover;
    for (const Rect& r : moved) {
        const PixelBox b = pixelBoxOf(r, w, h);
        if (b.x1 > b.x0 && b.y1 > b.y0) kept.push_back(b);
    }
    kept.insert(kept.end(), core.begin(), core.end());

    // The cells touching a changed rectangle, grown by one cell and marked on the cell grid.
    const std::int64_t columns = (w + cell - 1) / cell, rows = (h + cell - 1) / cell;
    std::vector<std::uint8_t> marked(static_cast<std::size_t>(columns * rows), 0);
    for (const PixelBox& b : core) {
        const std::int64_t cx0 = std::max<std::int64_t>(0, b.x0 / cell - 1);
        const std::int64_t cy0 = std::max<std::int64_t>(0, b.y0 / cell - 1);
        const std::int64_t cx1 = std::min(columns, (b.x1 + cell - 1) / cell + 1);
        const std::int64_t cy1 = std::min(rows, (b.y1 + cell - 1) / cell + 1);
        for (std::int64_t cy = cy0; cy < cy1; ++cy)
            for (std::int64_t cx = cx0; cx < cx1; ++cx)
                marked[static_cast<std::size_t>(cy * columns + cx)] = 1;
    }

    // Row bands between every horizontal edge; in each, the marked cells' spans less what is sent
    // or moved anyway. A band whose spans equal the previous band's extends its rectangles.
    std::vector<std::int64_t> edges;
    for (std::int64_t y = 0; y <= h; y += cell)
        edges.push_back(y);
    edges.push_back(h);
    for (const PixelBox& b : kept) {
        edges.push_back(b.y0);
        edges.push_back(b.y1);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<std::pair<std::int64_t, std::int64_t>> spans, holes, previous;
    std::vector<std::int64_t> previousTop;
    auto flush = [&](std::int64_t bottom) {
        for (std::size_t i = 0; i < previous.size(); ++i)
            cover.emplace_back(static_cast<double>(previous[i].first), static_cast<double>(previousTop[i]),
                               static_cast<double>(previous[i].second - previous[i].first),
                               static_cast<double>(bottom - previousTop[i]));
        previous.clear();
        previousTop.clear();
    };
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const std::int64_t y0 = edges[e], y1 = edges[e + 1];
        if (y1 <= y0 || y0 >= h) continue;
        spans.clear();
        const std::int64_t cy = y0 / cell;
        for (std::int64_t cx = 0; cx < columns; ++cx) {
            if (!marked[static_cast<std::size_t>(cy * columns + cx)]) continue;
            const std::int64_t x0 = cx * cell, x1 = std::min(w, x0 + cell);
            if (!spans.empty() && spans.back().second == x0)
                spans.back().second = x1;
            else
                spans.emplace_back(x0, x1);
        }
        holes.clear();
        for (const PixelBox& b : kept)
            if (b.y0 <= y0 && b.y1 >= y1) holes.emplace_back(b.x0, b.x1);
        subtractSpans(spans, holes);
        if (spans == previous) continue;
        flush(y0);
        previous = spans;
        previousTop.assign(spans.size(), y0);
    }
    flush(h);
    return cover;
}

} // namespace vtl
