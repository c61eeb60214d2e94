/*
 * Clamps proposed divider positions so that the panes on both sides keep their size limits, and
 * derives the smallest area where those limits fit together.
 */
#include "mainwindow/MainWindowSplits.h"

#include <algorithm>
#include <cmath>

namespace vtl {

// The preview's minimum is tested first, so it wins in a split too short for both panes.
double constrainPreviewTimelineSplit(double proposed, double splitHeight) {
    if (proposed < splits::minimumPreviewHeight) return splits::minimumPreviewHeight;
    if (proposed > splitHeight - splits::minimumTimelineHeight)
        return std::round(splitHeight - splits::minimumTimelineHeight);
    return proposed;
}

// In a width of 1000 the divider may lie from 450 to 750.
double constrainInspectorSplit(double proposed, double splitWidth) {
    if (proposed < splitWidth - splits::maximumInspectorWidth)
        return splitWidth - splits::maximumInspectorWidth;
    if (proposed > splitWidth - splits::minimumInspectorWidth)
        return std::round(splitWidth - splits::minimumInspectorWidth);
    return proposed;
}

// The height is always 300 + 1 + 200 = 501.
Size minimumSplitAreaSize(double minimumLeftColumnWidth) {
    return Size{std::max(minimumLeftColumnWidth, 0.0) + splits::dividerThickness +
                    splits::minimumInspectorWidth,
                splits::minimumPreviewHeight + splits::dividerThickness + splits::minimumTimelineHeight};
}

} // namespace vtl
