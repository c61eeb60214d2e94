/*
 * Checks the arithmetic of a grid of cells and the state of its hover sweep, with no window and no
 * real timer. A layout takes a cell width and an item count, derives columns, rows and spacing in
 * recompute(), and then answers both ways: from index to rectangle, and from point or rectangle to
 * indexes. The sweep is driven by hand: startPreview() picks the cell, animateOneStep() stands for
 * one timer tick, and the returned Change names the cells to reset and redraw.
 */
#include "library/MatrixGridLayout.h"
#include "library/MatrixHoverAnimation.h"

#include <gtest/gtest.h>
#include <vector>

using namespace vtl;

namespace {

MatrixGridLayout gridOf(std::size_t items, double width, int itemWidth = 138) {
    MatrixGridLayout layout;
    layout.itemWidth = itemWidth;
    layout.numberOfItems = items;
    // Comes last because the columns and rows depend on the two fields set above.
    layout.recompute(width);
    return layout;
}

} // namespace

TEST(MatrixGridTest, ColumnsRowsAndSpacingFollowTheWidth) {
    struct Case {
        const char* name;
        std::size_t items;
        double width;
        int columns, rows, spacing;
    };
    // At width 434 three cells take 3 * 138 = 414, and the remaining 20 is shared by two gaps, so
    // 10 each. At 435 the rest is 21 and each gap would be 10.5, hence the floor.
    const Case cases[] = {
        {"three columns, the rest spread between them", 30, 434, 3, 10, 10},
        {"an odd rest is floored", 30, 435, 3, 10, 10},
        {"narrower than a cell keeps one column", 30, 50, 1, 30, 0},
        {"one column has no spacing", 4, 200, 1, 4, 0},
        {"one row has no spacing", 2, 434, 3, 1, 0},
        {"no items", 0, 434, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MatrixGridLayout layout = gridOf(c.items, c.width);
        EXPECT_EQ(layout.numberOfColumns, c.columns);
        EXPECT_EQ(layout.numberOfRows, c.rows);
        EXPECT_EQ(layout.interItemSpacing, c.spacing);
        EXPECT_EQ(layout.neededHeight(), 150.0 * c.rows);
    }
}

TEST(MatrixGridTest, CellsPicturesAndLabelsLieWhereTheHitTestFindsThem) {
    const MatrixGridLayout layout = gridOf(8, 434);
    EXPECT_EQ(layout.rectForIndex(0), Rect(0, 0, 138, 150));
    // Index 4 is column 1 of row 1: x is one cell plus one gap, 138 + 10, and y is one row of 150.
    EXPECT_EQ(layout.rectForIndex(4), Rect(148, 150, 138, 150));
    EXPECT_EQ(layout.rectForIndex(8), Rect()) << "beyond the items";
    // The picture is inset by 5 on the left and top; the label starts 138 below the cell's top, 5
    // under the picture's lower edge.
    EXPECT_EQ(MatrixGridLayout::pictureRectInCell(layout.rectForIndex(4)), Rect(153, 155, 128, 128));
    EXPECT_EQ(MatrixGridLayout::labelRectInCell(layout.rectForIndex(4)), Rect(153, 288, 128, 7));

    struct Case {
        const char* name;
        Point point;
        long index;
    };
    // Only the area outside the columns, or above the grid, gives -1. A free place in a valid
    // column gives its would-be index, 8 or 9 here with 8 items, so a caller must still compare
    // the result with the item count.
    const Case cases[] = {
        {"first cell", Point{1, 1}, 0},
        {"second row, second column", Point{150, 200}, 4},
        {"the label band belongs to its cell", Point{300, 149}, 2},
        {"beside the last item of the last row", Point{300, 400}, 8},
        {"below the last row", Point{10, 460}, 9},
        {"left of the grid", Point{-1, 10}, -1},
        {"above the grid", Point{10, -1}, -1},
        {"right of the last column never wraps into the next row", Point{444, 10}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout.indexFromPoint(c.point), c.index);
    }
    // A wide leftover with one column: its right side is outside, not the next row's cell.
    EXPECT_EQ(gridOf(3, 250).indexFromPoint(Point{200, 10}), -1);
}

TEST(MatrixGridTest, OnlyTheCellsMeetingARectangleAreListed) {
    const MatrixGridLayout layout = gridOf(8, 434);
    // Touching is not meeting: this rectangle ends at y 150, exactly where the second row begins,
    // and cells 3 to 5 stay out.
    EXPECT_EQ(layout.indexesMeeting(Rect(0, 0, 434, 150)), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(layout.indexesMeeting(Rect(150, 160, 10, 10)), (std::vector<std::size_t>{4}));
    EXPECT_EQ(layout.indexesMeeting(Rect(0, 300, 434, 1000)), (std::vector<std::size_t>{6, 7}));
    EXPECT_TRUE(layout.indexesMeeting(Rect()).empty());
}

TEST(MatrixGridTest, ASweepTakesTwentyTicksUpAndTwentyDown) {
    MatrixHoverAnimation hover;
    hover.startPreview(3, 10);
    ASSERT_TRUE(hover.timerRunning());
    for (int tick = 1; tick <= 20; ++tick) {
        EXPECT_EQ(hover.animateOneStep(), 3);
        EXPECT_FLOAT_EQ(hover.currentProgress(), tick * 0.05f) << "tick " << tick;
    }
    // Compared exactly, unlike the steps above: twenty additions of 0.05 may miss 1 by a rounding
    // error, yet the end of the sweep has to be 1 itself.
    EXPECT_EQ(hover.currentProgress(), 1.0f);
    EXPECT_FALSE(hover.isAnimatingUp());
    for (int tick = 1; tick <= 20; ++tick)
        hover.animateOneStep();
    EXPECT_EQ(hover.currentProgress(), 0.0f);
    EXPECT_TRUE(hover.isAnimatingUp());
    hover.animateOneStep();
    EXPECT_FLOAT_EQ(hover.currentProgress(), 0.05f);
}

TEST(MatrixGridTest, HoverMovesCarryTheSweepAndLeavingStopsTheTimer) {
    MatrixHoverAnimation hover;
    MatrixHoverAnimation::Change change = hover.startPreview(2, 10);
    EXPECT_EQ(change.invalidateOld, -1);
    EXPECT_EQ(change.invalidateNew, 2);
    // Twenty ticks reach the top and five come back down, so the sweep stands near 0.75 and is
    // falling when the pointer moves on.
    for (int tick = 0; tick < 25; ++tick)
        hover.animateOneStep();
    const float progress = hover.currentProgress();

    // Another cell: the old one is reset and redrawn still, progress and direction carry over.
    change = hover.startPreview(5, 10);
    EXPECT_EQ(change.resetIndex, 2);
    EXPECT_EQ(change.invalidateOld, 2);
    EXPECT_EQ(change.invalidateNew, 5);
    EXPECT_EQ(hover.currentProgress(), progress);
    EXPECT_FALSE(hover.isAnimatingUp());
    EXPECT_TRUE(hover.timerRunning());

    // Leaving stops the timer; the cell keeps its frame.
    hover.stopAnimating();
    EXPECT_FALSE(hover.timerRunning());
    EXPECT_EQ(hover.currentlyAnimatingIndex(), 5);
    // Coming back to the same cell starts it again without a reset.
    change = hover.startPreview(5, 10);
    EXPECT_TRUE(hover.timerRunning());
    EXPECT_EQ(change.resetIndex, -1);

    // Beside the items counts as none: the timer stops and the cell is reset.
    for (long outside : {10L, -4L}) {
        // Needed in both rounds, since the round before ends with no current cell and there would
        // be nothing to reset. With 10 items, 10 is the first index past the end.
        hover.startPreview(5, 10);
        change = hover.startPreview(outside, 10);
        EXPECT_EQ(hover.currentlyAnimatingIndex(), -1);
        EXPECT_FALSE(hover.timerRunning());
        EXPECT_EQ(change.resetIndex, 5);
        EXPECT_EQ(hover.animateOneStep(), -1);
    }
}
