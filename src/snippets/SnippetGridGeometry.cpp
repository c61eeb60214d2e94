/*
 * Computes the snippet grid from plain numbers, without touching a widget. layout drives the rest:
 * it settles the width, derives the columns and the gap from it, then stacks the sections
 * downwards and asks for the rect of each cell. The order matters, as the gap depends on the
 * columns and the cell positions on the section's height. The static functions place picture,
 * title and action image inside a single item.
 */
#include "snippets/SnippetGridGeometry.h"

#include <algorithm>
#include <cmath>

namespace vtl {

// With the default metrics this is 2 * (240 + 10 + 10) = 520.
double SnippetGridGeometry::minimumWidth() const {
    return 2 * (metrics_.itemWidth + metrics_.sideInset + metrics_.requiredInterItemSpacing);
}

double SnippetGridGeometry::widthForFrame(double requestedWidth) const {
    // Without this a NaN or infinite width would spread into every cell.
    if (!std::isfinite(requestedWidth)) return minimumWidth();
    return std::max(requestedWidth, minimumWidth());
}

std::size_t SnippetGridGeometry::columnsForWidth(double width) const {
    if (metrics_.itemWidth <= 0) return 0;
    // Each column is counted with one gap, the last included. By default 520 gives 500 / 250 = 2
    // columns, and the third arrives at 770, where 750 / 250 = 3.
    const double fits = std::floor((width - 2 * metrics_.sideInset) /
                                   (metrics_.requiredInterItemSpacing + metrics_.itemWidth));
    if (!std::isfinite(fits) || fits < 2) return 2;
    // The cap keeps the conversion to an integer within range for huge widths.
    return static_cast<std::size_t>(std::min(fits, 10000.0));
}

double SnippetGridGeometry::interItemSpacing(double width, std::size_t columns) const {
    // Fewer than two columns have no gap to share out, and one column would divide by zero.
    if (columns < 2) return metrics_.requiredInterItemSpacing;
    // At the default metrics a width of 520 with 2 columns leaves 520 - 480 - 20 = 20 for the one
    // gap.
    return (width - double(columns) * metrics_.itemWidth - 2 * metrics_.sideInset) / double(columns - 1);
}

std::size_t SnippetGridGeometry::numberOfRows(std::size_t items, std::size_t columns) const {
    if (columns == 0) return 0;
    // Rounds up: 7 items in 3 columns give 9 / 3 = 3 rows, and no items give 0.
    return (items + columns - 1) / columns;
}

double SnippetGridGeometry::sectionRequiredHeight(std::size_t items, std::size_t columns) const {
    // Held as a double so that rows - 1 becomes -1 for an empty section instead of wrapping round.
    // By default 3 rows need 480 + 20 + 20 + 36 = 556, and none need 56.
    const double rows = double(numberOfRows(items, columns));
    // An empty section still has its header and insets.
    return rows * metrics_.itemHeight + std::max(rows - 1, 0.0) * metrics_.verticalSpacing +
           2 * metrics_.sideInset + headerHeight;
}

std::size_t SnippetGridGeometry::rowFromIndex(std::size_t index, std::size_t columns) const {
    return columns == 0 ? 0 : index / columns;
}

std::size_t SnippetGridGeometry::columnFromIndex(std::size_t index, std::size_t columns) const {
    return columns == 0 ? 0 : index % columns;
}

// The inverse of rowFromIndex and columnFromIndex for the same column count: index 7 in 3 columns
// is row 2, column 1, and 2 * 3 + 1 is 7 again.
std::size_t SnippetGridGeometry::indexFromRowColumn(std::size_t row, std::size_t column,
                                                    std::size_t columns) const {
    return row * columns + column;
}

Rect SnippetGridGeometry::rectForRowColumn(std::size_t row, std::size_t column, double sectionHeight,
                                           double spacing) const {
    const double x = metrics_.sideInset + (spacing + metrics_.itemWidth) * double(column);
    // y grows upwards, so later rows get smaller values. In a default section 556 high, row 0
    // starts at 360 and ends at 520, where the header begins; row 2 starts at 20.
    const double y = metrics_.sideInset + sectionHeight - headerHeight -
                     (metrics_.verticalSpacing + metrics_.itemHeight) * double(row + 1);
    return Rect(x, y, metrics_.itemWidth, metrics_.itemHeight);
}

SnippetGridLayout SnippetGridGeometry::layout(double requestedWidth,
                                              const std::vector<std::size_t>& itemCounts) const {
    SnippetGridLayout grid;
    grid.width = widthForFrame(requestedWidth);
    grid.columns = columnsForWidth(grid.width);
    // An item width of 0 or less ends here with no sections and a total height of 0.
    if (grid.columns == 0) return grid;
    grid.interItemSpacing = interItemSpacing(grid.width, grid.columns);
    double y = 0;
    for (std::size_t count : itemCounts) {
        SnippetGridSectionLayout section;
        section.top = y;
        section.height = sectionRequiredHeight(count, grid.columns);
        for (std::size_t index = 0; index < count; ++index)
            section.cells.push_back(rectForRowColumn(rowFromIndex(index, grid.columns),
                                                     columnFromIndex(index, grid.columns), section.height,
                                                     grid.interItemSpacing));
        // Only top runs on through the grid; cell rects stay relative to their own section.
        y += section.height;
        grid.sections.push_back(std::move(section));
    }
    grid.totalHeight = y;
    return grid;
}

Rect SnippetGridGeometry::itemContentRect(Size itemSize, bool hasTitle) {
    // A 240 by 160 item gives a picture of 230 by 150, or 230 by 130 with a title.
    return Rect(contentInset, contentInset, itemSize.width - 2 * contentInset,
                itemSize.height - (hasTitle ? titleBand + 2 * contentInset : 2 * contentInset));
}

Rect SnippetGridGeometry::itemTitleRect(const Rect& contentRect, Size titleSize, bool showsActionImage,
                                        Size actionImageSize) {
    const double width = std::min(titleSize.width, contentRect.size.width);
    double x = contentRect.origin.x + (contentRect.size.width - width) * 0.5;
    // Shifts by the gap and half the image: an image 12 wide moves the title 9 to the right.
    if (showsActionImage) x += actionImageGap + actionImageSize.width * 0.5;
    const double y = contentRect.origin.y + contentRect.size.height;
    // The origin is rounded to single precision while the size is not, so comparisons with values
    // worked out in double can differ slightly.
    return Rect(double(float(x)), double(float(y)), width, titleSize.height);
}

Rect SnippetGridGeometry::itemActionImageRect(const Rect& titleRect, Size actionImageSize) {
    return Rect(titleRect.origin.x - actionImageGap - actionImageSize.width,
                titleRect.origin.y + (actionImageSize.height - titleRect.size.height) * 0.5,
                actionImageSize.width, actionImageSize.height);
}

} // namespace vtl
