#pragma once
// The export progress drawn over the application icon: the icon with a progress bar across its
// lower part. Pure function.

#include "platform/graphics/Bitmap.h"

namespace vtl {

// A progress outside 0 … 1 (infinities included) is clamped, NaN counts as 0. Null for a null
// icon.
BitmapRef exportProgressImage(const Bitmap& icon, double progress);

} // namespace vtl
