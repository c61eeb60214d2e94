#pragma once
// The triggered-state bars of a clip as plain data: bar and click-mark frames, the end handles,
// the move and resize rules of a bar drag (one undo step from press to release), the bar menu and
// the inspection popover's kind chooser and controls per kind. The clip's strip view owns the
// drag while it runs.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"
#include "timeline/GestureEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionBaseTriggeredState;
class CompositionObjectsContainer;
class EditTransaction;

namespace triggeredbars {

inline constexpr double barHeightPixels = 16;
inline constexpr double handleWidthPixels = 12;
// A range must be longer than this to be kept.
inline constexpr double shortestRangeSeconds = 0.5;

// x from the object's media start: a trimmed clip shows its states where its media shows.
Rect barFrame(double stateStartSeconds, double stateDurationSeconds, double movieStartSeconds,
              double pixelsPerSecond);
// A recorded click's mark of that size, centred on the click's time, in a strip of that height.
Rect clickMarkFrame(double clickMediaSeconds, double movieStartSeconds, double pixelsPerSecond, Size markSize,
                    double stripHeight);

enum class BarPart { StartHandle, EndHandle, Middle };
// The start handle wins where the handles overlap (bars under 24 points).
BarPart partAt(const Rect& barBounds, Point point);

// The band a bar paints in, and whether its ends fade (wide enough for two 6-point fades).
Rect barBand(const Rect& barBounds);
bool barEndsFade(const Rect& barBounds);

// The bar menu offers to stretch the state over the whole clip only when it is the only one.
bool offersStretchOverObject(std::size_t triggeredStateCount);

// The kinds the popover's chooser offers, in its order: without focus-window rects the two focus
// kinds (2, 3) go, without mouse clicks the two click kinds (0, 1).
std::vector<int32_t> kindChooserKinds(bool hasFocusWindowRects, bool hasMouseClicks);

struct TriggeredStateControls {
    bool mouseSuspension = false;
    bool focusRectSuspension = false;
    bool mouseDuration = false;
    bool durationLabel = false;
    bool followBehaviourLabel = false;
    bool maximumZoom = false;
    bool zoomTime = false;
};
// Which controls a kind shows; nothing for a kind without a row (the controls stay as they are).
std::optional<TriggeredStateControls> controlsForKind(int32_t kind);

} // namespace triggeredbars

// The bar menu's command: the state spans its whole clip, from the clip's snap start to its snap
// end, as one undo step. False when the state is not the object's or the change was refused.
bool stretchTriggeredStateOverObject(CompositionObjectsContainer& container, CompositionBaseObject& object,
                                     CompositionBaseTriggeredState& state);

// A setting chosen in the state's inspection popover, as one undo step. Fails, changing nothing,
// when the object has left the composition or the composition cannot change now.
Status changeTriggeredState(CompositionBaseObject& object, const std::function<void()>& setter);

// One press, drag and release of a bar: the middle moves the state keeping the grab offset, an
// end handle moves that end. A change the object refuses is skipped and the drag goes on. All
// changes of one drag are one undo step; a drag that changed nothing leaves none. Event locations
// are global times in seconds (x of the timeline / pixels per second) in location.x.
class TriggeredStateDrag {
public:
    TriggeredStateDrag(CompositionObjectsContainer& container, std::shared_ptr<CompositionBaseObject> object,
                       std::shared_ptr<CompositionBaseTriggeredState> state, triggeredbars::BarPart part,
                       const GestureEvent& press);
    ~TriggeredStateDrag();
    TriggeredStateDrag(const TriggeredStateDrag&) = delete;
    TriggeredStateDrag& operator=(const TriggeredStateDrag&) = delete;

    void dragged(const GestureEvent& event);
    // A lost grab, or the state's removal, ends the drag the same way.
    void released();
    bool isActive() const { return edit_ != nullptr; }
    const std::shared_ptr<CompositionBaseTriggeredState>& state() const { return state_; }

private:
    bool move(double pointerSeconds);
    bool resize(double pointerSeconds);

    CompositionObjectsContainer& container_;
    std::shared_ptr<CompositionBaseObject> object_;
    std::shared_ptr<CompositionBaseTriggeredState> state_;
    triggeredbars::BarPart part_;
    double pressSeconds_ = 0;
    double startAtPress_ = 0;
    bool changed_ = false;
    std::unique_ptr<EditTransaction> edit_;
};

} // namespace vtl
