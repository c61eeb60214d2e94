// Stylizing effects: the picture rebuilt from cells (squares, hexagons, crystals, dots) or drawn
// as a black and white halftone screen. Cells and screens are laid out from the centre, so moving
// the centre moves the pattern.

#include "platform/imaging/EffectExtents.h"
#include "platform/imaging/EffectFilter.h"
#include "platform/imaging/EffectPixels.h"
#include "platform/imaging/FilterAttributeBuilders.h"
#include "platform/imaging/KernelNode.h"
#include "platform/imaging/PixelSampler.h"
#include "platform/imaging/PositionKernel.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace vtl::detail {

namespace {

// Cells of `size` pixels along one axis from `origin`: which cell a pixel column (or row) is in,
// and the first pixel of a cell. Membership is decided by cellOf alone, so cells tile exactly.
struct CellAxis {
    // The origin is the lower edge of cell 0. The size is a divisor in cellOf, so it must be above
    // zero; from 1 up, no cell is left without a pixel.
    double origin, size;
    std::int64_t cellOf(std::int64_t x) const {
        // A pixel belongs to the cell that holds its centre, x + 0.5. Rounding down, not towards
        // zero, keeps cells before the origin whole: with origin 10 and size 4, pixel 10 gives
        // 0.125 and cell 0, pixel 9 gives −0.125 and cell −1.
        return std::int64_t(std::floor((double(x) + 0.5 - origin) / size));
    }
    std::int64_t firstPixel(std::int64_t cell) const {
        // Solves x + 0.5 >= origin + cell * size for the smallest x. With origin 0 and size 2.5,
        // cell 1 starts at ceil(2.5 − 0.5) = 2, whose centre 2.5 lies just on the edge.
        auto x = std::int64_t(std::ceil(origin + double(cell) * size - 0.5));
        // Rounding in the line above can differ from rounding in cellOf, so the guess is moved
        // until cellOf agrees. Without this a pixel at an edge could be counted in two
        // neighbouring cells or in neither.
        while (cellOf(x - 1) >= cell)
            --x;
        while (cellOf(x) < cell)
            ++x;
        return x;
    }
};

// Square cells, each filled with the mean of its pixels.
class PixellateKernel final : public KernelNode {
public:
    // A cell that holds a single edge pixel of the input still gets filled whole, so the result
    // can reach almost one cell beyond the input on each side.
    PixellateKernel(ImageNodeRef input, Point center, double size)
        : KernelNode(grownRect(input->extent(), size + 1, size + 1), {input})
        , xs_{center.x, size}
        , ys_{center.y, size} {}

    bool isPixelwise() const override { return false; }
    PixelRegion regionOfInput(std::size_t, const PixelRegion& region) const override {
        // Widens the region to whole cells, since a mean needs the pixels of its cell that lie
        // outside the region too. maxX() is exclusive, hence the − 1 before the lookup and the + 1
        // cell for the end. With origin 0 and size 8, columns 5 to 13 touch cells 0 and 1 and ask
        // for columns 0 to 15.
        std::int64_t x0 = xs_.firstPixel(xs_.cellOf(region.x)),
                     x1 = xs_.firstPixel(xs_.cellOf(region.maxX() - 1) + 1);
        std::int64_t y0 = ys_.firstPixel(ys_.cellOf(region.y)),
                     y1 = ys_.firstPixel(ys_.cellOf(region.maxY() - 1) + 1);
        return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    }

    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        // The input view is indexed from this region's corner, so it has to be the same region
        // that regionOfInput asked for. It is not clipped to the input, which lets the loops below
        // read full cells without bounds checks.
        const PixelRegion need = regionOfInput(0, region);
        for (std::int64_t cy = ys_.cellOf(region.y); cy <= ys_.cellOf(region.maxY() - 1); ++cy) {
            const std::int64_t top0 = ys_.firstPixel(cy), top1 = ys_.firstPixel(cy + 1);
            for (std::int64_t cx = xs_.cellOf(region.x); cx <= xs_.cellOf(region.maxX() - 1); ++cx) {
                const std::int64_t left0 = xs_.firstPixel(cx), left1 = xs_.firstPixel(cx + 1);
                // 32 bits are ample: a cell of 100 × 100 pixels sums to at most 2,550,000 per
                // channel.
                std::uint32_t sum[4] = {0, 0, 0, 0};
                for (std::int64_t y = top0; y < top1; ++y) {
                    const std::uint8_t* p = in[0].row(int(y - need.y)) + (left0 - need.x) * 4;
                    for (std::int64_t x = left0; x < left1; ++x, p += 4)
                        for (int c = 0; c < 4; ++c)
                            sum[c] += p[c];
                }
                // The count divides below, so a cell must hold at least one pixel, which a size of
                // 1 or more ensures.
                const auto count = std::uint32_t((top1 - top0) * (left1 - left0));
                std::uint8_t mean[4];
                // Adding half the count rounds to nearest instead of down: a sum of 10 over 4
                // pixels gives (10 + 2) / 4 = 3. Alpha is averaged like the colour channels.
                for (int c = 0; c < 4; ++c)
                    mean[c] = std::uint8_t((sum[c] + count / 2) / count);
                // The mean was taken over the whole cell, but writing is clipped to the region.
                // Two regions that share a cell therefore paint it in the same colour, with no
                // seam between them.
                const int xa = int(std::max<std::int64_t>(left0, region.x)),
                          xb = int(std::min<std::int64_t>(left1, region.maxX()));
                const int ya = int(std::max<std::int64_t>(top0, region.y)),
                          yb = int(std::min<std::int64_t>(top1, region.maxY()));
                for (int y = ya; y < yb; ++y) {
                    std::uint8_t* d = out.row(y - region.y) + std::ptrdiff_t(xa - region.x) * 4;
                    for (int x = xa; x < xb; ++x, d += 4)
                        std::memcpy(d, mean, 4);
                }
            }
        }
    }

private:
    CellAxis xs_, ys_;
};

CIImage pixellate(const EffectFilter& f, const CIImage& input) {
    return EffectFilter::imageOf(
        input, std::make_shared<PixellateKernel>(input.node(), f.center(), f.ranged("inputScale")));
}

// Hexagonal cells in rows `size` apart horizontally, every other row shifted by half a cell; each
// cell shows the colour at its centre.
class HexagonalPixellateKernel final : public KernelNode {
public:
    // Rows lie √3/2 of the size apart, so a centre is equally far from its neighbours in its own
    // row and in the next: with size 8 the rows are 6.93 apart, and the offset (4, 6.93) has
    // length 8.
    HexagonalPixellateKernel(ImageNodeRef input, Point center, double size)
        : KernelNode(grownRect(input->extent(), size + 2, size + 2), {input})
        , c_(center)
        , s_(size)
        , h_(size * std::sqrt(3.0) / 2) {}

    bool isPixelwise() const override { return false; }
    PixelRegion regionOfInput(std::size_t, const PixelRegion& region) const override {
        // The nearest centre is at most size / √3 from a pixel, so growing by the size covers it,
        // and the 2 extra pixels leave room for the bilinear neighbours.
        return region.grownBy(int(std::ceil(s_)) + 2).intersection(inputs()[0]->pixelRegion());
    }

    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        const PixelSampler sampler(in[0], regionOfInput(0, region));
        for (int j = 0; j < region.height; ++j) {
            const double py = region.y + j + 0.5 - c_.y;
            // Centres lie on the row lines, so py falls between row0 and row0 + 1. Other rows are
            // at least 0.866 of the size away, more than the 0.577 within which a centre is sure
            // to be found, so two candidates are enough.
            const std::int64_t row0 = floorToInt(py / h_);
            // Neighbouring pixels mostly share a cell, so the last cell's colour is kept and
            // sampled again only when the cell changes.
            std::int64_t cachedRow = 0, cachedColumn = 0;
            bool cached = false;
            std::uint8_t colour[4] = {0, 0, 0, 0};
            std::uint8_t* d = out.row(j);
            for (int i = 0; i < region.width; ++i, d += 4) {
                const double px = region.x + i + 0.5 - c_.x;
                std::int64_t bestRow = 0, bestColumn = 0;
                double best = HUGE_VAL;
                for (std::int64_t row = row0; row <= row0 + 1; ++row) {
                    // The lowest bit also marks odd rows correctly for negative row numbers, so
                    // the shift alternates without a break across the centre.
                    const double shift = (row & 1) ? 0.5 : 0.0;
                    // Rounds to the nearest centre in this row. With size 8 and the offset (13,
                    // 4), row 0 offers the centre (16, 0) at squared distance 25, and row 1 offers
                    // (12, 6.93) at about 9.6, so row 1 wins.
                    const std::int64_t column = floorToInt(px / s_ - shift + 0.5);
                    const double dx = px - (double(column) + shift) * s_, dy = py - double(row) * h_;
                    const double distance = dx * dx + dy * dy;
                    // The strict comparison gives a tie to the lower row, whichever region is
                    // being computed.
                    if (distance < best) {
                        best = distance;
                        bestRow = row;
                        bestColumn = column;
                    }
                }
                // The flag is needed because row 0, column 0 is a real cell and cannot stand for
                // "nothing cached yet".
                if (!cached || bestRow != cachedRow || bestColumn != cachedColumn) {
                    const double shift = (bestRow & 1) ? 0.5 : 0.0;
                    sampler.bilinear(c_.x + (double(bestColumn) + shift) * s_, c_.y + double(bestRow) * h_,
                                     colour);
                    cached = true;
                    cachedRow = bestRow;
                    cachedColumn = bestColumn;
                }
                std::memcpy(d, colour, 4);
            }
        }
    }

private:
    Point c_;
    double s_, h_;
};

CIImage hexagonalPixellate(const EffectFilter& f, const CIImage& input) {
    return EffectFilter::imageOf(
        input, std::make_shared<HexagonalPixellateKernel>(input.node(), f.center(), f.ranged("inputScale")));
}

// One point per square cell of a grid laid from the centre, placed in the cell by a hash of the
// cell, with the points of the cells around a region (and a colour for each) kept for the
// region's pixels.
class JitteredPoints {
public:
    // Points of the cells around `region`, one cell beyond it; `inset` keeps points that far (as a
    // fraction of the cell) from the cell's edges.
    JitteredPoints(Point center, double cell, double inset, const PixelRegion& region)
        : c_(center)
        , cell_(cell) {
        // Cells are numbered from the centre, not from the region. The extra cell on each side
        // lets nearestInRow look at all neighbours of a border pixel without bounds checks.
        i0_ = cellOf(region.x + 0.5, c_.x) - 1;
        j0_ = cellOf(region.y + 0.5, c_.y) - 1;
        // Last cell plus one for the margin, minus the first, plus one because both ends count.
        // With centre 0, cell 20 and columns 0 to 63, the pixels lie in cells 0 to 3 and the
        // points cover −1 to 4, six columns.
        columns_ = int(cellOf(region.maxX() - 0.5, c_.x) + 1 - i0_ + 1);
        const int rows = int(cellOf(region.maxY() - 0.5, c_.y) + 1 - j0_ + 1);
        points_.resize(std::size_t(columns_) * std::size_t(rows));
        for (int b = 0; b < rows; ++b)
            for (int a = 0; a < columns_; ++a) {
                double jx, jy;
                // The hash takes the cell's number in the whole grid, so regions computed apart
                // place the same point in a shared cell and their results join up.
                cellJitter(i0_ + a, j0_ + b, jx, jy);
                // The inset shrinks the jitter as well as shifting it: with inset 0.2, a jitter of
                // 0 lands at 0.2 of the cell and a jitter of 1 at 0.8.
                points_[std::size_t(b) * std::size_t(columns_) + std::size_t(a)] = {
                    c_.x + (double(i0_ + a) + inset + (1 - 2 * inset) * jx) * cell_,
                    c_.y + (double(j0_ + b) + inset + (1 - 2 * inset) * jy) * cell_};
            }
        // Colours start as transparent black. The kernel that owns the points has to fill them
        // through color() before it copies them to pixels.
        colors_.resize(points_.size());
        xs_.resize(points_.size());
        for (std::size_t i = 0; i < points_.size(); ++i)
            xs_[i] = points_[i].x;
        // Stored relative to i0_, so the values run from 1 to columns_ − 2 and a column on either
        // side exists.
        columnCells_.resize(std::size_t(region.width));
        for (int i = 0; i < region.width; ++i)
            columnCells_[std::size_t(i)] = int(cellOf(region.x + i + 0.5, c_.x) - i0_);
        x0_ = region.x;
    }

    std::size_t size() const { return points_.size(); }
    const Point& point(std::size_t i) const { return points_[i]; }
    // The colour kept for point i.
    std::array<std::uint8_t, 4>& color(std::size_t i) { return colors_[i]; }
    const std::array<std::uint8_t, 4>& color(std::size_t i) const { return colors_[i]; }

    // For the pixel centres of row y of the region, the nearest point among the 3 × 3 cells around
    // each one's cell and its squared distance; the cells of each column and the squared vertical
    // distances of the row's three cell rows are worked out once, not per pixel.
    void nearestInRow(int y, std::vector<std::uint32_t>& index, std::vector<double>& distanceSquared) {
        const double cy = y + 0.5;
        // y must be a row of the region given to the constructor. Then cj has a row of cells on
        // both sides; for other rows the index cj − 1 could leave the table.
        const auto cj = std::size_t(cellOf(cy, c_.y) - j0_);
        const auto columns = std::size_t(columns_);
        // Scratch space kept between calls to spare allocations. It makes this method change the
        // object, so one instance must not serve two threads at once.
        rowDy_.resize(3 * columns);
        for (std::size_t b = 0; b < 3; ++b)
            for (std::size_t a = 0; a < columns; ++a) {
                const double dy = points_[(cj - 1 + b) * columns + a].y - cy;
                rowDy_[b * columns + a] = dy * dy;
            }
        const std::size_t width = columnCells_.size();
        // The caller's vectors are resized here, so passing the same ones for each row reuses
        // their memory.
        index.resize(width);
        distanceSquared.resize(width);
        for (std::size_t i = 0; i < width; ++i) {
            const double x = x0_ + double(i) + 0.5;
            const auto ci = std::size_t(columnCells_[i]);
            std::size_t best = 0;
            double nearest = HUGE_VAL;
            for (std::size_t b = 0; b < 3; ++b) {
                const double* xs = xs_.data() + (cj - 1 + b) * columns;
                const double* dys = rowDy_.data() + b * columns;
                for (std::size_t a = ci - 1; a <= ci + 1; ++a) {
                    // Squared distances order points just as distances do, so no square root is
                    // needed here; callers must compare against squared radii.
                    const double dx = xs[a] - x, d = dx * dx + dys[a];
                    if (d < nearest) {
                        nearest = d;
                        // The index is into the whole table, not the 3 × 3 block, so it can go
                        // straight to color() or point().
                        best = (cj - 1 + b) * columns + a;
                    }
                }
            }
            index[i] = std::uint32_t(best);
            distanceSquared[i] = nearest;
        }
    }

private:
    std::int64_t cellOf(double v, double origin) const { return floorToInt((v - origin) / cell_); }

    Point c_;
    double cell_;
    // The grid cell of points_[0], margin included.
    std::int64_t i0_ = 0, j0_ = 0;
    int columns_ = 0, x0_ = 0;
    // Row by row, columns_ to a row. colors_ and xs_ use the same indices; xs_ repeats the x
    // values so that the inner loop reads them packed together.
    std::vector<Point> points_;
    std::vector<std::array<std::uint8_t, 4>> colors_;
    std::vector<double> xs_, rowDy_;
    std::vector<int> columnCells_; // the cell column of each pixel column of the region
};

// Crystals: each pixel takes the colour of the input under the nearest of the jittered points.
class CrystallizeKernel final : public KernelNode {
public:
    CrystallizeKernel(ImageNodeRef input, Point center, double radius)
        : KernelNode(grownRect(input->extent(), 2 * radius + 2, 2 * radius + 2), {input})
        , c_(center)
        , r_(radius) {}

    bool isPixelwise() const override { return false; }
    PixelRegion regionOfInput(std::size_t, const PixelRegion& region) const override {
        // Cells are one radius wide and the points used reach one cell beyond the region's own
        // cells, so a point can lie up to two radii outside it. A radius of 20 grows the region by
        // 42.
        return region.grownBy(int(std::ceil(2 * r_)) + 2).intersection(inputs()[0]->pixelRegion());
    }

    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        const PixelSampler sampler(in[0], regionOfInput(0, region));
        // The radius itself is the cell width here, and with no inset a point may fall anywhere in
        // its cell, which gives irregular crystals.
        JitteredPoints points(c_, r_, 0, region);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Rounding down finds the pixel that contains the point. A point outside the view
            // yields null and makes its crystal transparent.
            const std::uint8_t* s =
                sampler.pixel(floorToInt(points.point(i).x), floorToInt(points.point(i).y));
            points.color(i) =
                s ? std::array<std::uint8_t, 4>{s[0], s[1], s[2], s[3]} : std::array<std::uint8_t, 4>{};
        }
        std::vector<std::uint32_t> nearest;
        std::vector<double> distances;
        for (int j = 0; j < region.height; ++j) {
            points.nearestInRow(region.y + j, nearest, distances);
            std::uint8_t* d = out.row(j);
            for (int i = 0; i < region.width; ++i, d += 4)
                std::memcpy(d, points.color(nearest[std::size_t(i)]).data(), 4);
        }
    }

private:
    Point c_;
    double r_;
};

CIImage crystallize(const EffectFilter& f, const CIImage& input) {
    return EffectFilter::imageOf(
        input, std::make_shared<CrystallizeKernel>(input.node(), f.center(), f.ranged("inputRadius")));
}

// Dots of the radius, one in each cell twice the radius wide, coloured by the input at their
// centres, on white paper as opaque as the input.
class PointillizeKernel final : public KernelNode {
public:
    PointillizeKernel(ImageNodeRef input, Point center, double radius)
        : KernelNode(grownRect(input->extent(), radius + 2, radius + 2), {input})
        , c_(center)
        , r_(radius) {}

    bool isPixelwise() const override { return false; }
    PixelRegion regionOfInput(std::size_t, const PixelRegion& region) const override {
        // Cells are two radii wide here, so a point one cell beyond the region's own can lie four
        // radii away.
        return region.grownBy(int(std::ceil(4 * r_)) + 2).intersection(inputs()[0]->pixelRegion());
    }

    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        const PixelSampler sampler(in[0], regionOfInput(0, region));
        // The inset keeps points 0.4 radii from the edges of their cells. Dots of neighbouring
        // cells can still overlap; each pixel then takes the nearer dot.
        JitteredPoints points(c_, 2 * r_, 0.2, region);
        for (std::size_t i = 0; i < points.size(); ++i)
            sampler.bilinear(points.point(i).x, points.point(i).y, points.color(i).data());
        // Whole dot inside r − ½, paper beyond r + ½, an anti-aliased rim between.
        const double inner = std::max(r_ - 0.5, 0.0) * std::max(r_ - 0.5, 0.0),
                     outer = (r_ + 0.5) * (r_ + 0.5);
        std::vector<std::uint32_t> nearest;
        std::vector<double> distances;
        for (int j = 0; j < region.height; ++j) {
            const int y = region.y + j;
            points.nearestInRow(y, nearest, distances);
            // The paper under the row, read in one run where the view holds the row whole.
            const PixelRegion& view = sampler.region();
            // When the view does not hold the whole run, the pointer stays null and each pixel is
            // looked up on its own below.
            const std::uint8_t* row =
                y >= view.y && y < view.maxY() && region.x >= view.x && region.maxX() <= view.maxX()
                    ? sampler.pixel(region.x, y)
                    : nullptr;
            std::uint8_t* d = out.row(j);
            for (int i = 0; i < region.width; ++i, d += 4) {
                const std::size_t dot = nearest[std::size_t(i)];
                const double distance = distances[std::size_t(i)];
                // Both limits are squared like the distance, so a square root is taken just for
                // the rim. With radius 20 the dot is solid up to 380.25 and the paper starts at
                // 420.25.
                if (distance <= inner) {
                    std::memcpy(d, points.color(dot).data(), 4);
                    continue;
                }
                const std::uint8_t* s = row ? row + std::ptrdiff_t(i) * 4 : sampler.pixel(region.x + i, y);
                // Colours are premultiplied by alpha, so white paper has the input's alpha in all
                // four channels. Outside the view it is transparent.
                const std::uint32_t paper = s ? s[3] : 0;
                if (distance >= outer) {
                    d[0] = d[1] = d[2] = d[3] = std::uint8_t(paper);
                    continue;
                }
                // Coverage falls from 1 to 0 over one pixel across the rim. At distance 20 from a
                // dot of radius 20 it is 0.5, or 128 of 255; a dot value of 100 on opaque paper
                // then gives (100 * 128 + 255 * 127) / 255, about 177.
                const auto cover =
                    std::uint32_t(std::lround(std::clamp(r_ - std::sqrt(distance) + 0.5, 0.0, 1.0) * 255));
                for (int c = 0; c < 4; ++c)
                    d[c] = std::uint8_t(
                        divideBy255(points.color(dot)[std::size_t(c)] * cover + paper * (255 - cover)));
            }
        }
    }

private:
    Point c_;
    double r_;
};

CIImage pointillize(const EffectFilter& f, const CIImage& input) {
    return EffectFilter::imageOf(
        input, std::make_shared<PointillizeKernel>(input.node(), f.center(), f.ranged("inputRadius")));
}

// A halftone screen: black where the luminance lies below the screen's pattern value at the pixel,
// white elsewhere, with an edge as soft as the sharpness leaves it; alpha kept.
template <class Pattern> CIImage screen(const EffectFilter& f, const CIImage& input, Pattern pattern) {
    // Half the width of the ramp from black to white: sharpness 0.7 gives 0.15. The floor of 0.01
    // leaves 0.005 at full sharpness, so the ramp never shrinks to nothing.
    const double softness = std::max(1 - f.ranged("inputSharpness"), 0.01) * 0.5;
    return EffectFilter::imageOf(
        input, makePositionKernel(input.node(), [pattern, softness](int x0, int y, const std::uint8_t* s,
                                                                    std::uint8_t* d, int n) {
            for (int i = 0; i < n; ++i, s += 4, d += 4) {
                // Transparent pixels are settled first because the luminance below is divided by
                // alpha.
                if (s[3] == 0) {
                    std::memset(d, 0, 4);
                    continue;
                }
                // Dividing by alpha undoes the premultiplication, so a half-transparent grey meets
                // the screen at the same tone as an opaque one.
                const double l = byteLuminance256(s) / (256.0 * s[3]);
                const double white = pattern(x0 + i + 0.5, y + 0.5, l, softness);
                // The result is premultiplied again: a white share of 0.5 at alpha 128 is stored
                // as 64.
                d[0] = d[1] = d[2] = std::uint8_t(std::lround(white * s[3]));
                d[3] = s[3];
            }
        }));
}

// The pixel's position in screen cells: u along the angle, v across it.
struct ScreenAxes {
    Point c;
    double ux, uy; // (cos, sin) / width
    // Dividing by the width once here makes one cell equal to 1 in u and v, which is one full turn
    // of the cosine in the patterns. The width must not be zero. With angle 0 and width 6, a pixel
    // 3 to the right of the centre has u = 0.5 and v = 0.
    ScreenAxes(Point center, double angle, double width)
        : c(center)
        , ux(std::cos(angle) / width)
        , uy(std::sin(angle) / width) {}
    double u(double x, double y) const { return (x - c.x) * ux + (y - c.y) * uy; }
    double v(double x, double y) const { return (y - c.y) * ux - (x - c.x) * uy; }
};

double whiteAbove(double l, double threshold, double softness) {
    // Black up to threshold − softness, white from threshold + softness, and half way at the
    // threshold itself. With threshold 0.5 and softness 0.15, the ramp runs from luminance 0.35 to
    // 0.65.
    return smoothStep(-softness, softness, l - threshold);
}

CIImage dotScreen(const EffectFilter& f, const CIImage& input) {
    const ScreenAxes axes(f.center(), f.ranged("inputAngle"), f.ranged("inputWidth"));
    return screen(f, input, [axes](double x, double y, double l, double soft) {
        // The threshold runs from 0 to 1. It is 1 where u and v are both whole, so black dots grow
        // from there as the picture darkens, and 0 where both are half way between, the last spots
        // to turn black.
        double p = 0.5 + 0.25 * (cosineOfTurns(axes.u(x, y)) + cosineOfTurns(axes.v(x, y)));
        return whiteAbove(l, p, soft);
    });
}

CIImage lineScreen(const EffectFilter& f, const CIImage& input) {
    const ScreenAxes axes(f.center(), f.ranged("inputAngle"), f.ranged("inputWidth"));
    return screen(f, input, [axes](double x, double y, double l, double soft) {
        // The threshold depends on v alone, so it is constant along the angle and forms one line
        // per width.
        return whiteAbove(l, 0.5 + 0.5 * cosineOfTurns(axes.v(x, y)), soft);
    });
}

// Lines along the angle for all but the light tones; crossing lines added in the dark ones.
CIImage hatchedScreen(const EffectFilter& f, const CIImage& input) {
    const ScreenAxes axes(f.center(), f.ranged("inputAngle"), f.ranged("inputWidth"));
    return screen(f, input, [axes](double x, double y, double l, double soft) {
        double along = whiteAbove(l, 0.5 + 0.5 * cosineOfTurns(axes.v(x, y)), soft);
        // This threshold peaks at 0.5 instead of 1, so the crossing lines vanish once the
        // luminance reaches 0.5 plus the softness, 0.65 at softness 0.15.
        double across = whiteAbove(l, 0.25 + 0.25 * cosineOfTurns(axes.u(x, y)), soft);
        // The smaller value wins, so a pixel is black where either set of lines is black.
        return std::min(along, across);
    });
}

CIImage circularScreen(const EffectFilter& f, const CIImage& input) {
    const Point c = f.center();
    const double width = f.ranged("inputWidth");
    return screen(f, input, [c, width](double x, double y, double l, double soft) {
        // The distance from the centre takes the place of u, giving rings one width apart. With
        // width 6 the threshold is 1 at the centre and at distance 6, and 0 at distance 3.
        return whiteAbove(
            l, 0.5 + 0.5 * cosineOfTurns(std::sqrt((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)) / width),
            soft);
    });
}

std::vector<FilterAttribute> screenInputs(bool withAngle) {
    std::vector<FilterAttribute> inputs{effectImageInput(), centerInput()};
    // The dot, line and hatched screens read inputAngle. The circular one looks the same at any
    // angle and does not read it, so it is registered without this input.
    if (withAngle) inputs.push_back(angleInput(0, -pi, pi));
    inputs.push_back(numberInput("inputWidth", "Width", 6, 1, 50, 1, 50, FilterAttributeType::Distance));
    inputs.push_back(numberInput("inputSharpness", "Sharpness", 0.7, 0, 1, 0, 1));
    return inputs;
}

} // namespace

void registerStylizeEffects() {
    const FilterAttribute image = effectImageInput();
    // The input names are plain strings that the effect functions look up again through ranged(),
    // so a name changed here must change there as well.
    registerEffect("CIPixellate", "Pixellate", filterCategoryStylize,
                   {image, centerInput(),
                    numberInput("inputScale", "Scale", 8, 1, 100, 1, 100, FilterAttributeType::Distance)},
                   pixellate);
    registerEffect("CIHexagonalPixellate", "Hexagonal Pixellate", filterCategoryStylize,
                   {image, centerInput(),
                    numberInput("inputScale", "Scale", 8, 1, 100, 1, 100, FilterAttributeType::Distance)},
                   hexagonalPixellate);
    registerEffect("CICrystallize", "Crystallize", filterCategoryStylize,
                   {image, centerInput(),
                    numberInput("inputRadius", "Radius", 20, 1, 100, 1, 100, FilterAttributeType::Distance)},
                   crystallize);
    // The same radius means a different grid than for the crystals: cells are two radii wide here,
    // one radius wide there.
    registerEffect("CIPointillize", "Pointillize", filterCategoryStylize,
                   {image, centerInput(),
                    numberInput("inputRadius", "Radius", 20, 1, 100, 1, 100, FilterAttributeType::Distance)},
                   pointillize);
    registerEffect("CIDotScreen", "Dot Screen", filterCategoryHalftoneEffect, screenInputs(true), dotScreen);
    registerEffect("CILineScreen", "Line Screen", filterCategoryHalftoneEffect, screenInputs(true),
                   lineScreen);
    registerEffect("CIHatchedScreen", "Hatched Screen", filterCategoryHalftoneEffect, screenInputs(true),
                   hatchedScreen);
    registerEffect("CICircularScreen", "Circular Screen", filterCategoryHalftoneEffect, screenInputs(false),
                   circularScreen);
}

} // namespace vtl::detail
