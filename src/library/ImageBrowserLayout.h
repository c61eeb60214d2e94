#pragma once
// The image browser's grid in the view's top-down coordinates: square image cells with a title
// band under each, columns spread edge to edge over the view's width, rows from the top. Also the
// hit tests, the insertion index of a drag and the parts of a cell that drawing uses. Plain
// value; owned by the browser.

#include "platform/foundation/Geometry.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace vtl {

struct ImageBrowserGridPosition {
    std::size_t row = 0;
    std::size_t column = 0;
    friend bool operator==(const ImageBrowserGridPosition&, const ImageBrowserGridPosition&) = default;
};

// The insertion bar of a drop: a vertical line with a small circle at each end.
struct ImageBrowserDropIndicator {
    Point lineStart;
    Point lineEnd;
    Rect topCircle;
    Rect bottomCircle;
};

class ImageBrowserLayout {
public:
    static constexpr double titleBandHeight = 20;
    // The cell is the image plus this much (a margin of half on each side).
    static constexpr double imagePadding = 12;
    static constexpr double imageMargin = 6;
    static constexpr double defaultImageWidth = 150;

    // The cell width; the image side follows (width − 12).
    void setItemWidth(double width);
    void setImageWidth(double width);
    double itemWidth() const { return imageWidth_ + imagePadding; }
    double imageWidth() const { return imageWidth_; }
    double cellHeight() const { return itemWidth() + titleBandHeight; }

    // Recomputes columns, rows and spacing.
    void setViewWidth(double width);
    void setNumberOfItems(std::size_t count);
    double viewWidth() const { return viewWidth_; }
    std::size_t numberOfItems() const { return numberOfItems_; }
    std::size_t numberOfColumns() const { return columns_; }
    std::size_t numberOfRows() const { return rows_; }
    double interItemSpacing() const { return spacing_; }

    // The rows' height, at least the visible height, in whole points.
    double contentHeight(double visibleHeight) const;

    Rect rectForPosition(ImageBrowserGridPosition position) const;
    // Also for the index just past the last item (where a drop at the end goes).
    Rect rectForIndex(std::size_t index) const;
    ImageBrowserGridPosition positionFromPoint(Point point) const;
    ImageBrowserGridPosition positionFromIndex(std::size_t index) const;
    std::size_t indexFromPosition(ImageBrowserGridPosition position) const;
    // The index under the point; none above the first row or left of the first column. It may be
    // at or past the item count (the caller decides what that means).
    std::optional<std::size_t> indexFromPoint(Point point) const;
    // Where a drag at the point inserts: shifted right by half a column step, capped at the count.
    std::size_t insertionIndex(Point point) const;

    // Parts of the cell of an index.
    Rect titleRectForIndex(std::size_t index) const;
    Rect imageAreaForIndex(std::size_t index) const;
    // The selection's rounded rectangle, inset by the border thickness.
    Rect selectionRectForIndex(std::size_t index, bool includeTitle, double borderThickness) const;
    // The dashed placeholder's rectangle.
    Rect placeholderRectForIndex(std::size_t index) const;
    double cornerRadius() const { return itemWidth() * 0.1; }
    double placeholderLineWidth() const { return itemWidth() * 0.05; }
    double placeholderDashLength() const { return itemWidth() / 7; }

    // The rows from first to last (inclusive) that meet the rectangle; none when no row does.
    std::optional<std::pair<std::size_t, std::size_t>> rowsMeeting(const Rect& rect) const;
    ImageBrowserDropIndicator dropIndicator(std::size_t index) const;

    // The image's size fitted into the area, keeping its aspect, centred.
    static Rect fittedImageRect(const Rect& area, Size imageSize);

private:
    void recompute();

    double imageWidth_ = defaultImageWidth;
    double viewWidth_ = 0;
    std::size_t numberOfItems_ = 0;
    std::size_t columns_ = 1;
    std::size_t rows_ = 0;
    double spacing_ = 0;
};

} // namespace vtl
