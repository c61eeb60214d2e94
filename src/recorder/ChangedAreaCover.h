#pragma once
// Which rectangles of a moved/changed-block frame are sent as JPEG images. A JPEG image spreads
// the colour of an edge over its 16 × 16 blocks (and a chroma sample beyond), so pixels next to a
// changed area may carry errors that depend on what the changed pixels held when they were last
// encoded together. When only the changed pixels are sent again, those neighbours keep the error
// of content that is gone: faint outlines left behind moving content that add up until the next
// key frame. So besides the changed rectangles themselves (sent as they are, so a flat change
// stays exact), the rest of every grid cell within one cell of them is sent again, apart from
// where moved content arrives (its errors travel with it). Plain functions.

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <vector>

namespace vtl {

// Side of a grid cell in pixels: the JPEG block of the subsampled colour planes.
inline constexpr std::uint32_t kChangedAreaCellPixels = 16;

// `changed` as given, then rectangles (whole pixels inside width × height, overlapping neither
// `changed` nor `moved` nor each other) that cover the rest of each cell touching `changed` and
// of the cells next to those. Empty without changed rectangles.
std::vector<Rect> coverChangedArea(const std::vector<Rect>& changed, const std::vector<Rect>& moved,
                                   std::uint32_t width, std::uint32_t height);

} // namespace vtl
