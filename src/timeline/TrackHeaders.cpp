/*
 * Lays out and hit-tests the icons of a track header, switches a track's visibility or lock, and
 * runs the drag that reorders tracks. The free functions take rectangles and points and keep no
 * state; the switches change the container inside one transaction. TrackHeaderDrag opens its
 * transaction in the constructor, asks reorderTarget on each drag event whether to move, and
 * commits or rolls back in released. If the transaction could not be opened, the later calls do
 * nothing.
 */
#include "timeline/TrackHeaders.h"

#include "editing/EditTransaction.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "platform/foundation/Log.h"

#include <cmath>

namespace vtl {

namespace trackheaders {

// For a header starting at y 0 the eye's band runs from 13.25 to 39.75, the handle's to 66.25 and
// the lock's to 92.75.
Rect iconBand(const Rect& headerBounds, HeaderIcon icon) {
    const double index = icon == HeaderIcon::Eye ? 0 : icon == HeaderIcon::Handle ? 1 : 2;
    return Rect{headerBounds.minX(), headerBounds.minY() + iconBandTop + index * iconBandHeight,
                headerBounds.width(), iconBandHeight};
}

Rect iconRect(const Rect& headerBounds, HeaderIcon icon, Size imageSize) {
    const Rect band = iconBand(headerBounds, icon);
    return Rect{std::floor(band.midX() - imageSize.width / 2), std::floor(band.midY() - imageSize.height / 2),
                imageSize.width, imageSize.height};
}

// A press on the handle counts as Elsewhere, which toggleHeaderSwitch ignores.
HeaderHit hitTest(const Rect& headerBounds, Size imageSize, Point point) {
    if (iconRect(headerBounds, HeaderIcon::Eye, imageSize).containsPoint(point)) return HeaderHit::Eye;
    if (iconRect(headerBounds, HeaderIcon::Lock, imageSize).containsPoint(point)) return HeaderHit::Lock;
    return HeaderHit::Elsewhere;
}

// Where two rows touch, the shared y belongs to the upper one, because the first match wins.
std::optional<std::size_t> trackIndexAtY(const std::vector<Rect>& rows, double y) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].minY() <= y && y <= rows[i].maxY()) return i;
    return std::nullopt;
}

std::optional<int32_t> reorderTarget(int32_t k, double centreY, const std::vector<Rect>& rows) {
    const auto count = static_cast<int32_t>(rows.size());
    if (k < 0 || k >= count) return std::nullopt;
    // The dragged centre must pass the neighbour's middle, not just its edge. If row k - 1 spans 0
    // to 60, the track moves up once the centre is above 30.
    if (k > 0 && centreY < rows[static_cast<std::size_t>(k - 1)].midY()) return k - 1;
    // The last row stays last: it is the container's empty row for new clips.
    if (k < count - 2 && centreY > rows[static_cast<std::size_t>(k + 1)].midY()) return k + 1;
    return std::nullopt;
}

bool toggleHeaderSwitch(CompositionObjectsContainer& container, int32_t trackNumber, HeaderHit hit) {
    const auto track = container.trackByNumber(trackNumber, TrackCreation::Never);
    if (!track || hit == HeaderHit::Elsewhere) return false;
    const bool eye = hit == HeaderHit::Eye;
    // The step's name is chosen before the toggle, while the track still has its old state: a
    // disabled track gives "Show Track".
    EditTransaction edit(container, eye ? (track->isDisabled() ? "Show Track" : "Hide Track")
                                        : (track->trackLocked() ? "Unlock Track" : "Lock Track"));
    edit.step([&] {
        if (eye)
            container.toggleTrackDisabled(trackNumber);
        else
            container.toggleTrackLocked(trackNumber);
        return Status{};
    });
    return edit.commit().ok();
}

} // namespace trackheaders

TrackHeaderDrag::TrackHeaderDrag(CompositionObjectsContainer& container, int32_t trackNumber,
                                 const GestureEvent& press, Rows rows)
    : container_(container)
    , trackNumber_(trackNumber)
    , rows_(std::move(rows)) {
    // Without a rows function the list is empty and no edit opens, so dragged never calls an empty
    // function.
    const std::vector<Rect> now = rows_ ? rows_() : std::vector<Rect>{};
    if (trackNumber_ < 0 || static_cast<std::size_t>(trackNumber_) >= now.size()) return;
    const Rect& row = now[static_cast<std::size_t>(trackNumber_)];
    headerTop_ = row.minY();
    headerHeight_ = row.height();
    // Keeps the grabbed spot of the header under the pointer for the whole drag.
    grabOffsetY_ = press.location.y - row.minY();
    edit_ = std::make_unique<EditTransaction>(container_, "Move Track");
    if (!edit_->isOpen()) edit_.reset();
}

// Destroying a running drag commits the moves made so far; it does not undo them.
TrackHeaderDrag::~TrackHeaderDrag() {
    released();
}

void TrackHeaderDrag::dragged(const GestureEvent& event) {
    if (!edit_) return;
    headerTop_ = event.location.y - grabOffsetY_;
    // The rows are asked for afresh on each event, since an earlier move may have changed their
    // positions.
    const std::optional<int32_t> target =
        trackheaders::reorderTarget(trackNumber_, headerTop_ + headerHeight_ / 2, rows_());
    if (!target) return;
    edit_->step([&] {
        container_.moveTrackID(trackNumber_, *target, DuringDrag::Yes);
        return Status{};
    });
    // Follows the track to its new place, so the next event compares it with its new neighbours.
    trackNumber_ = *target;
    moved_ = true;
}

void TrackHeaderDrag::released() {
    if (!edit_) return;
    if (moved_)
        logIfFailed(edit_->commit(), "The track was not moved");
    else
        edit_->rollback();
    // Makes a second release, such as the destructor's after an explicit one, do nothing.
    edit_.reset();
}

} // namespace vtl
