#pragma once
// The largest canvas the renderer draws: each side, and the pixels of the whole. A still of it
// (its picture, the renderer's passes and its encoding) takes about half a gigabyte and a few
// seconds on two cores; one of the imaging layer's largest region (four times as many pixels)
// took over 2 GB and half a minute, and no encoder of the export takes a side beyond 8192. A
// larger canvas is refused on opening (also one stored by a version that drew larger ones) and
// on saving, and the resize sheet refuses to make one. Constants and a free function.

#include "platform/foundation/Geometry.h"

#include <cstdint>

namespace vtl {

inline constexpr double maximumCanvasSidePixels = 8192;
inline constexpr double maximumCanvasPixels = double(std::int64_t(1) << 25);

// Whether a canvas of this size can be drawn: finite, within both limits.
bool canvasSizeDrawable(Size size);

} // namespace vtl
