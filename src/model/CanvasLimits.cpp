/*
 * Tests a canvas size against the side and pixel limits; 8192 by 4096 passes, 8192 by 8192 fails.
 */
#include "model/CanvasLimits.h"

#include <algorithm>
#include <cmath>

namespace vtl {

bool canvasSizeDrawable(Size size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width <= maximumCanvasSidePixels &&
           size.height <= maximumCanvasSidePixels &&
           std::max(size.width, 0.0) * std::max(size.height, 0.0) <= maximumCanvasPixels;
}

} // namespace vtl
