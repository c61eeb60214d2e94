#pragma once
// The largest canvas the renderer draws: each side, and the pixels of the whole (its imaging
// layer's largest region). A larger one could not be shown or exported, and its pictures alone
// would take gigabytes: a stored one is refused on opening, the resize sheet refuses to make one.
// Constants and a free function.

#include "platform/foundation/Geometry.h"

#include <cstdint>

namespace vtl {

inline constexpr double maximumCanvasSidePixels = 16384;
inline constexpr double maximumCanvasPixels = double(std::int64_t(1) << 27);

// Whether a canvas of this size can be drawn: finite, within both limits.
bool canvasSizeDrawable(Size size);

} // namespace vtl
