/*
 * Turns a content size into section frames and two window heights, then answers sizing questions
 * from those heights alone. framesForBounds comes first, since the triangle, snap, restore and
 * toggle functions all read the collapsed and expanded heights it stores. Nothing is kept between
 * calls: the caller passes in the current frame height and carries out the height or action it
 * gets back.
 */
#include "recordui/RecordWindowLayout.h"

#include <algorithm>
#include <cmath>

namespace vtl::record_window_layout {

RecordWindowFrames framesForBounds(Size bounds, bool hasTitleStrip) {
    RecordWindowFrames f;
    const double width = bounds.width;
    f.hasTitleStrip = hasTitleStrip;
    double y = 0;
    if (hasTitleStrip) {
        f.titleStrip = Rect(0, 0, width, titleStripHeight);
        y = titleStripHeight;
    }
    // Containers stack down the content view, y carrying the bottom of the last one; titles and
    // bars start again from 0 inside their container.
    f.recordContainer = Rect(0, y, width, recordSectionHeight);
    f.recordTitle = Rect(0, 0, width, sectionTitleHeight);
    f.recordBar = Rect(0, sectionTitleHeight, width, recordSectionHeight - sectionTitleHeight);
    y = f.recordContainer.maxY();
    f.configurationContainer = Rect(0, y, width, configurationSectionHeight);
    f.configurationTitle = Rect(0, 0, width, sectionTitleHeight);
    f.configurationBar = Rect(0, sectionTitleHeight, width, configurationBarHeight);
    y = f.configurationContainer.maxY();
    // The recordings section takes whatever height is left, and none when the window is too short.
    // A content height of 320 without a strip leaves 320 - 286 = 34 points, 14 of them for the
    // list.
    f.recordingsContainer = Rect(0, y, width, std::max(0.0, bounds.height - y));
    f.recordingsTitle = Rect(0, 0, width, sectionTitleHeight);
    f.recordingsList = Rect(0, sectionTitleHeight, width,
                            std::max(0.0, f.recordingsContainer.height() - sectionTitleHeight));
    // A title strip lies inside the content and is already counted in y; otherwise the drawn title
    // bar is added. Without a strip the heights are 286 + 21 + 21 = 328 and 286 + 271 + 21 = 578;
    // with one they are 329 and 579.
    const double titleBar = hasTitleStrip ? 0 : titleBarHeight;
    f.collapsedHeight = static_cast<std::int64_t>(y + 21 + titleBar);
    f.expandedHeight = static_cast<std::int64_t>(y + 271 + titleBar);
    return f;
}

ExpandTriangleState triangleStateFor(const RecordWindowFrames& frames, double frameHeight) {
    return static_cast<double>(frames.collapsedHeight) >= frameHeight ? ExpandTriangleState::Collapsed
                                                                      : ExpandTriangleState::Expanded;
}

std::optional<double> snapHeightAfterLiveResize(const RecordWindowFrames& frames, double frameHeight) {
    const double collapsed = static_cast<double>(frames.collapsedHeight);
    const double expanded = static_cast<double>(frames.expandedHeight);
    // With heights 328 and 578, 367 snaps back to 328 and 368 goes on to 578, while 600 stays. A
    // window below the collapsed height gives a negative difference and so snaps up to it.
    if (frameHeight - collapsed < snapThreshold) {
        if (frameHeight == collapsed) return std::nullopt;
        return collapsed;
    }
    if (frameHeight < expanded) return expanded;
    return std::nullopt;
}

std::optional<double> savedHeightFromValue(const std::optional<PropertyList>& value, double collapsedHeight) {
    if (!value) return std::nullopt;
    const std::optional<double> number = value->numberValue();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    // Truncation comes before the zero test, so 0.7 counts as no saved height. A negative number
    // does count and is clamped up to the collapsed height.
    const double height = std::trunc(*number);
    if (height == 0) return std::nullopt;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    return std::clamp(height, collapsedHeight, std::max(collapsedHeight, maximumFrameHeight));
}

RestoreDecision restoreDecision(std::optional<double> savedHeight, double frameHeight,
                                const RecordWindowFrames& frames, bool anyRecordingPresent) {
    const double expanded = static_cast<double>(frames.expandedHeight);
    if (savedHeight) {
        // A window already at the expanded height or above is left alone, even when a different
        // height was saved.
        if (frameHeight < expanded) return {RestoreAction::ResizeToSaved, *savedHeight};
        return {};
    }
    if (frameHeight >= expanded) return {};
    if (anyRecordingPresent) return {RestoreAction::ExpandAnimated, expanded};
    // The window is made a little higher than collapsed: it opens collapsed.
    const double collapsed = static_cast<double>(frames.collapsedHeight);
    if (frameHeight != collapsed) return {RestoreAction::ResizeToSaved, collapsed};
    return {};
}

// Any state but Expanded leads to the expanded height, None included.
double toggledHeight(const RecordWindowFrames& frames, ExpandTriangleState state) {
    return static_cast<double>(state != ExpandTriangleState::Expanded ? frames.expandedHeight
                                                                      : frames.collapsedHeight);
}

} // namespace vtl::record_window_layout
