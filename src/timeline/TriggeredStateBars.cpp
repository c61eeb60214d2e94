/*
 * Computes the frames of a clip's triggered-state bars and click marks, and turns the commands and
 * drags on those bars into undoable edits. The functions in triggeredbars are arithmetic and table
 * lookups that share no state. The two free functions after them open a transaction, run their
 * change as one step and commit it. TriggeredStateDrag instead holds one transaction from
 * construction until released(), and each drag event runs as a step in it.
 */
#include "timeline/TriggeredStateBars.h"

#include "editing/EditTransaction.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionBaseTriggeredState.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Log.h"

#include <array>

namespace vtl {

namespace triggeredbars {

// With the media starting at 2 s and 50 pixels per second, a state at 5 s lasting 3 s gets x 150
// and width 150. Nothing is clamped, so a state before the media start gets a negative x.
Rect barFrame(double stateStartSeconds, double stateDurationSeconds, double movieStartSeconds,
              double pixelsPerSecond) {
    return Rect{(stateStartSeconds - movieStartSeconds) * pixelsPerSecond, 0,
                stateDurationSeconds * pixelsPerSecond, barHeightPixels};
}

Rect clickMarkFrame(double clickMediaSeconds, double movieStartSeconds, double pixelsPerSecond, Size markSize,
                    double stripHeight) {
    const double t = clickMediaSeconds - movieStartSeconds;
    const double x = static_cast<float>(t * pixelsPerSecond - markSize.width / 2) - 2;
    return Rect{x, (stripHeight - markSize.height) / 2, markSize.width, markSize.height};
}

BarPart partAt(const Rect& barBounds, Point point) {
    const Rect start{barBounds.minX(), barBounds.minY(), handleWidthPixels, barBounds.height()};
    const Rect end{barBounds.maxX() - handleWidthPixels, barBounds.minY(), handleWidthPixels,
                   barBounds.height()};
    // The order of the tests decides on narrow bars: at a width of 20 the handles cover 0 to 12
    // and 8 to 20, and a point at 10 is in both.
    if (start.containsPoint(point)) return BarPart::StartHandle;
    if (end.containsPoint(point)) return BarPart::EndHandle;
    return BarPart::Middle;
}

Rect barBand(const Rect& barBounds) {
    // A bar 16 high gets a band 8 high, with 4 left free above and below.
    return Rect{barBounds.minX(), barBounds.minY() + 4, barBounds.width(), barBounds.height() - 8};
}

bool barEndsFade(const Rect& barBounds) {
    // The comparison is strict, so a bar exactly 12 wide is drawn without fades.
    return barBounds.width() > handleWidthPixels;
}

bool offersStretchOverObject(std::size_t triggeredStateCount) {
    return triggeredStateCount == 1;
}

std::vector<int32_t> kindChooserKinds(bool hasFocusWindowRects, bool hasMouseClicks) {
    // Click kinds first, then following the pointer, then the focus kinds, so that what was not
    // recorded goes as two neighbours; following and spotlighting the pointer need neither.
    std::vector<int32_t> kinds{0, 1, 4, 2, 3, 5};
    // The focus kinds must go before the click kinds, because both erasures use positions in the
    // full list. Taking the first two out earlier would shift 2 and 3 forward and make this range
    // run past the end. With neither recorded, 4 and 5 remain.
    if (!hasFocusWindowRects) kinds.erase(kinds.begin() + 3, kinds.begin() + 5);
    if (!hasMouseClicks) kinds.erase(kinds.begin(), kinds.begin() + 2);
    return kinds;
}

std::optional<TriggeredStateControls> controlsForKind(int32_t kind) {
    //                         mouse  focus  mDur   durL   follow maxZ   zoomT
    static constexpr std::array<TriggeredStateControls, 6> table{{
        {true, false, true, true, true, false, false},
        {false, false, true, true, false, false, false},
        {false, true, false, true, false, false, true},
        {false, false, false, false, false, true, true},
        {false, false, false, false, false, true, false},
        {false, false, false, false, false, false, false},
    }};
    // The check comes before the cast, since a negative kind would turn into a huge unsigned
    // index.
    if (kind < 0 || kind >= static_cast<int32_t>(table.size())) return std::nullopt;
    return table[static_cast<std::size_t>(kind)];
}

} // namespace triggeredbars

Status changeTriggeredState(CompositionBaseObject& object, const std::function<void()>& setter) {
    CompositionObjectsContainer* container = object.compositionObjectsContainer();
    // Holding a container pointer does not prove membership, so the container is asked too, before
    // a transaction is opened.
    if (!container || !container->containsObject(&object))
        return fail("The clip is no longer in the composition.");
    EditTransaction edit(*container, "Phase");
    edit.step([&] {
        setter();
        return Status{};
    });
    return edit.commit();
}

bool stretchTriggeredStateOverObject(CompositionObjectsContainer& container, CompositionBaseObject& object,
                                     CompositionBaseTriggeredState& state) {
    // A clip an undo took out of the composition keeps its states but takes no edits.
    if (!container.containsObject(&object) || !object.listsTriggeredState(state)) return false;
    const double start = object.snapStartTime();
    const double end = object.snapEndTime();
    // A state that already spans the clip counts as success and returns before the transaction, so
    // no empty undo step is left.
    if (state.globalStartTime() == start && state.globalEndTime() == end) return true;
    EditTransaction edit(container, "Stretch Phase");
    edit.step([&] {
        state.setGlobalStartTime(start);
        state.setGlobalEndTime(end);
        return Status{};
    });
    return edit.commit().ok();
}

TriggeredStateDrag::TriggeredStateDrag(CompositionObjectsContainer& container,
                                       std::shared_ptr<CompositionBaseObject> object,
                                       std::shared_ptr<CompositionBaseTriggeredState> state,
                                       triggeredbars::BarPart part, const GestureEvent& press)
    : container_(container)
    , object_(std::move(object))
    , state_(std::move(state))
    , part_(part)
    , pressSeconds_(press.location.x) {
    if (!object_ || !state_) return;
    // Relative to the object's start, unlike pressSeconds_, which is global. move() uses
    // differences of pointer times, so the two can be combined.
    startAtPress_ = state_->startTime();
    edit_ = std::make_unique<EditTransaction>(
        container_, part_ == triggeredbars::BarPart::Middle ? "Move Phase" : "Trim Phase");
    // Without an open transaction the drag is inactive from the start: isActive() is false, and
    // dragged() and released() return at once.
    if (!edit_->isOpen()) edit_.reset();
}

TriggeredStateDrag::~TriggeredStateDrag() {
    released();
}

void TriggeredStateDrag::dragged(const GestureEvent& event) {
    if (!edit_) return;
    const double seconds = event.location.x;
    bool changedNow = false;
    edit_->step([&] {
        changedNow = part_ == triggeredbars::BarPart::Middle ? move(seconds) : resize(seconds);
        // A refused move or resize still reports success here, so it is skipped without failing
        // the transaction.
        return Status{};
    });
    // Once set, this stays set: dragging the bar back to where it was still ends in a commit.
    changed_ = changed_ || changedNow;
}

// The target is worked out from the press each time, not from the last event, so refused steps add
// no drift. With a start of 2 at the press, a press at 10 and the pointer at 11.5, the target is
// 3.5; a state now at 3 is shifted by 0.5.
bool TriggeredStateDrag::move(double pointerSeconds) {
    // The state keeps the offset at which it was grabbed.
    const double delta = startAtPress_ + (pointerSeconds - pressSeconds_) - state_->startTime();
    if (delta == 0) return false;
    const double start = state_->globalStartTime();
    const double end = state_->globalEndTime();
    // A state already in a refused place may always be moved out of it.
    if (object_->triggeredStateCanBeDragged(*state_, start, end, nullptr) &&
        !object_->triggeredStateCanBeDragged(*state_, start + delta, end + delta, nullptr))
        return false;
    state_->shiftStateBy(delta);
    return true;
}

bool TriggeredStateDrag::resize(double pointerSeconds) {
    const double objectStart = object_->startTime();
    const bool startHandle = part_ == triggeredbars::BarPart::StartHandle;
    // The dragged end takes the pointer's time itself, without a grab offset, and the other end is
    // converted from object-relative to global time.
    const double start = startHandle ? pointerSeconds : objectStart + state_->startTime();
    const double end = startHandle ? objectStart + state_->endTime() : pointerSeconds;
    // A range of exactly 0.5 s is refused too: with the end at 4, a start handle at 3.5 does
    // nothing and one at 3.4 passes this test.
    if (start < 0 || end - start <= triggeredbars::shortestRangeSeconds ||
        end - objectStart > object_->duration() ||
        !object_->triggeredStateCanBeDragged(*state_, start, end, nullptr))
        return false;
    if (startHandle)
        state_->setGlobalStartTime(pointerSeconds);
    else
        state_->setGlobalEndTime(pointerSeconds);
    return true;
}

// The destructor ends here as well. Resetting edit_ makes a second call do nothing, so an explicit
// release followed by destruction commits once.
void TriggeredStateDrag::released() {
    if (!edit_) return;
    if (changed_)
        logIfFailed(edit_->commit(), "The state's range was not changed");
    else
        edit_->rollback();
    edit_.reset();
}

} // namespace vtl
