#pragma once
// The geometry of the effect preview grid: how many columns fit a width, where each cell, its
// picture and its label lie, and which cell a point hits. A cell is itemWidth wide and
// itemWidth + 12 high, the 12-point label band at its bottom. Coordinates are the grid's content
// with the origin at its top-left and y down, as the view scrolls them. Plain value.

#include "platform/foundation/Geometry.h"

#include <cstddef>
#include <vector>

namespace vtl {

struct MatrixGridLayout {
    static constexpr int labelBandHeight = 12;
    // Picture and label keep this far from the cell's edges.
    static constexpr int cellInset = 5;

    int itemWidth = 100;
    int interItemSpacing = 10;
    int numberOfColumns = 1;
    int numberOfRows = 0;
    std::size_t numberOfItems = 0;

    int itemHeight() const { return itemWidth + labelBandHeight; }

    // Columns, rows and spacing for the width: as many whole cells as fit (at least one), the rest
    // spread between them (none with one column or one row).
    void recompute(double width);
    // What the rows need; the view is at least this high.
    double neededHeight() const { return double(itemHeight()) * numberOfRows; }

    Rect rectForRowColumn(int row, int column) const;
    // The zero rectangle for an index outside the items.
    Rect rectForIndex(std::size_t index) const;
    static Rect pictureRectInCell(const Rect& cell);
    static Rect labelRectInCell(const Rect& cell);

    // The cell index under the point. A point beside the last item of a row or below the last row
    // answers an index at or beyond numberOfItems; one left of or above the grid, or right of the
    // last column, answers -1 (it never wraps into the next row).
    long indexFromPoint(Point point) const;

    // The items whose cells meet the rectangle, in index order.
    std::vector<std::size_t> indexesMeeting(const Rect& rect) const;
};

} // namespace vtl
