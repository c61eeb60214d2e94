#pragma once
// One press, drag and release of a keyframe marker, as plain logic. Owned by the strip view while
// the gesture runs.

#include "timeline/GestureEvent.h"

#include <functional>
#include <memory>

namespace vtl {

class CompositionBaseObject;
class CompositionBaseState;
class CompositionObjectsContainer;
class EditTransaction;

// One press, drag and release of a keyframe marker. The press jumps the playhead to the state
// unless Option is held; a movable state (not the none-animation state) becomes the selected state
// and its drag is one undo step up to the release. Drag locations are in the marker's container.
class KeyframeMarkerDrag {
public:
    struct Hooks {
        std::function<void(double globalSeconds)> setCurrentTime;
        std::function<void(const std::shared_ptr<CompositionBaseState>&)> selectState;
    };
    KeyframeMarkerDrag(CompositionObjectsContainer& container, std::shared_ptr<CompositionBaseObject> object,
                       std::shared_ptr<CompositionBaseState> state, const GestureEvent& press,
                       double pixelsPerSecond, Hooks hooks);
    ~KeyframeMarkerDrag();
    KeyframeMarkerDrag(const KeyframeMarkerDrag&) = delete;
    KeyframeMarkerDrag& operator=(const KeyframeMarkerDrag&) = delete;

    void dragged(const GestureEvent& event);
    // A lost grab, or the state's removal, ends the drag the same way.
    void released();
    bool isActive() const { return edit_ != nullptr; }

private:
    CompositionObjectsContainer& container_;
    std::shared_ptr<CompositionBaseObject> object_;
    std::shared_ptr<CompositionBaseState> state_;
    double pixelsPerSecond_;
    Hooks hooks_;
    bool changed_ = false;
    std::unique_ptr<EditTransaction> edit_;
};

} // namespace vtl
