#pragma once
// The effect filters' per-pixel kernel node that also knows where each pixel lies, parameterised by
// a small function object that does the pixel work. Internal to the imaging layer; immutable once made.

#include "platform/imaging/ImageNode.h"
#include "platform/imaging/KernelNode.h"
#include "platform/imaging/PixelSpan.h"

#include <memory>
#include <span>
#include <utility>

namespace vtl::detail {

// f(x, y, source, destination, n) fills n pixels of row y starting at column x from the input
// pixels at the same places.
template <class Row> class PositionKernel final : public KernelNode {
public:
    PositionKernel(ImageNodeRef input, Row row)
        : KernelNode(input->extent(), {input})
        , row_(std::move(row)) {}
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        for (int y = 0; y < region.height; ++y)
            row_(region.x, region.y + y, in[0].row(y), out.row(y), region.width);
    }

private:
    Row row_;
};

template <class Row> ImageNodeRef makePositionKernel(ImageNodeRef input, Row row) {
    return std::make_shared<PositionKernel<Row>>(std::move(input), std::move(row));
}

} // namespace vtl::detail
