/*
 * Computes a grid of equal cells from a width and an item count, and maps between indexes,
 * rectangles and points. itemWidth and numberOfItems must be set before recompute, whose columns,
 * rows and spacing the other methods then read; a change to either needs another recompute.
 */
#include "library/MatrixGridLayout.h"

#include <algorithm>
#include <cmath>

namespace vtl {

// With items 100 wide and a width of 450, four columns fit and the remaining 50 is shared by three
// gaps, 16 each after rounding down. Ten items then need three rows.
void MatrixGridLayout::recompute(double width) {
    const int item = std::max(1, itemWidth);
    const double columns = std::isfinite(width) ? std::floor(width / item) : 1;
    // Clamping comes before the conversion, since a double too large for an int cannot be
    // converted.
    numberOfColumns = int(std::clamp(columns, 1.0, 1e6));
    numberOfRows = int((numberOfItems + std::size_t(numberOfColumns) - 1) / std::size_t(numberOfColumns));
    if (numberOfColumns == 1 || numberOfRows <= 1) {
        interItemSpacing = 0;
        return;
    }
    interItemSpacing =
        std::max(0, int(std::floor((width - double(numberOfColumns) * item) / (numberOfColumns - 1))));
}

Rect MatrixGridLayout::rectForRowColumn(int row, int column) const {
    return Rect(double(column) * (itemWidth + interItemSpacing), double(row) * itemHeight(), itemWidth,
                itemHeight());
}

Rect MatrixGridLayout::rectForIndex(std::size_t index) const {
    if (index >= numberOfItems || numberOfColumns < 1) return Rect();
    return rectForRowColumn(int(index / std::size_t(numberOfColumns)),
                            int(index % std::size_t(numberOfColumns)));
}

Rect MatrixGridLayout::pictureRectInCell(const Rect& cell) {
    return Rect(cell.minX(), cell.minY(), cell.width(), cell.height() - labelBandHeight)
        .insetBy(cellInset, cellInset);
}

Rect MatrixGridLayout::labelRectInCell(const Rect& cell) {
    // Seven points high, five above the cell's bottom edge; the text is centred on it.
    return Rect(cell.minX() + cellInset, cell.maxY() - cellInset - 7, cell.width() - 2 * cellInset, 7);
}

long MatrixGridLayout::indexFromPoint(Point point) const {
    // Written as negated comparisons so that a NaN coordinate is turned away too.
    if (!(point.x >= 0) || !(point.y >= 0) || numberOfColumns < 1) return -1;
    // The gap right of a cell counts as part of that cell: with a spacing of 16, x = 110 is still
    // column 0.
    const double column = std::floor(point.x / (interItemSpacing + itemWidth));
    const double row = std::floor(point.y / itemHeight());
    if (column >= numberOfColumns || row > 1e9) return -1;
    return long(row) * numberOfColumns + long(column);
}

std::vector<std::size_t> MatrixGridLayout::indexesMeeting(const Rect& rect) const {
    std::vector<std::size_t> indexes;
    if (rect.isEmpty() || numberOfColumns < 1) return indexes;
    // The clamps leave an empty loop for a rectangle wholly above or below the rows. With cells
    // 112 high, y from 100 to 230 visits rows 0 to 2.
    const int firstRow = int(std::clamp(std::floor(rect.minY() / itemHeight()), 0.0, double(numberOfRows)));
    const int lastRow =
        int(std::clamp(std::floor(rect.maxY() / itemHeight()), -1.0, double(numberOfRows - 1)));
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = 0; column < numberOfColumns; ++column) {
            const std::size_t index = std::size_t(row) * std::size_t(numberOfColumns) + std::size_t(column);
            if (index >= numberOfItems) break;
            if (rectForRowColumn(row, column).intersects(rect)) indexes.push_back(index);
        }
    return indexes;
}

} // namespace vtl
