/*
 * Answers scroll questions in timeline pixels and keeps no state. The playhead functions cut the
 * playhead's x to a whole pixel and never answer below 0. The whole-row functions rely on row tops
 * in ascending order: one reshapes a glide's rectangle so that edge alignment lands on a row top,
 * the other sizes the timeline so that its lowest scroll position does too.
 */
#include "timeline/SequencerScrolling.h"

#include <algorithm>
#include <cmath>

namespace vtl::scrolling {

std::optional<double> followPlayhead(double seconds, double pixelsPerSecond, const Rect& visible,
                                     double timelineWidth, Playback playback, ClipDrag drag) {
    const double x = std::trunc(seconds * pixelsPerSecond);
    const double maxX = std::max(0.0, timelineWidth - visible.width());
    if (playback == Playback::Playing) {
        // During playback a playhead left of the view doesn't scroll it.
        if (!(x > visible.maxX())) return std::nullopt;
        return std::clamp(x, 0.0, maxX);
    }
    if (x >= visible.minX() && x <= visible.maxX()) return std::nullopt;
    if (drag == ClipDrag::Underway) return std::nullopt;
    // With a view 800 wide and the playhead at 1000, the answer is 200, which puts the playhead on
    // the right edge.
    if (x > visible.maxX()) return std::max(0.0, std::round(x - visible.width()));
    return std::max(0.0, x);
}

double afterZoom(double seconds, double pixelsPerSecond, const Rect& visible, double timelineWidth) {
    const double x = std::trunc(seconds * pixelsPerSecond) - visible.width() / 2;
    const double maxX = std::max(0.0, timelineWidth - visible.width());
    return std::round(std::min(std::max(0.0, x), maxX));
}

namespace {

// The first row top at or below y; none past the last row's top.
std::optional<double> rowTopAtOrBelow(double y, const std::vector<double>& rowTops) {
    for (double top : rowTops)
        if (top >= y) return top;
    return std::nullopt;
}

} // namespace

Rect wholeRowsGlideRect(const Rect& rect, const Rect& visible, const std::vector<double>& rowTops) {
    if (rect.isEmpty() || rowTops.empty() || !(visible.height() > 0)) return rect;
    Rect shown = rect;
    if (visible.minY() < rect.minY()) {
        // Take row tops every 106, a view 300 high at 0 and a rectangle from 318 to 424. The
        // bottom-aligned stop is 124, the next top 212, so the height becomes 212 + 300 − 318 =
        // 194 and the glide stops at 212.
        const std::optional<double> top = rowTopAtOrBelow(rect.maxY() - visible.height(), rowTops);
        // A rectangle taller than the view shows its trailing part, as long as some of it shows.
        if (top && (*top <= rect.minY() || (rect.height() > visible.height() && *top < rect.maxY())))
            shown.size.height = *top + visible.height() - rect.minY();
        return shown;
    }
    double top = rowTops.front();
    for (double rowTop : rowTops)
        if (rowTop <= rect.minY()) top = rowTop;
    // The rectangle grows upwards and its bottom stays put: from y 130 with a row top at 106, it
    // starts at 106 and is 24 higher.
    if (top <= rect.minY()) {
        shown.size.height += rect.minY() - top;
        shown.origin.y = top;
    }
    return shown;
}

double wholeRowsTimelineHeight(double rowsHeight, double visibleHeight, const std::vector<double>& rowTops) {
    if (!(rowsHeight > visibleHeight)) return std::max(rowsHeight, visibleHeight);
    // Rows 636 high, 106 each, in a view of 300: the lowest stop would be 336, the next top is
    // 424, so the height is 724. When no top follows, the rows' height stands.
    const std::optional<double> top = rowTopAtOrBelow(rowsHeight - visibleHeight, rowTops);
    return top ? *top + visibleHeight : rowsHeight;
}

} // namespace vtl::scrolling
