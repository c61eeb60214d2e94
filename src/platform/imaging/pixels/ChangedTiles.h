#pragma once
// Which parts of a picture changed, as a grid of square tiles: every mark is rounded out to whole
// tiles, so unions stay cheap and bounded however many rectangles come in, and a consumer that
// redoes the marked parts works on tiles whose corners lie on even pixels (as 4:2:0 chroma needs).
// Rows top first. A plain value; any thread, one at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vtl {

// Whole pixels, rows top first.
struct TileRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class ChangedTiles {
public:
    static constexpr int tileSide = 16;

    ChangedTiles() = default;
    // Nothing changed yet; a side below 1 makes a picture without pixels.
    ChangedTiles(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // The tiles the rectangle touches, clipped to the picture.
    void markRect(int x, int y, int width, int height);
    void markAll();
    void clear();
    // What either marks; a grid of another size marks everything.
    void merge(const ChangedTiles& other);

    bool isEmpty() const;
    bool isFull() const;
    // Pixels of the picture inside marked tiles.
    std::int64_t changedPixels() const;
    // The marked part as rectangles clipped to the picture: a run of marked tiles per tile row,
    // joined with the rows below while the run is the same.
    std::vector<TileRect> rects() const;

private:
    int width_ = 0, height_ = 0;
    int columns_ = 0, rows_ = 0;
    std::size_t marked_ = 0;
    std::vector<std::uint8_t> tiles_; // rows_ × columns_, 1 where marked
};

} // namespace vtl
