#pragma once
// The record window's fixed layout and its two-height sizing: section frames for a content size,
// the collapsed and expanded window heights, the snap after a live resize, the saved height and
// what to do with it when the window opens. Pure functions; used by RecordWindowController.
// Heights named "frame" include the title bar the window manager draws (titleBarHeight).

#include "platform/foundation/Geometry.h"
#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <optional>

namespace vtl {

// Frames in the content view's flipped coordinates (y grows downward).
struct RecordWindowFrames {
    bool hasTitleStrip = false;
    Rect titleStrip;
    Rect recordContainer, recordTitle, recordBar;                      // title and bar: in the container
    Rect configurationContainer, configurationTitle, configurationBar; // same
    Rect recordingsContainer, recordingsTitle, recordingsList;         // same
    std::int64_t collapsedHeight = 0;                                  // window frame heights
    std::int64_t expandedHeight = 0;
};

enum class ExpandTriangleState : int { None = 0, Collapsed = 1, Expanded = 2 };

// ResizeToSaved: to `frameHeight` at once (the saved height, or collapsed when nothing is saved
// and the library is empty).
enum class RestoreAction { Nothing, ResizeToSaved, ExpandAnimated };

struct RestoreDecision {
    RestoreAction action = RestoreAction::Nothing;
    double frameHeight = 0;
};

namespace record_window_layout {

inline constexpr double contentWidth = 650;
inline constexpr double initialContentHeight = 320;
inline constexpr double minimumFrameHeight = 341;
inline constexpr double maximumFrameHeight = 841;
inline constexpr double titleStripHeight = 22;
inline constexpr double recordSectionHeight = 200;
inline constexpr double configurationSectionHeight = 86;
inline constexpr double sectionTitleHeight = 20;
// Two points short of the section: its bottom hairline stays clear.
inline constexpr double configurationBarHeight = 64;
inline constexpr double snapThreshold = 40;
// The title bar of a window without a full-size content view.
inline constexpr double titleBarHeight = 21;
inline constexpr const char* lastHeightKey = "RecordWindowLastHeight";

RecordWindowFrames framesForBounds(Size bounds, bool hasTitleStrip);

// The triangle after a layout: collapsed while the window is no higher than the collapsed height.
ExpandTriangleState triangleStateFor(const RecordWindowFrames& frames, double frameHeight);

// Where a live resize that ended at this height snaps to; none: it stays.
std::optional<double> snapHeightAfterLiveResize(const RecordWindowFrames& frames, double frameHeight);

// The stored "RecordWindowLastHeight": a number, clamped to collapsed … maximum; anything else,
// zero included, is no saved height.
std::optional<double> savedHeightFromValue(const std::optional<PropertyList>& value, double collapsedHeight);

RestoreDecision restoreDecision(std::optional<double> savedHeight, double frameHeight,
                                const RecordWindowFrames& frames, bool anyRecordingPresent);

// The height the recordings title toggles to from the current triangle state.
double toggledHeight(const RecordWindowFrames& frames, ExpandTriangleState state);

} // namespace record_window_layout
} // namespace vtl
