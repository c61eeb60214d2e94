/*
 * Computes what a canvas resize shows and does. The small functions are pure arithmetic on sizes
 * and the anchor cell, so the sheet can call them while the user types. applyCanvasResize combines
 * them: it checks the size, derives the offset and the scale from the old canvas, then changes
 * canvas and objects inside one edit transaction.
 */
#include "mainwindow/CanvasResizeRules.h"

#include "document/CompositionDocument.h"
#include "editing/EditTransaction.h"
#include "model/CanvasLimits.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTextObject.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// Cells outside the 3 x 3 grid are dropped, so callers need no edge checks: an anchor in column 0
// of a growing canvas asks for column -1.
void setArrow(ResizeArrowGrid& grid, int column, int row, ResizeArrow arrow) {
    if (column < 0 || column > 2 || row < 0 || row > 2) return;
    grid[std::size_t(row)][std::size_t(column)] = arrow;
}

// Clamped before the cast, since converting a double beyond int's range is undefined; infinity and
// NaN give 0.
int truncatedSide(double side) {
    if (!std::isfinite(side)) return 0;
    return int(std::clamp(std::trunc(side), -2e9, 2e9));
}

} // namespace

ResizeArrowGrid resizeArrows(int anchorRow, int anchorColumn, Size originalSize, double newWidth,
                             double newHeight) {
    ResizeArrowGrid grid{};
    const int r = anchorRow, c = anchorColumn;
    const bool wider = newWidth > originalSize.width;
    const bool taller = newHeight > originalSize.height;
    // The names tell the arrow's direction, not its cell. With the anchor in column 1, a wider
    // canvas puts the Left arrow in column 0, pointing away; a narrower one puts it in column 2,
    // pointing back at the anchor.
    const int left = wider ? c - 1 : c + 1;
    const int right = wider ? c + 1 : c - 1;
    const int up = taller ? r - 1 : r + 1;
    const int down = taller ? r + 1 : r - 1;
    setArrow(grid, left, r, ResizeArrow::Left);
    setArrow(grid, right, r, ResizeArrow::Right);
    setArrow(grid, c, up, ResizeArrow::Up);
    setArrow(grid, c, down, ResizeArrow::Down);
    setArrow(grid, left, up, ResizeArrow::UpLeft);
    setArrow(grid, right, up, ResizeArrow::UpRight);
    setArrow(grid, left, down, ResizeArrow::DownLeft);
    setArrow(grid, right, down, ResizeArrow::DownRight);
    return grid;
}

// For a 1920 x 1080 canvas, width 1000 gives 562.5 and so 562. The negated comparisons also turn
// away NaN sides, with 0 as the answer.
int heightKeepingRatio(int width, Size canvasSize) {
    if (!(canvasSize.width > 0) || !(canvasSize.height > 0)) return 0;
    return truncatedSide(width / (canvasSize.width / canvasSize.height));
}

int widthKeepingRatio(int height, Size canvasSize) {
    if (!(canvasSize.width > 0) || !(canvasSize.height > 0)) return 0;
    return truncatedSide(height * (canvasSize.width / canvasSize.height));
}

bool canvasSideAccepted(long long side) {
    return side >= canvasresize::minimumSide && side <= canvasresize::maximumSide;
}

bool canvasSizeAccepted(long long width, long long height) {
    return canvasSideAccepted(width) && canvasSideAccepted(height) &&
           canvasSizeDrawable(Size{double(width), double(height)});
}

// With y pointing up, the top row needs the whole height difference to keep its distance from the
// top edge. Growing from 100 to 300 high moves objects by 200 for row 0, 100 for row 1 and 0 for
// row 2.
Point resizeOffset(int anchorRow, int anchorColumn, Size oldSize, Size newSize) {
    const float dw = float(newSize.width - oldSize.width);
    const float dh = float(newSize.height - oldSize.height);
    const float x = anchorColumn == 0 ? 0.0f : anchorColumn == 1 ? dw * 0.5f : dw;
    const float y = anchorRow == 0 ? dh : anchorRow == 1 ? dh * 0.5f : 0.0f;
    return Point{x, y};
}

// From 1000 x 500 to 2000 x 750 the ratios are 2 and 1.5, so the scale is 1.5. The old sides are
// divisors and must not be zero.
float resizeScale(Size oldSize, Size newSize) {
    return float(std::min(newSize.height / oldSize.height, newSize.width / oldSize.width));
}

// Objects of 300 x 100 and 50 x 400 give 300 x 400, a size neither has. Text counts with the size
// it requires instead of its original size.
std::optional<Size> largestObjectSize(const CompositionObjectsContainer& container) {
    std::optional<Size> largest;
    for (const auto& object : container.allObjects()) {
        const auto* rectangular = dynamic_cast<const CompositionRectangularObject*>(object.get());
        if (!rectangular) continue;
        const auto* text = dynamic_cast<const CompositionTextObject*>(rectangular);
        const Size size = text ? text->requiredSize() : rectangular->originalSize();
        if (!largest) largest = Size{0, 0};
        largest->width = std::max(largest->width, size.width);
        largest->height = std::max(largest->height, size.height);
    }
    return largest;
}

bool applyCanvasResize(CompositionDocument& document, const CanvasResizeRequest& request) {
    if (!canvasSizeAccepted(request.width, request.height)) return false;
    CompositionObjectsContainer& container = *document.objectsContainer();
    const Size oldSize = container.canvasSize();
    const Size newSize{double(request.width), double(request.height)};
    // Offset and scale are taken before the transaction sets the new size; afterwards the
    // container no longer knows the old one.
    const Point offset = resizeOffset(request.anchorRow, request.anchorColumn, oldSize, newSize);
    const float scale = resizeScale(oldSize, newSize);
    EditTransaction edit(container, "Resize Canvas");
    edit.step([&] {
        container.setCanvasSize(newSize);
        for (const auto& object : container.allObjects()) {
            auto* rectangular = dynamic_cast<CompositionRectangularObject*>(object.get());
            if (!rectangular) continue;
            if (request.objects == ObjectsOnResize::Scale)
                rectangular->scaleObjectOverLifeTimeByFactor(scale);
            else
                rectangular->moveObjectOverEntireLifeTimeByPointValue(offset);
        }
        return Status{};
    });
    return edit.commit().ok();
}

} // namespace vtl
