#include "timeline/SequencerScrolling.h"

#include <algorithm>
#include <cmath>

namespace vtl::scrolling {

std::optional<double> followPlayhead(double seconds, double pixelsPerSecond, const Rect& visible,
                                     double timelineWidth, Playback playback, ClipDrag drag) {
    const double x = std::trunc(seconds * pixelsPerSecond);
    const double maxX = std::max(0.0, timelineWidth - visible.width());
    if (playback == Playback::Playing) {
        if (!(x > visible.maxX())) return std::nullopt;
        return std::clamp(x, 0.0, maxX);
    }
    if (x >= visible.minX() && x <= visible.maxX()) return std::nullopt;
    if (drag == ClipDrag::Underway) return std::nullopt;
    if (x > visible.maxX()) return std::max(0.0, std::round(x - visible.width()));
    return std::max(0.0, x);
}

double afterZoom(double seconds, double pixelsPerSecond, const Rect& visible, double timelineWidth) {
    const double x = std::trunc(seconds * pixelsPerSecond) - visible.width() / 2;
    const double maxX = std::max(0.0, timelineWidth - visible.width());
    return std::round(std::min(std::max(0.0, x), maxX));
}

} // namespace vtl::scrolling
