#pragma once
// The size limits of the composition window's two split views: the preview above the timeline,
// and the left column beside the inspector. The views apply them on every divider drag and every
// window resize. Qt-free.

#include "platform/foundation/Geometry.h"

namespace vtl {

namespace splits {
inline constexpr double minimumPreviewHeight = 300;
inline constexpr double minimumTimelineHeight = 200;
inline constexpr double minimumInspectorWidth = 250;
inline constexpr double maximumInspectorWidth = 550;
inline constexpr double dividerThickness = 1;
// Divider grey while the window is active, and while it is not.
inline constexpr int activeDividerGrey = 172;
inline constexpr int inactiveDividerGrey = 202;
} // namespace splits

// The divider position (the preview's height) allowed for a proposed one, in a split of that
// height.
double constrainPreviewTimelineSplit(double proposed, double splitHeight);
// The divider position (the left column's width) allowed for a proposed one, in a split of that
// width.
double constrainInspectorSplit(double proposed, double splitWidth);

// The smallest split area in which every limit holds at once, for a left column at least that
// wide: the window never gets smaller, so the limits cannot contradict each other.
Size minimumSplitAreaSize(double minimumLeftColumnWidth);

} // namespace vtl
