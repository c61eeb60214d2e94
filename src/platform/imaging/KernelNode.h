#pragma once
// The base of a filter's node in an image recipe: a pixel operation over its inputs that computes
// only the region it is asked for. Made by filters; shared, immutable, read from any thread.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/ImageNode.h"
#include "platform/imaging/PixelSpan.h"

#include <cstddef>
#include <span>
#include <vector>

namespace vtl::detail {

// A filter's pixel operation over its inputs.
class KernelNode : public ImageNode {
public:
    KernelNode(const Rect& extent, std::vector<ImageNodeRef> inputs);

    // Pixel-wise kernels read each input only at the pixel they compute.
    virtual bool isPixelwise() const { return true; }
    // The region of input i needed to compute `region`.
    virtual PixelRegion regionOfInput(std::size_t, const PixelRegion& region) const { return region; }
    // Fills `out` (covering `region`, which lies inside pixelRegion()) from views of the inputs,
    // each covering regionOfInput(i, region) and transparent outside its input's extent.
    virtual void compute(const PixelRegion& region, std::span<const ConstPixelSpan> inputs,
                         PixelSpan out) const = 0;
};

} // namespace vtl::detail
