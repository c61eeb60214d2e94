#pragma once
// What RecordWindowController asks of its window: sizes, the laid-out frames, ordering, a beep,
// the screens, popovers and the area selection. Implemented by the record window's views; tests
// use a recording fake. Not owned by the controller; main thread.

#include "platform/foundation/Geometry.h"
#include "recordui/RecordWindowLayout.h"

#include <functional>
#include <memory>
#include <vector>

namespace vtl {

// The buttons the controller addresses after building.
enum class RecordWindowButton {
    Area,
    FullScreen,
    SingleWindow,
    VideoConfiguration,
    DesktopConfiguration,
    AudioConfiguration,
    CameraConfiguration,
    MouseConfiguration,
    TimerConfiguration,
    RecordingsOptions,
};

// An open area selection (its window comes with the area selection itself).
class AreaSelectionHandle {
public:
    virtual ~AreaSelectionHandle() = default;
    // The display the selection covers, in global coordinates.
    virtual Rect screenRect() const = 0;
    // The chosen area in the display's own coordinates.
    virtual Rect recordRect() const = 0;
    virtual bool showRecordAreaWhileRecording() const = 0;
    virtual void close() = 0;
};

class RecordWindowHost {
public:
    virtual ~RecordWindowHost() = default;

    // The window's frame height (content plus the title bar height of the layout).
    virtual double windowFrameHeight() const = 0;
    virtual Size contentSize() const = 0;
    // Resizes keeping the top edge; `done` runs once the size is reached (at once without animation).
    virtual void resizeWindowToFrameHeight(double frameHeight, bool animated, std::function<void()> done) = 0;
    virtual void setMinimumFrameHeight(double frameHeight) = 0;
    virtual void applyLayout(const RecordWindowFrames& frames, ExpandTriangleState triangle) = 0;
    // After a size change the controller did not make: the snap runs once the user stops resizing.
    virtual void scheduleLiveResizeEnd() = 0;

    virtual void orderOut() = 0;
    virtual void makeKeyAndOrderFront() = 0;
    virtual void beep() = 0;
    virtual void setButtonEnabled(RecordWindowButton button, bool enabled) = 0;
    virtual void setRecordingsDisplayCount(std::int64_t count) = 0;

    // Screen frames in global coordinates, the main one first.
    virtual std::vector<Rect> screenFrames() const = 0;
    // Opens a configuration popover at the button; false when this build has none for it.
    virtual bool openConfigurationPopover(RecordWindowButton button) = 0;
    // Opens the area selection on the display; null when this build has none.
    virtual std::unique_ptr<AreaSelectionHandle> openAreaSelection(int screenIndex, const Rect& screenFrame,
                                                                   const Rect& area, bool showRecordArea) = 0;
};

} // namespace vtl
