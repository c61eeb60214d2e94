/*
 * Draws a capsule-shaped progress bar into a new bitmap. The background fills the outer capsule,
 * then clips to the inner capsule and to the finished part confine the gradient.
 */
#include "recordui/ProgressImage.h"

#include "drawing/BezierPathAdditions.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace vtl {

BitmapRef progressImage(const Color& background, const Color& start, const Color& end, Size size,
                        double inset, double progress) {
    // Rounded up so that a fractional size is not cut off: 100.5 gives 101 pixels, while the
    // shapes keep 100.5.
    const int width = static_cast<int>(std::ceil(size.width));
    const int height = static_cast<int>(std::ceil(size.height));
    if (!(size.width > 0) || !(size.height > 0) || width <= 0 || height <= 0) return nullptr;
    // An outside value would draw a bar wider than the capsule or of negative width.
    const double fraction = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    const auto context = GraphicsContext::createBitmapContext(width, height);
    if (!context) return nullptr;
    const Rect outer(0, 0, size.width, size.height);
    Rect inner = outer.insetBy(inset, inset);
    const auto radius = static_cast<float>(size.height * 0.5);
    context->setFillColor(background);
    context->fill(BezierPathAdditions::pathWithRect(outer, radius));
    context->saveGState();
    context->clipToPath(BezierPathAdditions::pathWithRect(inner, radius));
    // Changed only after the capsule clip was set from the full inner rect. The width is a share
    // of the whole size: at 100 wide, inset 2 and progress 0.5 the bar runs from 2 to 52, and at 1
    // the capsule clip ends it at 98.
    inner.size.width = size.width * fraction;
    if (inner.size.width > 0) {
        context->clipToRect(inner);
        // 270°: the start colour at the top (y up).
        context->drawLinearGradient(Gradient({start, end}), Point{inner.midX(), inner.maxY()},
                                    Point{inner.midX(), inner.minY()});
    }
    context->restoreGState();
    return context->makeImage();
}

} // namespace vtl
