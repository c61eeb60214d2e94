#pragma once
// The track headers left of the timeline as plain data: where a header's eye, handle and lock
// go, which part a press hits, which track a y lies on, and the drag that reorders tracks one
// place per drag event as one undo step. The track column owns the drag while it runs.

#include "platform/foundation/Geometry.h"
#include "timeline/GestureEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vtl {

class CompositionObjectsContainer;
class EditTransaction;

namespace trackheaders {

// The eye, handle and lock are stacked in bands of this height, the first this far down.
inline constexpr double iconBandTop = 13.25;
inline constexpr double iconBandHeight = 26.5;

enum class HeaderIcon { Eye, Handle, Lock };
enum class HeaderHit { Eye, Lock, Elsewhere };

// The band of an icon in a header of those bounds (y down from the header's top).
Rect iconBand(const Rect& headerBounds, HeaderIcon icon);
// An image of that size centred in the icon's band, on whole points.
Rect iconRect(const Rect& headerBounds, HeaderIcon icon, Size imageSize);
// Which part of a header a press at that point (header coordinates) lies on.
HeaderHit hitTest(const Rect& headerBounds, Size imageSize, Point point);

// The first row whose span (top and bottom included) holds y; nothing below the last row or
// without rows. Rows in the same coordinates as y, track 0 first.
std::optional<std::size_t> trackIndexAtY(const std::vector<Rect>& rows, double y);

// Where a dragged header of track k whose frame is now centred at centreY moves its track: one
// row up when the centre is above the middle of row k - 1, else one row down when it is below the
// middle of row k + 1 and that row is not the last; nothing otherwise.
std::optional<int32_t> reorderTarget(int32_t k, double centreY, const std::vector<Rect>& rows);

// A press on a header's eye shows or hides the track, one on its lock locks or unlocks it: one
// named undo step. Whether anything changed.
bool toggleHeaderSwitch(CompositionObjectsContainer& container, int32_t trackNumber, HeaderHit hit);

} // namespace trackheaders

// One drag of a track header. Opens one undo step at the press and closes it at the release (a
// lost grab or the track's deletion end it the same way); a drag that moved nothing leaves no
// step. Event locations are in the track column's coordinates.
class TrackHeaderDrag {
public:
    // The rows of the tracks as they are now, in the column's coordinates, track 0 first.
    using Rows = std::function<std::vector<Rect>()>;

    TrackHeaderDrag(CompositionObjectsContainer& container, int32_t trackNumber, const GestureEvent& press,
                    Rows rows);
    ~TrackHeaderDrag();
    TrackHeaderDrag(const TrackHeaderDrag&) = delete;
    TrackHeaderDrag& operator=(const TrackHeaderDrag&) = delete;

    // Moves the dragged header with the pointer and its track at most one place.
    void dragged(const GestureEvent& event);
    void released();
    bool isActive() const { return edit_ != nullptr; }

    int32_t trackNumber() const { return trackNumber_; }
    // Where the dragged header's top is drawn now (column coordinates).
    double headerTop() const { return headerTop_; }
    double headerHeight() const { return headerHeight_; }

private:
    CompositionObjectsContainer& container_;
    int32_t trackNumber_;
    Rows rows_;
    double grabOffsetY_ = 0;
    double headerTop_ = 0;
    double headerHeight_ = 0;
    bool moved_ = false;
    std::unique_ptr<EditTransaction> edit_;
};

} // namespace vtl
