#pragma once
// The effect filters' kernel node over two inputs read at the same pixel, parameterised by a small
// function object that does the pixel work. Internal to the imaging layer; immutable once made.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/ImageNode.h"
#include "platform/imaging/KernelNode.h"
#include "platform/imaging/PixelSpan.h"

#include <memory>
#include <span>
#include <utility>

namespace vtl::detail {

// f(first, second, destination, n) combines n pixels of two inputs read at the same places.
template <class Row> class PairKernel final : public KernelNode {
public:
    PairKernel(const Rect& extent, ImageNodeRef first, ImageNodeRef second, Row row)
        : KernelNode(extent, {first, second})
        , row_(std::move(row)) {}
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        for (int y = 0; y < region.height; ++y)
            row_(in[0].row(y), in[1].row(y), out.row(y), region.width);
    }

private:
    Row row_;
};

template <class Row>
ImageNodeRef makePairKernel(const Rect& extent, ImageNodeRef first, ImageNodeRef second, Row row) {
    return std::make_shared<PairKernel<Row>>(extent, std::move(first), std::move(second), std::move(row));
}

} // namespace vtl::detail
