#pragma once
// An image recipe's node of pixels in memory. Made by the image value; shared, immutable.

#include "platform/imaging/ImageNode.h"
#include "platform/imaging/PixelSpan.h"

#include <memory>

namespace vtl::detail {

// Pixels in memory, kept alive by `owner` (a bitmap, a pool buffer, a materialized render).
class RasterNode final : public ImageNode {
public:
    // `opaque`: the source vouches that every pixel has full alpha.
    RasterNode(ConstPixelSpan pixels, const PixelRegion& region, std::shared_ptr<const void> owner,
               bool opaque = false);
    ConstPixelSpan pixels() const { return pixels_; }
    bool isOpaque() const override { return opaque_; }
    // The view of a region inside pixelRegion().
    ConstPixelSpan pixelsIn(const PixelRegion& region) const {
        return pixels_.sub(region.x - pixelRegion().x, region.y - pixelRegion().y, region.width,
                           region.height);
    }

private:
    ConstPixelSpan pixels_;
    std::shared_ptr<const void> owner_;
    bool opaque_ = false;
};

} // namespace vtl::detail
