/*
 * Makes an object's pictures on the drawing thread and turns them into placed draws. takeDraws
 * runs the maker once and sets aside what it wants kept; handOverKept then passes that to the
 * renderer's keeping. The kept list has no lock of its own, so the hand-over must come after
 * takeDraws has returned.
 */
#include "render/LateObjectDraws.h"

#include "render/RasterTargetDrawing.h"

#include <cmath>

namespace vtl {

namespace {

// An infinite extent would give a destination without usable edges, so such a picture is left out.
bool finiteExtent(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

} // namespace

void LatePictureKeeping::rendererGone() {
    MutexLock lock(mutex_);
    renderer_ = nullptr;
}

LateObjectDraws::LateObjectDraws(std::shared_ptr<const PictureListMaker> maker,
                                 std::shared_ptr<SharedPictureShelf> shelf,
                                 std::shared_ptr<LatePictureKeeping> keeping, const Placement& placement,
                                 const void* object, std::weak_ptr<const CompositionUndoObject> owner)
    : maker_(std::move(maker))
    , shelf_(std::move(shelf))
    , keeping_(std::move(keeping))
    , placement_(placement)
    , object_(object)
    , owner_(std::move(owner)) {}

std::vector<RenderPlan::Draw> LateObjectDraws::takeDraws() {
    std::vector<RenderPlan::Draw> draws;
    // A second caller arriving during the making waits here, then returns an empty list.
    std::call_once(once_, [&] {
        PictureListMaker::Made made = maker_->make(*shelf_);
        // What made the pictures goes now: the draws and the kept images hold what is needed.
        maker_.reset();
        for (const CIImage& picture : made.list) {
            if (picture.isNull() || picture.isEmpty()) continue;
            const CIImage placed =
                placement_.transform ? picture.imageByApplyingTransform(*placement_.transform) : picture;
            const Rect extent = placed.extent();
            if (!finiteExtent(extent)) continue;
            // With an extent from x 10, 20 wide, an origin of 5 and a factor of 2, the destination
            // starts at 30 and is 40 wide.
            const Rect destination((extent.minX() + placement_.origin.x) * placement_.rectX,
                                   (extent.minY() + placement_.origin.y) * placement_.rectY,
                                   extent.width() * placement_.rectX, extent.height() * placement_.rectY);
            draws.push_back({placed, RasterTargetDrawing::placedRect(placement_.placement, destination),
                             extent, nullptr});
        }
        kept_ = std::move(made.kept);
    });
    return draws;
}

void LateObjectDraws::handOverKept() {
    if (keeping_ && !kept_.empty()) keeping_->keep(object_, owner_, kept_);
    // Clearing both lets go of the pictures and makes a second call do nothing.
    kept_.clear();
    keeping_.reset();
}

} // namespace vtl
