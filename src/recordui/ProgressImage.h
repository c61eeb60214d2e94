#pragma once
// The rounded progress bar image laid over the application icon while an export runs: a capsule
// in the background colour with the inner capsule filled from the left by a top-to-bottom
// gradient as far as the progress reaches. Pure function.

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"

namespace vtl {

// A progress outside 0 … 1, or not a number, is clamped (NaN counts as 0). Null for an empty size.
BitmapRef progressImage(const Color& background, const Color& start, const Color& end, Size size,
                        double inset, double progress);

} // namespace vtl
