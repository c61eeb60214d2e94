/*
 * Drags each corner of one fixed rectangle by a small table of offsets and compares the result
 * with the exact rectangle expected. A second check, independent of the table's numbers, uses the
 * local corner helper to confirm that the corner diagonally across has not moved.
 */
#include "platform/foundation/CornerResize.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

struct CornerCase {
    const char* name;
    RectCorner corner;
    double dx;
    double dy;
    Rect expected;
};

// The corner that stays put while the given one is dragged.
Point oppositeCorner(const Rect& r, RectCorner corner) {
    switch (corner) {
    case RectCorner::MinXMinY:
        return Point{r.maxX(), r.maxY()};
    case RectCorner::MaxXMinY:
        return Point{r.minX(), r.maxY()};
    case RectCorner::MaxXMaxY:
        return Point{r.minX(), r.minY()};
    case RectCorner::MinXMaxY:
        return Point{r.maxX(), r.minY()};
    }
    return {};
}

TEST(CornerResize, MovesTheTwoEdgesOfTheDraggedCornerAndKeepsTheOpposite) {
    const Rect start{10, 20, 100, 50};
    // A min edge moves the origin and changes the size the other way: dx 5 on the min x side turns
    // x 10 and width 100 into 15 and 95, so the max x edge stays at 110.
    const CornerCase cases[] = {
        {"min x, min y outwards", RectCorner::MinXMinY, -5, -10, Rect{5, 10, 105, 60}},
        {"min x, min y inwards", RectCorner::MinXMinY, 5, 10, Rect{15, 30, 95, 40}},
        {"max x, min y", RectCorner::MaxXMinY, 7, 4, Rect{10, 24, 107, 46}},
        {"max x, max y", RectCorner::MaxXMaxY, -30, 12, Rect{10, 20, 70, 62}},
        {"min x, max y", RectCorner::MinXMaxY, 20, -5, Rect{30, 20, 80, 45}},
        {"no movement", RectCorner::MaxXMaxY, 0, 0, start},
        // Past the opposite edge: the size turns negative and the caller decides what to keep.
        {"max x past the min x edge", RectCorner::MaxXMinY, -150, 0, Rect{10, 20, -50, 50}},
        {"min y past the max y edge", RectCorner::MinXMinY, 0, 80, Rect{10, 100, 100, -30}},
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect resized = rectResizedAtCorner(start, c.corner, c.dx, c.dy);
        EXPECT_EQ(resized, c.expected) << stringFromRect(resized);
        // Crossed rectangles have a negative side and rest on the exact comparison alone; the
        // fixed corner is compared only while both sides are positive.
        if (resized.size.width > 0 && resized.size.height > 0) {
            EXPECT_EQ(oppositeCorner(resized, c.corner), oppositeCorner(start, c.corner));
        }
    }
}

} // namespace
} // namespace vtl
