#pragma once
// Which rectangles of a moved/changed-block frame are sent as JPEG images. A JPEG image spreads
// the error of an edge over its blocks, so a pixel's decoded error depends on every pixel that
// shared its block when it was last encoded. When those neighbours change and are sent again
// alone, the pixel keeps the error of content that is gone: faint outlines left behind moving
// content that add up until the next key frame. Key frames encode whole 16 × 16 cells of one grid
// (the block of the subsampled colour planes); so does every changed block: the changes are sent
// as the whole cells they touch, so no block of any encoding straddles two cells, and a cell that
// is not sent keeps an error of its own content only. The decoder's colour upsampling also blends
// each colour sample with its neighbours, one sample (two pixels) across a cell's edge; a change
// that reaches within two pixels of a cell's edge therefore sends the cell beyond it as well.
// Plain functions.

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <vector>

namespace vtl {

// Side of a grid cell in pixels: the JPEG block of the subsampled colour planes.
inline constexpr std::uint32_t changedAreaCellPixels = 16;
// How far the decoder's colour upsampling reaches from a changed pixel.
inline constexpr std::uint32_t changedAreaColourReachPixels = 2;
// The frames split larger rectangles into bands of rows that need not fall on the grid; the cover
// stays below it.
inline constexpr std::uint64_t changedAreaLargestRectPixels = 147456 - 1;

// Rectangles on the cell grid (whole cells, clipped to width × height, not overlapping) that cover
// every cell within changedAreaColourReachPixels of a changed pixel. Each is smaller than
// changedAreaLargestRectPixels unless one row of cells is already wider. Empty without changes.
std::vector<Rect> coverChangedArea(const std::vector<Rect>& changed, std::uint32_t width,
                                   std::uint32_t height);

} // namespace vtl
