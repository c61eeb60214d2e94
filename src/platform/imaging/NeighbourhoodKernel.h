#pragma once
// The effect filters' kernel node that reads a margin around each pixel, parameterised by a small
// function object that does the pixel work. Internal to the imaging layer; immutable once made.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/ImageNode.h"
#include "platform/imaging/KernelNode.h"
#include "platform/imaging/PixelSpan.h"

#include <cstddef>
#include <memory>
#include <span>
#include <utility>

namespace vtl::detail {

// f(input, output, region) fills `output` (covering region) from `input`, which covers the region
// grown by `margin` pixels on every side and is transparent outside the input's extent.
template <class Area> class NeighbourhoodKernel final : public KernelNode {
public:
    NeighbourhoodKernel(const Rect& extent, ImageNodeRef input, int margin, Area area)
        : KernelNode(extent, {input})
        , margin_(margin)
        , area_(std::move(area)) {}
    bool isPixelwise() const override { return false; }
    PixelRegion regionOfInput(std::size_t, const PixelRegion& region) const override {
        return region.grownBy(margin_);
    }
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        area_(in[0], out, region);
    }

private:
    int margin_;
    Area area_;
};

template <class Area>
ImageNodeRef makeNeighbourhoodKernel(const Rect& extent, ImageNodeRef input, int margin, Area area) {
    return std::make_shared<NeighbourhoodKernel<Area>>(extent, std::move(input), margin, std::move(area));
}

} // namespace vtl::detail
