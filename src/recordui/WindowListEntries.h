#pragma once
// The windows a user may record alone, as one pass builds them: qualifying windows of other
// programs, sorted by application name (case-insensitive) and grouped by exact name. Shared by
// the status menu and the single-window chooser; pure functions.

#include "platform/capture/WindowList.h"
#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vtl {

struct WindowListEntry {
    std::string applicationName;
    std::string windowName; // empty when the window has no title
    std::uint32_t windowID = 0;
    Rect windowRect; // global points, origin at the lower left
    std::int64_t ownerPID = 0;
};

struct WindowListGroup {
    std::string applicationName;
    std::vector<WindowListEntry> entries;
    std::int64_t ownerPID = 0; // the last entry's
};

// Smaller windows (on either side) are never listed.
inline constexpr double windowListMinimumSidePoints = 44;

// An ordinary, dialog, utility, toolbar or splash window, fully opaque, at least 44 points on each
// side, with a number, and not of the process `ownProcessID`.
bool windowQualifiesForList(const WindowDescription& window, std::int64_t ownProcessID);
// The qualifying windows of `frontFirst`, sorted by application name (ties keep front first).
std::vector<WindowListEntry> windowListEntries(const std::vector<WindowDescription>& frontFirst,
                                               std::int64_t ownProcessID);
// Consecutive entries of one exact application name form a group.
std::vector<WindowListGroup> groupWindowListEntries(const std::vector<WindowListEntry>& sorted);

} // namespace vtl
