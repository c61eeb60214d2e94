#pragma once
// Where the timeline scrolls when the playhead moves and when the time scale changes. Plain
// functions; the sequencer view controller applies their answers.

#include "platform/foundation/Geometry.h"

#include <optional>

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

} // namespace scrolling

} // namespace vtl
