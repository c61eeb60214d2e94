#pragma once
// Where the timeline scrolls when the playhead moves and when the time scale changes. Plain
// functions; the sequencer view controller applies their answers.

#include "platform/foundation/Geometry.h"

#include <optional>
#include <vector>

namespace vtl {

enum class Playback { Stopped, Playing };
// Whether a clip drag is under way (the view then stays where the user drags).
enum class ClipDrag { None, Underway };

namespace scrolling {

// The scroll x that keeps the playhead in view, or nothing when the view stays. Playing, the view
// pages only once the playhead passes the right edge, bringing it to the left edge; stopped, it
// scrolls just enough to bring the playhead to the nearer edge.
std::optional<double> followPlayhead(double seconds, double pixelsPerSecond, const Rect& visible,
                                     double timelineWidth, Playback playback, ClipDrag drag);
// After a zoom: the playhead centred, within 0 … timeline width − visible width.
double afterZoom(double seconds, double pixelsPerSecond, const Rect& visible, double timelineWidth);

// Rows are kept whole at the view's top edge. `rowTops` are the tops of the track rows, top down.
// The rectangle a glide to `rect` is given: grown so that the glide, which lines the rectangle up
// with the view's nearer edge, stops with a row's top at the view's top and the rectangle still
// shown (below the view: the first row top at or past the bottom-aligned stop; above: the top of
// the row the rectangle starts in).
Rect wholeRowsGlideRect(const Rect& rect, const Rect& visible, const std::vector<double>& rowTops);
// The timeline's height: the rows' height, at least the visible height, and at the bottom-most
// scroll a row's top at the view's top (less than a row of room below the last one).
double wholeRowsTimelineHeight(double rowsHeight, double visibleHeight, const std::vector<double>& rowTops);

} // namespace scrolling

} // namespace vtl
