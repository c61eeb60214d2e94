/*
 * Checks coverChangedArea against a slow answer worked out pixel by pixel. For each case the
 * rectangles are first checked for alignment and size. Then the cover and the changes are both
 * turned into counts per pixel, and each cell of 16 x 16 pixels must be covered once if a change
 * lies within two pixels of it, and not at all otherwise.
 */
#include "recorder/ChangedAreaCover.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace vtl {
namespace {

struct CoverCase {
    const char* name;
    std::uint32_t width, height;
    std::vector<Rect> changed;
    std::size_t expectedCells; // cells the cover must hold
};

// Counts per pixel of the picture how often the rectangles cover it.
std::vector<int> coverCounts(const std::vector<Rect>& rects, std::uint32_t width, std::uint32_t height) {
    // The width is widened before the multiplication, so the product is not computed in 32 bits.
    std::vector<int> counts(std::size_t{width} * height, 0);
    // Edges are rounded outward and clamped to the picture: 36.5 to 37.5 counts pixels 36 and 37.
    // An empty rectangle, or one wholly outside, gives loops that never run.
    for (const Rect& r : rects)
        for (int y = std::max(0, int(std::floor(r.minY())));
             y < std::min(int(height), int(std::ceil(r.maxY()))); ++y)
            for (int x = std::max(0, int(std::floor(r.minX())));
                 x < std::min(int(width), int(std::ceil(r.maxX()))); ++x)
                ++counts[std::size_t(y) * width + std::size_t(x)];
    return counts;
}

TEST(ChangedAreaCoverTest, SendsWholeCellsOfTheChangesAndTheCellsTheirColourReaches) {
    // The reach decides the counts. A change from x 37 with width 10 ends at pixel 46, and two
    // further is 48, the first column of the next cell, so two cells are due. The wide band needs
    // 120 x 25 = 3000 cells.
    const CoverCase cases[] = {
        {"a change inside one cell, away from its edges", 128, 96, {{37, 36, 6, 6}}, 1},
        {"a change two pixels from the cell to the right reaches it", 128, 96, {{37, 36, 10, 6}}, 2},
        {"a change three pixels from every edge stays in its cell", 128, 96, {{35, 35, 10, 10}}, 1},
        {"a change touching a corner reaches the three cells around it", 128, 96, {{44, 44, 4, 4}}, 4},
        {"a fractional change is rounded outward", 128, 96, {{36.5, 36.5, 1, 1}}, 1},
        {"the bottom-right corner of an uneven picture", 100, 70, {{90, 60, 10, 10}}, 4},
        {"a text line between two cell rows", 128, 96, {{0, 40, 128, 16}}, 16},
        {"two changes in the same cells are sent once", 160, 80, {{18, 18, 4, 4}, {20, 20, 8, 8}}, 1},
        {"a wide band is cut into rectangles the frames do not split", 1920, 400, {{0, 0, 1920, 400}}, 3000},
        {"changes outside the picture or empty are left out", 64, 64, {{70, 10, 5, 5}, {10, 10, 0, 5}}, 0},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rect> cover = coverChangedArea(c.changed, c.width, c.height);
        for (const Rect& r : cover) {
            EXPECT_EQ(std::fmod(r.minX(), 16.0), 0.0);
            EXPECT_EQ(std::fmod(r.minY(), 16.0), 0.0);
            // Cells at the right and bottom may be cut short by the picture: with a width of 100
            // the last one ends at 100, not at 112.
            EXPECT_TRUE(std::fmod(r.maxX(), 16.0) == 0.0 || r.maxX() == double(c.width)) << r.maxX();
            EXPECT_TRUE(std::fmod(r.maxY(), 16.0) == 0.0 || r.maxY() == double(c.height)) << r.maxY();
            EXPECT_LE(r.maxX(), double(c.width));
            EXPECT_LE(r.maxY(), double(c.height));
            EXPECT_LE(r.width() * r.height(), double(changedAreaLargestRectPixels));
        }
        // Exactly the cells within two pixels of a changed pixel, each once.
        const auto sent = coverCounts(cover, c.width, c.height);
        const auto changed = coverCounts(c.changed, c.width, c.height);
        std::size_t cells = 0;
        // Comparing the cell's start with the picture's size includes the partial cells: a height
        // of 70 gives five rows, the last starting at 64.
        for (std::uint32_t cy = 0; cy * 16 < c.height; ++cy)
            for (std::uint32_t cx = 0; cx * 16 < c.width; ++cx) {
                // Looks around every pixel of the cell for a changed one, up to two pixels away in
                // each direction. Each loop condition tests the flag, so the search ends at the
                // first hit.
                bool reached = false;
                for (std::uint32_t y = cy * 16; y < std::min(c.height, cy * 16 + 16) && !reached; ++y)
                    for (std::uint32_t x = cx * 16; x < std::min(c.width, cx * 16 + 16) && !reached; ++x)
                        for (int v = -2; v <= 2 && !reached; ++v)
                            for (int u = -2; u <= 2 && !reached; ++u) {
                                const int px = int(x) + u, py = int(y) + v;
                                // The bounds come first, so a neighbour outside the picture is
                                // never used as an index.
                                reached = px >= 0 && py >= 0 && px < int(c.width) && py < int(c.height) &&
                                          changed[std::size_t(py) * c.width + std::size_t(px)] > 0;
                            }
                cells += reached ? 1 : 0;
                // Comparing with exactly 1 makes overlapping rectangles fail too, and 0 rules out
                // cells sent needlessly.
                for (std::uint32_t y = cy * 16; y < std::min(c.height, cy * 16 + 16); ++y)
                    for (std::uint32_t x = cx * 16; x < std::min(c.width, cx * 16 + 16); ++x)
                        ASSERT_EQ(sent[std::size_t(y) * c.width + x], reached ? 1 : 0) << x << ", " << y;
            }
        // The number written in the case is a check on the search above, which would otherwise be
        // the only judge of what is reached.
        EXPECT_EQ(cells, c.expectedCells);
    }
    EXPECT_TRUE(coverChangedArea({}, 64, 64).empty());
}

} // namespace
} // namespace vtl
