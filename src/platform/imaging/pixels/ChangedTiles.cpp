/*
 * Keeps one byte per tile and turns the marked tiles back into pixel rectangles. marked_ holds the
 * number of ones in tiles_, so the empty and full tests need no scan; code that changes tiles_
 * must keep it in step. Tiles in the last column and row may reach past the picture, so rects
 * clips them, and changedPixels adds up those clipped areas.
 */
#include "platform/imaging/pixels/ChangedTiles.h"

#include <algorithm>

namespace vtl {

ChangedTiles::ChangedTiles(int width, int height) {
    if (width < 1 || height < 1) return;
    width_ = width;
    height_ = height;
    // Rounds up so a partial tile gets its own column: width 33 gives 48 / 16 = 3.
    columns_ = (width + tileSide - 1) / tileSide;
    rows_ = (height + tileSide - 1) / tileSide;
    tiles_.assign(std::size_t(columns_) * std::size_t(rows_), 0);
}

void ChangedTiles::markRect(int x, int y, int width, int height) {
    if (width < 1 || height < 1 || tiles_.empty()) return;
    // In 64 bits: a rectangle read from a file may lie anywhere.
    const std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(x) + width, width_);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(y) + height, height_);
    if (x1 <= x0 || y1 <= y0) return;
    // x1 is exclusive, hence the - 1: x 10 with width 6 ends at 16 and touches column 0 only.
    const int c0 = int(x0 / tileSide), c1 = int((x1 - 1) / tileSide);
    const int r0 = int(y0 / tileSide), r1 = int((y1 - 1) / tileSide);
    for (int r = r0; r <= r1; ++r) {
        std::uint8_t* row = tiles_.data() + std::size_t(r) * std::size_t(columns_);
        for (int c = c0; c <= c1; ++c) {
            // Counts a tile only on its first mark, so overlapping rectangles are not counted
            // twice.
            marked_ += row[c] == 0;
            row[c] = 1;
        }
    }
}

void ChangedTiles::markAll() {
    std::fill(tiles_.begin(), tiles_.end(), std::uint8_t(1));
    marked_ = tiles_.size();
}

void ChangedTiles::clear() {
    std::fill(tiles_.begin(), tiles_.end(), std::uint8_t(0));
    marked_ = 0;
}

void ChangedTiles::merge(const ChangedTiles& other) {
    if (other.width_ != width_ || other.height_ != height_) {
        markAll();
        return;
    }
    if (other.marked_ == 0 || isFull()) return;
    if (other.isFull()) {
        markAll();
        return;
    }
    marked_ = 0;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i] |= other.tiles_[i];
        // Recounts the union from bytes that are 0 or 1; adding the two totals would count shared
        // tiles twice.
        marked_ += tiles_[i];
    }
}

bool ChangedTiles::isEmpty() const {
    return marked_ == 0;
}

bool ChangedTiles::isFull() const {
    // A grid without tiles is both empty and full.
    return marked_ == tiles_.size();
}

std::int64_t ChangedTiles::changedPixels() const {
    std::int64_t pixels = 0;
    for (const TileRect& rect : rects())
        pixels += std::int64_t(rect.width) * rect.height;
    return pixels;
}

std::vector<TileRect> ChangedTiles::rects() const {
    std::vector<TileRect> result;
    if (marked_ == 0) return result;
    // Runs of the tile row above still open for joining, by first column.
    std::vector<std::size_t> open;
    for (int r = 0; r < rows_; ++r) {
        const std::uint8_t* row = tiles_.data() + std::size_t(r) * std::size_t(columns_);
        const int top = r * tileSide;
        const int height = std::min(tileSide, height_ - top);
        std::vector<std::size_t> next;
        for (int c = 0; c < columns_;) {
            if (!row[c]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < columns_ && row[end])
                ++end;
            const int left = c * tileSide;
            // In a picture 40 wide, a run ending at column 3 is cut from 48 to 40.
            const int width = std::min(end * tileSide, width_) - left;
            // Both left edge and width must match, or the joined area would not be a rectangle.
            auto joined = std::find_if(open.begin(), open.end(), [&](std::size_t i) {
                return result[i].x == left && result[i].width == width;
            });
            if (joined != open.end()) {
                result[*joined].height += height;
                next.push_back(*joined);
            } else {
                result.push_back(TileRect{left, top, width, height});
                next.push_back(result.size() - 1);
            }
            c = end;
        }
        // Runs not continued in this row drop out, so the same columns marked again after a gap
        // start a new rectangle.
        open = std::move(next);
    }
    return result;
}

} // namespace vtl
