#pragma once
// A gaussian blur of 8-bit premultiplied four-channel pixels: an exact sampled kernel of radius
// ⌈3σ⌉, applied in two separable passes with 16-bit fixed-point intermediates. The same kernel
// serves the drawing context's shadows and the imaging layer's blur filter, which runs it on
// bands of rows in parallel. For wide blurs that must keep pace with playback, the pieces of the
// same blur run on a reduced copy. Plain functions and values; callers own the pixels.

#include "platform/graphics/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vtl {

// The sampled gaussian of one σ. Weights are in units of 1/65536 and sum to exactly 65536 over
// −radius…radius; weights[0] is stored halved, because the passes add each tap to its mirror.
struct GaussianBlurKernel {
    int radius = 0;
    std::vector<std::uint16_t> weights;

    // σ ≤ 0 or NaN gives radius 0 (a copy). σ is clamped to maximumSigma.
    static GaussianBlurKernel forSigma(double sigma);
    static constexpr double maximumSigma = 500;
    // ⌈3σ⌉, the number of pixels a blur of σ spreads a picture by on each side.
    static int radiusForSigma(double sigma);
};

// Blurs `rowCount` output rows starting at output row `firstRow`. Output pixel (x, y) depends on
// the source pixels (x … x + 2r, y … y + 2r): `source` addresses the source pixel that lies r
// columns left of and r rows before output pixel (0, 0). Strides are in bytes and may be negative
// (rows stored in either order). `width` is the output width in pixels. The result for a row does
// not depend on how rows are split into bands, so bands can run on any number of threads.
void gaussianBlurBand(const GaussianBlurKernel& kernel, const std::uint8_t* source,
                      std::ptrdiff_t sourceStride, std::uint8_t* destination,
                      std::ptrdiff_t destinationStride, int width, int firstRow, int rowCount);

// Where a source may hold other than transparent pixels, in the source pixels gaussianBlurBand
// addresses (rows and columns from its `source`); every value outside is 0.
struct BlurSourceBounds {
    int firstRow = 0, endRow = 0, firstColumn = 0, endColumn = 0;
};

// gaussianBlurBand of a source that is transparent outside `nonZero`, to the same bytes: the taps
// that meet only transparent rows are left out, and where the source's colour channels are all 0
// (a black silhouette) only its alpha is blurred, the colour channels taking what a blur of nothing
// gives. A shadow's silhouette fills a small part of what its blur spreads over.
void gaussianBlurBoundedBand(const GaussianBlurKernel& kernel, const std::uint8_t* source,
                             std::ptrdiff_t sourceStride, std::uint8_t* destination,
                             std::ptrdiff_t destinationStride, int width, int firstRow, int rowCount,
                             const BlurSourceBounds& nonZero);

// A wide blur run on a copy reduced by `factor` in each direction: blocks of factor × factor
// pixels averaged, blurred by `sigma` reduced pixels, then enlarged bilinearly with pixel centres
// aligned. The reduction and the enlargement add a spread of factor / 2 pixels, so the reduced σ
// is chosen to make the whole spread that of the exact blur. Reduced by 2 from σ 5 and by 4 from
// σ 10, where hard edges come out within two levels of the exact blur (within one from σ 15);
// factor 1 below σ 5: blur exactly.
struct ReducedGaussianBlur {
    int factor = 1;
    double sigma = 0;

    static ReducedGaussianBlur forSigma(double sigma);
};

// Averages blocks of factor × factor source pixels (factor 2 or 4) into `width` × `rowCount`
// destination pixels, rounded to nearest: destination row y reads source rows y·factor …
// y·factor + factor − 1 through the strides, destination pixel x source pixels x·factor ….
void averagePixelBlocks(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::uint8_t* destination,
                        std::ptrdiff_t destinationStride, int width, int rowCount, int factor);

// Pixels laid out on a whole-pixel grid: `origin` is pixel (x, y), `stride` the byte step to
// pixel (x, y + 1).
struct PixelGrid {
    const std::uint8_t* origin = nullptr;
    std::ptrdiff_t stride = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// Enlarges `source` by `factor` (2 or 4) bilinearly into the destination pixels (x … x + width,
// y … y + height) of the enlarged grid: enlarged pixel centre (x + ½) lies at (x + ½) / factor on
// the source grid. Source pixels outside the given ones count as transparent. The weights are
// exact multiples of 1 / (2·factor) and the result is rounded once.
void enlargePixelsBilinearly(const PixelGrid& source, std::uint8_t* destination,
                             std::ptrdiff_t destinationStride, int x, int y, int width, int height,
                             int factor);

// In-place blur of a whole picture; pixels outside it count as transparent, so the picture's
// edge fades. Large pictures run bands of rows in parallel on the dispatch pool.
void gaussianBlurPixels(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow, double sigma);
void gaussianBlur(Bitmap& bitmap, double sigma);

// A shadow: the coverage's alpha filled with one premultiplied colour (0xAARRGGBB, stored B, G, R,
// A in memory) and blurred, written to `destination`. σ ≤ 0 gives the filled coverage unblurred.
// Small pictures are blurred on the calling thread.
void tintedGaussianBlur(const std::uint8_t* coverage, std::size_t coverageBytesPerRow,
                        std::uint8_t* destination, std::size_t destinationBytesPerRow, int width, int height,
                        double sigma, std::uint32_t premultipliedArgb);

} // namespace vtl
