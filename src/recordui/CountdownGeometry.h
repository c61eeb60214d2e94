#pragma once
// Where the countdown's parts go: the square in the middle of the display being recorded, the
// number inside it and the two hint lines under the number. Qt-free; stateless.

#include "platform/foundation/Geometry.h"

namespace vtl {

// The square (side half the display's shorter edge) centred on the display area, in the area's
// own coordinates. Empty for an empty or non-finite area.
Rect countdownSquare(const Rect& displayArea);

// The number's square inside a view of that size (80 % of its shorter edge, centred).
Rect countdownNumberFrame(const Size& viewSize);
// The number's font size for a number square of that side.
double countdownNumberFontSize(double numberSide);
// The hint lines' font size for a view of that height.
double countdownLabelFontSize(double viewHeight);

// Origins of the hint lines' boxes, y up from the view's bottom: the first line just above the
// bottom edge, the second above it; both centred.
Point countdownFirstLineOrigin(const Size& viewSize, const Size& firstLineSize);
Point countdownSecondLineOrigin(const Size& viewSize, const Size& firstLineSize, const Size& secondLineSize);

} // namespace vtl
