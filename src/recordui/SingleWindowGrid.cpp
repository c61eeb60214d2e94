/*
 * Turns window counts per group and a view width into rectangles, and maps a point back to a cell.
 * Cells of all groups share one flat list, so an index counts through the groups in order.
 */
#include "recordui/SingleWindowGrid.h"

#include <algorithm>
#include <cmath>

namespace vtl {

using namespace single_window_grid;

// n columns need n * 140 - 12 pixels between the margins, hence the added spacing: width 440 gives
// floor(428 / 140) = 3. One group of 7 then fills 3 rows, cell 4 sits at x 152, y 192, and the
// height is 484. An empty group takes up only its header.
SingleWindowGridLayout layoutSingleWindowGrid(const std::vector<std::size_t>& groupSizes, double width) {
    SingleWindowGridLayout layout;
    // A narrow view still shows one column rather than none.
    const auto columns = static_cast<std::size_t>(
        std::max(1.0, std::floor((width - 2 * marginPixels + spacingPixels) / (cellSide + spacingPixels))));
    double y = marginPixels;
    for (std::size_t count : groupSizes) {
        layout.headers.emplace_back(marginPixels, y, std::max(0.0, width - 2 * marginPixels), headerHeight);
        y += headerHeight;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t column = i % columns;
            const std::size_t row = i / columns;
            layout.cells.emplace_back(marginPixels + static_cast<double>(column) * (cellSide + spacingPixels),
                                      y + static_cast<double>(row) * (cellSide + spacingPixels), cellSide,
                                      cellSide);
        }
        const std::size_t rows = (count + columns - 1) / columns;
        y += static_cast<double>(rows) * (cellSide + spacingPixels);
    }
    layout.height = y + marginPixels;
    return layout;
}

// For a 128 by 128 cell the box is 120 by 100. A 1920 by 1080 picture gets scale 0.0625 and
// becomes 120 by 67.5, placed 4 from the left and 20.25 from the top. Small pictures are enlarged
// to fit.
Rect singleWindowPictureRect(const Rect& cell, Size pictureSize) {
    const double boxWidth = cell.width() - 8;
    const double boxHeight = cell.height() - titleHeight - 8;
    // The negated test turns away NaN along with zero and negative sizes.
    if (!(pictureSize.width > 0) || !(pictureSize.height > 0)) return Rect();
    const double scale = std::min(boxWidth / pictureSize.width, boxHeight / pictureSize.height);
    const double w = pictureSize.width * scale;
    const double h = pictureSize.height * scale;
    return Rect(cell.minX() + (cell.width() - w) / 2, cell.minY() + 4 + (boxHeight - h) / 2, w, h);
}

std::optional<std::size_t> singleWindowCellAt(const SingleWindowGridLayout& layout, Point point) {
    for (std::size_t i = 0; i < layout.cells.size(); ++i)
        if (layout.cells[i].containsPoint(point)) return i;
    return std::nullopt;
}

} // namespace vtl
