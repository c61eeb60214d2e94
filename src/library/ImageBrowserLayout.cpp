/*
 * Derives a grid from three inputs: image width, view width and item count. Each setter ends in
 * recompute(), so the queries work from columns, rows and spacing that agree with each other.
 * Indices and points both go through a row and column position, and the parts of a cell are cut
 * from rectForIndex(). Columns repeat every itemWidth() plus spacing, rows every cellHeight().
 */
#include "library/ImageBrowserLayout.h"

#include <algorithm>
#include <cmath>

namespace vtl {

void ImageBrowserLayout::setItemWidth(double width) {
    // A width of 162 gives an image of 150. Widths under 13 end up as an image width of 1, through
    // the clamp in setImageWidth().
    setImageWidth(width - imagePadding);
}

void ImageBrowserLayout::setImageWidth(double width) {
    // A cell narrower than its margins would have no image and divide by nothing.
    imageWidth_ = std::isfinite(width) ? std::max(width, 1.0) : defaultImageWidth;
    recompute();
}

void ImageBrowserLayout::setViewWidth(double width) {
    viewWidth_ = std::isfinite(width) ? std::max(width, 0.0) : 0;
    recompute();
}

void ImageBrowserLayout::setNumberOfItems(std::size_t count) {
    numberOfItems_ = count;
    recompute();
}

void ImageBrowserLayout::recompute() {
    const double item = itemWidth();
    // In a view 500 wide with cells of 162, three columns fit. Seven items then need (7 + 2) / 3 =
    // 3 rows, and the 14 left over become two gaps of 7. At least one column is kept, since
    // positionFromIndex() divides by the count.
    columns_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(viewWidth_ / item)));
    rows_ = (numberOfItems_ + columns_ - 1) / columns_;
    spacing_ =
        columns_ <= 1 || rows_ <= 1 ? 0 : (viewWidth_ - double(columns_) * item) / double(columns_ - 1);
}

double ImageBrowserLayout::contentHeight(double visibleHeight) const {
    return std::ceil(std::max(cellHeight() * double(rows_), std::max(visibleHeight, 0.0)));
}

Rect ImageBrowserLayout::rectForPosition(ImageBrowserGridPosition position) const {
    return Rect(double(position.column) * (itemWidth() + spacing_), double(position.row) * cellHeight(),
                itemWidth(), cellHeight())
        .integral();
}

Rect ImageBrowserLayout::rectForIndex(std::size_t index) const {
    return rectForPosition(positionFromIndex(index));
}

ImageBrowserGridPosition ImageBrowserLayout::positionFromPoint(Point point) const {
    // The gap after a cell counts as part of that cell's column.
    const double column = std::floor(point.x / (itemWidth() + spacing_));
    const double row = std::floor(point.y / cellHeight());
    return {row > 0 ? static_cast<std::size_t>(row) : 0, column > 0 ? static_cast<std::size_t>(column) : 0};
}

ImageBrowserGridPosition ImageBrowserLayout::positionFromIndex(std::size_t index) const {
    return {index / columns_, index % columns_};
}

std::size_t ImageBrowserLayout::indexFromPosition(ImageBrowserGridPosition position) const {
    return position.row * columns_ + position.column;
}

std::optional<std::size_t> ImageBrowserLayout::indexFromPoint(Point point) const {
    // Written as negated comparisons so that NaN is refused as well, before it could be cast to an
    // index.
    if (!(point.x >= 0) || !(point.y >= 0)) return std::nullopt;
    return indexFromPosition(positionFromPoint(point));
}

std::size_t ImageBrowserLayout::insertionIndex(Point point) const {
    // With a step of 169 the shift is 84.5: x = 80 stays in column 0, x = 100 inserts at 1. Beyond
    // the middle of the last of three columns, x = 430 gives column 3, which is the first index of
    // the next row.
    const Point shifted{point.x + (itemWidth() + spacing_) / 2, point.y};
    const std::optional<std::size_t> index = indexFromPoint(shifted);
    return std::min(index.value_or(0), numberOfItems_);
}

Rect ImageBrowserLayout::titleRectForIndex(std::size_t index) const {
    const Rect cell = rectForIndex(index);
    return Rect(cell.minX() + imageMargin, cell.maxY() - imageMargin - 14, cell.width() - imagePadding, 14);
}

Rect ImageBrowserLayout::imageAreaForIndex(std::size_t index) const {
    const Rect cell = rectForIndex(index);
    // Without the title band the cell is as high as it is wide, so the image area is a square of
    // imageWidth(), before any rounding of the cell.
    return Rect(cell.minX(), cell.minY(), cell.width(), cell.height() - titleBandHeight)
        .insetBy(imageMargin, imageMargin);
}

Rect ImageBrowserLayout::selectionRectForIndex(std::size_t index, bool includeTitle,
                                               double borderThickness) const {
    Rect cell = rectForIndex(index);
    if (!includeTitle) cell.size.height -= titleBandHeight;
    return cell.insetBy(borderThickness, borderThickness);
}

Rect ImageBrowserLayout::placeholderRectForIndex(std::size_t index) const {
    return imageAreaForIndex(index).insetBy(3, 3);
}

std::optional<std::pair<std::size_t, std::size_t>> ImageBrowserLayout::rowsMeeting(const Rect& rect) const {
    if (rows_ == 0 || rect.isEmpty() || rect.maxY() <= 0) return std::nullopt;
    const double cell = cellHeight();
    const double first = std::floor(std::max(rect.minY(), 0.0) / cell);
    if (first >= double(rows_)) return std::nullopt;
    // A rectangle ending exactly on a row's top edge does not meet that row.
    const double last = std::min(double(rows_ - 1), std::ceil(rect.maxY() / cell) - 1);
    return std::pair{static_cast<std::size_t>(first), static_cast<std::size_t>(std::max(first, last))};
}

ImageBrowserDropIndicator ImageBrowserLayout::dropIndicator(std::size_t index) const {
    const Rect r = rectForIndex(index);
    // x is the left edge of a strip 6 wide, centred on the cell's left edge, with the line at x +
    // 3. For index 0 the strip starts at 0, so the line stands at 3.
    double x = std::max(0.0, r.minX() - 3);
    // Kept inside the view at the right edge.
    if (x + 6 > viewWidth_) x -= x + 6 - viewWidth_;
    ImageBrowserDropIndicator indicator;
    indicator.lineStart = {x + 3, r.minY() + 6};
    indicator.lineEnd = {x + 3, r.maxY() - 6};
    indicator.topCircle = Rect(x + 1, r.minY() + 1, 4, 4);
    indicator.bottomCircle = Rect(x + 1, r.maxY() - 7, 4, 4);
    return indicator;
}

Rect ImageBrowserLayout::fittedImageRect(const Rect& area, Size imageSize) {
    const double w = imageSize.width, h = imageSize.height;
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return area;
    const double longest = std::max(w, h);
    // Scaling by the width alone relies on a square area, as imageAreaForIndex() gives. An image
    // of 400 by 200 in a square of 150 has scale 0.375 and insetY 37.5, so it fills 150 by 75.
    // Smaller images are scaled up the same way.
    const double scale = area.width() / longest;
    const double insetX = w > h ? 0 : (h - w) / 2 * scale;
    const double insetY = w > h ? (w - h) / 2 * scale : 0;
    return area.insetBy(insetX, insetY);
}

} // namespace vtl
