#pragma once
// What one paint of the image browser draws, worked out without a painter: for each cell that
// meets the dirty rectangle its selection, title, image or dashed placeholder, then the drop
// indicator. The view walks the plan with QPainter. Plain value, made per paint.

#include "library/ImageBrowserLayout.h"
#include "library/ImageBrowserSelection.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vtl {

struct ImageBrowserCellPaint {
    std::size_t index = 0;
    Rect cell;
    // The rounded selection, when the item is selected.
    std::optional<Rect> selection;
    Rect title;
    // The fitted image when it is available, else the placeholder's rectangle.
    std::optional<Rect> image;
    Rect placeholder;
};

struct ImageBrowserPaintPlan {
    std::vector<ImageBrowserCellPaint> cells;
    std::optional<ImageBrowserDropIndicator> dropIndicator;
    double cornerRadius = 0;
    double selectionBorderThickness = 0;
    double placeholderLineWidth = 0;
    double placeholderDashLength = 0;
};

struct ImageBrowserPaintInput {
    const ImageBrowserLayout* layout = nullptr;
    const IndexSet* selection = nullptr;
    // The pixel size of an item's image; none while it is not available.
    std::function<std::optional<Size>(std::size_t index)> imageSize;
    std::optional<std::size_t> dropIndex;
    bool selectionIncludesTitle = false;
    double selectionBorderThickness = 2.5;
};

ImageBrowserPaintPlan planImageBrowserPaint(const ImageBrowserPaintInput& input, const Rect& dirty);

// The items whose cells meet the rectangle, in drawing order.
std::vector<std::size_t> imageBrowserIndexesMeeting(const ImageBrowserLayout& layout, const Rect& rect);

} // namespace vtl
