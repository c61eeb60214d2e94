/*
 * Carries the changed and moved rectangles of one picture, and folds two consecutive updates into
 * one when the picture between them is not shown.
 */
#include "platform/capture/DisplayStreamUpdate.h"

#include "platform/capture/ChangedRegion.h"

namespace vtl {

DisplayStreamUpdate::DisplayStreamUpdate(std::vector<Rect> refreshedRects, std::vector<Rect> movedRects,
                                         double moveDeltaX, double moveDeltaY)
    : refreshedRects_(std::move(refreshedRects))
    , movedRects_(std::move(movedRects))
    , moveDeltaX_(moveDeltaX)
    , moveDeltaY_(moveDeltaY) {}

std::shared_ptr<const DisplayStreamUpdate> DisplayStreamUpdate::merged(const DisplayStreamUpdate& first,
                                                                       const DisplayStreamUpdate& second,
                                                                       std::size_t maximumRefreshedRects) {
    ChangedRegion region(maximumRefreshedRects);
    region.add(first.refreshedRects_);
    region.add(second.refreshedRects_);
    // If `first` moved by 10 pixels and `second` by 5, the result keeps the 10 with first's
    // rectangles and lists second's as refreshed. A refreshed rectangle may overlap a moved one,
    // so moves have to be applied first.
    region.add(second.movedRects_);
    return std::make_shared<const DisplayStreamUpdate>(region.rectangles(), first.movedRects_,
                                                       first.moveDeltaX_, first.moveDeltaY_);
}

} // namespace vtl
