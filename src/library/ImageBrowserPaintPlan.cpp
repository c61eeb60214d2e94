/*
 * Turns a dirty rectangle into a list of cells to draw. The row range from the layout narrows the
 * search, a per-cell test settles it, and each index that passes is expanded into its rectangles
 * in the same order. Nothing is kept between calls.
 */
#include "library/ImageBrowserPaintPlan.h"

namespace vtl {

std::vector<std::size_t> imageBrowserIndexesMeeting(const ImageBrowserLayout& layout, const Rect& rect) {
    std::vector<std::size_t> indexes;
    const auto rows = layout.rowsMeeting(rect);
    if (!rows) return indexes;
    for (std::size_t row = rows->first; row <= rows->second; ++row) {
        for (std::size_t column = 0; column < layout.numberOfColumns(); ++column) {
            const std::size_t index = layout.indexFromPosition({row, column});
            // Ends a partly filled row: with 7 items in 3 columns filled row by row, the last row
            // yields index 6 and stops at 7.
            if (index >= layout.numberOfItems()) break;
            if (layout.rectForIndex(index).intersects(rect)) indexes.push_back(index);
        }
    }
    return indexes;
}

ImageBrowserPaintPlan planImageBrowserPaint(const ImageBrowserPaintInput& input, const Rect& dirty) {
    ImageBrowserPaintPlan plan;
    // Without a layout the plan stays empty, with its measures at zero.
    if (!input.layout) return plan;
    const ImageBrowserLayout& layout = *input.layout;
    plan.cornerRadius = layout.cornerRadius();
    plan.selectionBorderThickness = input.selectionBorderThickness;
    plan.placeholderLineWidth = layout.placeholderLineWidth();
    plan.placeholderDashLength = layout.placeholderDashLength();
    for (std::size_t index : imageBrowserIndexesMeeting(layout, dirty)) {
        ImageBrowserCellPaint cell;
        cell.index = index;
        cell.cell = layout.rectForIndex(index);
        if (input.selection && input.selection->count(index))
            cell.selection = layout.selectionRectForIndex(index, input.selectionIncludesTitle,
                                                          input.selectionBorderThickness);
        cell.title = layout.titleRectForIndex(index);
        cell.placeholder = layout.placeholderRectForIndex(index);
        // The image stays unset without a callback or while it answers no size; the placeholder
        // rectangle above is filled in either way.
        if (input.imageSize)
            if (std::optional<Size> size = input.imageSize(index))
                cell.image = ImageBrowserLayout::fittedImageRect(layout.imageAreaForIndex(index), *size);
        plan.cells.push_back(cell);
    }
    if (input.dropIndex) plan.dropIndicator = layout.dropIndicator(*input.dropIndex);
    return plan;
}

} // namespace vtl
