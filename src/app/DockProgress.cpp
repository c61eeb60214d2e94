/*
 * Composes the icon and a progress bar in a new bitmap, drawing the icon first so that the bar
 * lies over it.
 */
#include "app/DockProgress.h"

#include "platform/graphics/GraphicsContext.h"
#include "recordui/ProgressImage.h"

#include <algorithm>
#include <cmath>

namespace vtl {

BitmapRef exportProgressImage(const Bitmap& icon, double progress) {
    if (icon.isNull()) return nullptr;
    const double fraction = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    const double w = icon.width(), h = icon.height();
    const auto context = GraphicsContext::createBitmapContext(icon.width(), icon.height());
    if (!context) return nullptr;
    context->drawImage(Rect(0, 0, w, h), icon);
    // For an icon 128 high the bar is 32 high and starts at 16. If no bar can be made, the icon is
    // returned alone.
    const BitmapRef bar = progressImage(
        Color::white(1.0), Color::deviceRGB(214 / 255.0, 216 / 255.0, 220 / 255.0),
        Color::deviceRGB(122 / 255.0, 130 / 255.0, 138 / 255.0), Size{w, h / 4}, h / 40, fraction);
    if (bar) context->drawImage(Rect(0, h / 8, w, h / 4), *bar);
    return context->makeImage();
}

} // namespace vtl
