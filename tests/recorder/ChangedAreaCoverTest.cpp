#include "recorder/ChangedAreaCover.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace vtl {
namespace {

struct CoverCase {
    const char* name;
    std::uint32_t width, height;
    std::vector<Rect> changed;
    std::vector<Rect> moved;
};

// Counts per pixel how often the rectangles cover it.
std::vector<int> coverCounts(const std::vector<Rect>& rects, std::uint32_t width, std::uint32_t height) {
    std::vector<int> counts(std::size_t{width} * height, 0);
    for (const Rect& r : rects)
        for (int y = int(r.minY()); y < int(r.maxY()); ++y)
            for (int x = int(r.minX()); x < int(r.maxX()); ++x)
                ++counts[std::size_t(y) * width + std::size_t(x)];
    return counts;
}

TEST(ChangedAreaCoverTest, SendsTheChangesAsTheyAreAndTheRestOfTheirCellsAndNeighboursOnce) {
    const CoverCase cases[] = {
        {"a small change inside the picture", 128, 96, {{37, 40, 10, 6}}, {}},
        {"a change at the bottom-right corner of an uneven picture", 100, 70, {{90, 60, 10, 10}}, {}},
        {"two changes whose rings overlap", 160, 80, {{10, 10, 20, 20}, {40, 20, 8, 30}}, {}},
        {"a scrolled pane: the strip's ring leaves the moved lines alone",
         128,
         128,
         {{0, 100, 128, 12}},
         {{0, 0, 128, 100}}},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rect> cover = coverChangedArea(c.changed, c.moved, c.width, c.height);
        ASSERT_GE(cover.size(), c.changed.size());
        for (std::size_t i = 0; i < c.changed.size(); ++i)
            EXPECT_EQ(cover[i], c.changed[i]);
        const std::vector<Rect> extra(cover.begin() + std::ptrdiff_t(c.changed.size()), cover.end());
        for (const Rect& r : extra) {
            EXPECT_GE(r.minX(), 0);
            EXPECT_GE(r.minY(), 0);
            EXPECT_LE(r.maxX(), double(c.width));
            EXPECT_LE(r.maxY(), double(c.height));
        }
        const auto added = coverCounts(extra, c.width, c.height);
        const auto changed = coverCounts(c.changed, c.width, c.height);
        const auto moved = coverCounts(c.moved, c.width, c.height);
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < c.width; ++x) {
                const std::size_t i = std::size_t(y) * c.width + x;
                ASSERT_LE(added[i], 1) << x << ", " << y;
                if (changed[i] || moved[i]) {
                    ASSERT_EQ(added[i], 0) << x << ", " << y;
                    continue;
                }
                // Within a cell of a changed pixel's cell: sent; two cells away: left alone.
                int nearest = 1000;
                for (const Rect& r : c.changed)
                    for (int v = int(r.minY()) / 16; v <= (int(r.maxY()) - 1) / 16; ++v)
                        for (int u = int(r.minX()) / 16; u <= (int(r.maxX()) - 1) / 16; ++u)
                            nearest = std::min(
                                nearest, std::max(std::abs(u - int(x / 16)), std::abs(v - int(y / 16))));
                ASSERT_EQ(added[i], nearest <= 1 ? 1 : 0) << x << ", " << y;
            }
    }
    EXPECT_TRUE(coverChangedArea({}, {{0, 0, 10, 10}}, 64, 64).empty());
}

} // namespace
} // namespace vtl
