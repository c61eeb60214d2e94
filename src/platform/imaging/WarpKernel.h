#pragma once
// The effect filters' kernel node that reads each pixel from a mapped point of its input,
// parameterised by the map. Internal to the imaging layer; immutable once made.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/ImageNode.h"
#include "platform/imaging/KernelNode.h"
#include "platform/imaging/PixelSampler.h"
#include "platform/imaging/PixelSpan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace vtl::detail {

// A map tells, for an output pixel centre (x, y), the input point (u, v) it shows, or false for
// a transparent pixel (`bool operator()(double x, double y, double& u, double& v) const`), and the
// input pixels any point of a region may read (`PixelRegion need(const PixelRegion&) const`).
// Pixels whose centre lies outside `affected` show their own input pixel unchanged.
template <class Map> class WarpKernel final : public KernelNode {
public:
    WarpKernel(const Rect& extent, ImageNodeRef input, const Rect& affected, Map map)
        : KernelNode(extent, {input})
        , affected_(affected)
        , map_(std::move(map)) {}
    bool isPixelwise() const override { return false; }
    PixelRegion regionOfInput(std::size_t, const PixelRegion& region) const override {
        return map_.need(region).unionWith(region).intersection(inputs()[0]->pixelRegion());
    }
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        const PixelSampler sampler(in[0], regionOfInput(0, region));
        for (int j = 0; j < region.height; ++j) {
            const int y = region.y + j;
            const double cy = y + 0.5;
            std::uint8_t* d = out.row(j);
            // The columns whose centres lie in the affected band of this row.
            int from = region.width, to = region.width;
            if (cy >= affected_.minY() && cy < affected_.maxY()) {
                double a = std::ceil(std::max(affected_.minX() - 0.5, -1e9)) - region.x;
                double b = std::ceil(std::min(affected_.maxX() - 0.5, 1e9)) - region.x;
                from = int(std::clamp(a, 0.0, double(region.width)));
                to = int(std::clamp(b, double(from), double(region.width)));
            }
            copyUnaffected(sampler, region.x, y, 0, from, d);
            for (int i = from; i < to; ++i) {
                double u, v;
                if (map_(region.x + i + 0.5, cy, u, v))
                    sampler.bilinear(u, v, d + std::ptrdiff_t(i) * 4);
                else
                    std::memset(d + std::ptrdiff_t(i) * 4, 0, 4);
            }
            copyUnaffected(sampler, region.x, y, to, region.width, d);
        }
    }

private:
    static void copyUnaffected(const PixelSampler& sampler, int x0, int y, int from, int to,
                               std::uint8_t* d) {
        if (from >= to) return;
        const PixelRegion& r = sampler.region();
        int a = from, b = to;
        if (y >= r.y && y < r.maxY()) {
            a = std::clamp(r.x - x0, from, to);
            b = std::clamp(r.maxX() - x0, a, to);
            if (b > a)
                std::memcpy(d + std::ptrdiff_t(a) * 4, sampler.pixel(x0 + a, y), std::size_t(b - a) * 4);
        } else {
            a = b = to;
        }
        std::memset(d + std::ptrdiff_t(from) * 4, 0, std::size_t(a - from) * 4);
        std::memset(d + std::ptrdiff_t(b) * 4, 0, std::size_t(to - b) * 4);
    }

    Rect affected_;
    Map map_;
};

template <class Map>
ImageNodeRef makeWarpKernel(const Rect& extent, ImageNodeRef input, const Rect& affected, Map map) {
    return std::make_shared<WarpKernel<Map>>(extent, std::move(input), affected, std::move(map));
}

} // namespace vtl::detail
