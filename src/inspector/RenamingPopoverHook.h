#pragma once
// The small renaming popover other windows open on a named thing (the timeline on a clip label or
// a chapter mark). The popover is a view of the inspector's; the program installs its opener here
// at start-up, so a window that cannot link the inspector's views can still open it. Without an
// opener (tools, tests) nothing opens. Main thread only.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <string>

namespace vtl {

class View;

struct RenamingRequest {
    std::string currentName;
    // Commits a typed name (the caller makes it one undo step); a failure keeps the popover open.
    std::function<Status(const std::string& name)> rename;
};

// Shows the popover next to the rectangle (in the view's coordinates).
using RenamingPopoverOpener = std::function<void(RenamingRequest request, View* view, const Rect& rect)>;

void setRenamingPopoverOpener(RenamingPopoverOpener opener);
// False when no opener is installed.
bool openRenamingPopover(RenamingRequest request, View* view, const Rect& rect);
// Whether one is installed: callers show their rename items disabled without it.
bool hasRenamingPopoverOpener();

} // namespace vtl
