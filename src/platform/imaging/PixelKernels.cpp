/*
 * Builds the image nodes that composite, recolour, blur and cross-fade premultiplied B, G, R, A
 * pixels, along with the row loop for source-over. Each make function wraps its inputs in a kernel
 * node whose constructor fixes the extent; pixels are worked out later, when compute() is handed
 * one span per input, in the order the constructor listed them. Pixelwise kernels read their
 * inputs at the same row and column they write, while the blur, reduce and enlarge kernels state
 * through regionOfInput() which wider or rescaled region they need. Colour functions go through
 * load() and store(), which leave and re-enter premultiplied form. Where AVX2 is present the
 * vector loops take whole groups of pixels and the scalar loops finish the row with the same
 * arithmetic, so a pixel's bytes do not depend on which loop reached it.
 */
#include "platform/imaging/PixelKernels.h"

#include "platform/foundation/ProcessorFeatures.h"
#include "platform/graphics/Blur.h"
#include "platform/imaging/KernelNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vtl::detail {

namespace {

// Exact round(x / 255) for 0 ≤ x ≤ 65535.
inline std::uint32_t div255(std::uint32_t x) {
    // Adding the high byte back turns a division by 256 into one by 255. For 255 · 255 = 65025:
    // 65025 + 128 = 65153, its high byte is 254, and (65153 + 254) >> 8 = 255.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// A straight (not premultiplied) colour, nominally 0…1 per channel. Colour functions may return
// values outside that range, since store() clamps them; the default is transparent black.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// Dividing by alpha recovers the straight colour, so alpha 0 must leave early. Bytes B 64, G 0, R
// 128, A 128 give r = 1, g = 0, b = 0.5 and a ≈ 0.502.
inline Rgba load(const std::uint8_t* p) {
    if (p[3] == 0) return {};
    float a = p[3] * (1.0f / 255);
    float inv = 1.0f / p[3];
    return {p[2] * inv, p[1] * inv, p[0] * inv, a};
}

inline float clampToUnit(float v) {
    return v > 0 ? (v < 1 ? v : 1) : 0; // NaN → 0
}

// Clamps first and multiplies by the clamped alpha, so an alpha above 1 cannot brighten the
// colour. The minimum with the alpha byte upholds the premultiplied rule that no channel exceeds
// alpha. With r = 0.5 and a = 0.5, alpha is 127.5 rounded to 128 and red is 63.75 rounded to 64.
inline void store(std::uint8_t* p, Rgba c) {
    float a = clampToUnit(c.a);
    auto alpha = std::uint8_t(std::lround(a * 255));
    auto channel = [&](float v) {
        return std::min(alpha, std::uint8_t(std::lround(clampToUnit(v) * a * 255)));
    };
    p[0] = channel(c.b);
    p[1] = channel(c.g);
    p[2] = channel(c.r);
    p[3] = alpha;
}

// Expects straight colour. The weights sum to one, so a grey keeps its own value.
inline float luminance(const Rgba& c) {
    return 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b;
}

// Handles the pixels from `from` up to n, both indexed from the start of the row, so it can finish
// a row that a vector loop began.
void sourceOverScalar(const std::uint8_t* s, std::uint8_t* d, int from, int n) {
    for (int i = from; i < n; ++i) {
        const std::uint8_t* sp = s + i * 4;
        std::uint8_t* dp = d + i * 4;
        std::uint32_t keep = 255 - sp[3];
        // An opaque source leaves nothing of the destination, so copying gives the blend's result
        // without the arithmetic.
        if (keep == 0) {
            std::memcpy(dp, sp, 4);
            continue;
        }
        // With source 100, source alpha 128 and destination 200, keep is 127, 200 · 127 / 255
        // rounds to 100 and the sum is 200. Premultiplied sources cannot pass 255 here; the
        // minimum stops a channel larger than its alpha from wrapping round.
        for (int c = 0; c < 4; ++c)
            dp[c] = std::uint8_t(std::min<std::uint32_t>(255, sp[c] + div255(dp[c] * keep)));
    }
}

#if defined(__x86_64__)
// Channels at even and odd bytes in separate 16-bit lanes (no unpacking), one alpha shuffle for
// both, and exact rounding of x/255: x + 128 and its high byte, shifted down.
__attribute__((target("avx2"))) inline __m256i sourceOverEight(__m256i src, __m256i dst) {
    // Copies each pixel's alpha into the low byte of both its 16-bit lanes; -1 clears the high
    // byte. The byte shuffle works within each 128-bit half, hence the same indices twice.
    const __m256i alphaShuffle = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,
                                                  3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i high = _mm256_set1_epi16(short(0xff00));
    __m256i keep = _mm256_sub_epi16(full, _mm256_shuffle_epi8(src, alphaShuffle));
    // The lanes cannot overflow: the largest product, 65025, plus 128 and then plus its high byte
    // 254 is 65407, still within 16 unsigned bits.
    __m256i even = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_andnot_si256(high, dst), keep), half);
    __m256i odd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(dst, 8), keep), half);
    even = _mm256_srli_epi16(_mm256_add_epi16(even, _mm256_srli_epi16(even, 8)), 8);
    // The odd channels belong in the high byte of their lanes, so the rounded result is masked
    // where it lies rather than shifted down. The even channels were shifted into the low byte,
    // and the two can simply be joined.
    odd = _mm256_and_si256(_mm256_add_epi16(odd, _mm256_srli_epi16(odd, 8)), high);
    // The saturating add is the scalar loop's minimum with 255.
    return _mm256_adds_epu8(src, _mm256_or_si256(even, odd));
}

// Sixteen opaque source pixels replace what is under them (the blend gives exactly the source),
// so the destination is not read: a screen picture over the frame streams as a copy.
__attribute__((target("avx2"))) int sourceOverAvx2(const std::uint8_t* s, std::uint8_t* d, int n) {
    const __m256i alphaBytes = _mm256_set1_epi32(int(0xff000000u));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        auto sp = reinterpret_cast<const __m256i*>(s + i * 4);
        auto dp = reinterpret_cast<__m256i*>(d + i * 4);
        const __m256i sa = _mm256_loadu_si256(sp), sb = _mm256_loadu_si256(sp + 1);
        const __m256i alphas = _mm256_and_si256(_mm256_and_si256(sa, sb), alphaBytes);
        // Compares whole pixels after masking to alpha, so all bits are set only when all sixteen
        // alphas are 255. One translucent pixel sends the whole group through the blend.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, alphaBytes)) == -1) {
            _mm256_storeu_si256(dp, sa);
            _mm256_storeu_si256(dp + 1, sb);
            continue;
        }
        __m256i a = sourceOverEight(sa, _mm256_loadu_si256(dp));
        __m256i b = sourceOverEight(sb, _mm256_loadu_si256(dp + 1));
        _mm256_storeu_si256(dp, a);
        _mm256_storeu_si256(dp + 1, b);
    }
    // Fewer than sixteen pixels are left, so this runs at most once. The return value counts the
    // pixels done, and up to seven remain for the caller.
    for (; i + 8 <= n; i += 8) {
        auto dp = reinterpret_cast<__m256i*>(d + i * 4);
        _mm256_storeu_si256(dp,
                            sourceOverEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i * 4)),
                                            _mm256_loadu_si256(dp)));
    }
    return i;
}

// Colour controls of eight pixels at a time with the scalar loop's multiplications and additions
// in the same order (no fused multiply-add), so every byte comes out the same. Returns the pixels
// done.
__attribute__((target("avx2"))) int colorControlsAvx2(const float (&m)[3][3], float bias,
                                                      const std::uint8_t* p, std::uint8_t* d, int n) {
    const __m256i byteMask = _mm256_set1_epi32(0xff);
    const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f), biasV = _mm256_set1_ps(bias);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x * 4));
        const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(px, byteMask));
        const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8), byteMask));
        const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 16), byteMask));
        const __m256 a = _mm256_cvtepi32_ps(_mm256_srli_epi32(px, 24));
        const __m256 biasA = _mm256_mul_ps(biasV, a);
        // Starts from the source's alpha byte with the colour bytes cleared; the loop below puts
        // one channel into each cleared byte.
        __m256i result = _mm256_andnot_si256(_mm256_set1_epi32(0x00ffffff), px);
        for (int c = 0; c < 3; ++c) {
            __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[c][0]), b),
                                     _mm256_mul_ps(_mm256_set1_ps(m[c][1]), g));
            v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(m[c][2]), r));
            v = _mm256_add_ps(v, biasA);
            // v > 0 ? (v < a ? v + 0.5 : a) : 0, truncated; NaN fails both tests and gives 0.
            const __m256 below = _mm256_blendv_ps(a, _mm256_add_ps(v, half), _mm256_cmp_ps(v, a, _CMP_LT_OQ));
            const __m256 kept = _mm256_and_ps(below, _mm256_cmp_ps(v, zero, _CMP_GT_OQ));
            // A kept value truncates to at most alpha, itself at most 255, so shifting it by 8 · c
            // cannot spill into the neighbouring channel.
            result = _mm256_or_si256(result, _mm256_slli_epi32(_mm256_cvttps_epi32(kept), 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 4), result);
    }
    return x;
}
#endif

// A null node adds nothing to the union, and two null nodes give an empty rectangle.
Rect unionOf(const ImageNodeRef& a, const ImageNodeRef& b) {
    if (!a) return b ? b->extent() : Rect();
    if (!b) return a->extent();
    return a->extent().unionWith(b->extent());
}

// A kernel that maps each pixel of one input through a colour function.
template <class Function> class ColorKernel final : public KernelNode {
public:
    // The extent stays the input's, so even a function that makes transparent pixels visible does
    // not reach beyond it.
    ColorKernel(ImageNodeRef input, Function function, bool keepsTransparent = true)
        : KernelNode(input->extent(), {input})
        , function_(std::move(function))
        , keepsTransparent_(keepsTransparent) {}

    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        for (int y = 0; y < region.height; ++y) {
            const std::uint8_t* s = in[0].row(y);
            std::uint8_t* d = out.row(y);
            for (int x = 0; x < region.width; ++x) {
                // Skips the function for fully transparent pixels and writes zeros. With
                // keepsTransparent_ off, the function gets the all-zero colour load() returns for
                // them and may give them an alpha.
                if (keepsTransparent_ && s[x * 4 + 3] == 0) {
                    std::memset(d + x * 4, 0, 4);
                    continue;
                }
                store(d + x * 4, function_(load(s + x * 4)));
            }
        }
    }

private:
    Function function_;
    bool keepsTransparent_;
};

// Deduces the function's type, which a caller passing a lambda could not name.
template <class Function>
ImageNodeRef colorKernel(ImageNodeRef input, Function f, bool keepsTransparent = true) {
    return std::make_shared<ColorKernel<Function>>(std::move(input), std::move(f), keepsTransparent);
}

class SourceOverKernel final : public KernelNode {
public:
    SourceOverKernel(ImageNodeRef fg, ImageNodeRef bg)
        : KernelNode(unionOf(fg, bg), {fg, bg}) {}
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        for (int y = 0; y < region.height; ++y) {
            // sourceOverRow() blends into its destination, so the background has to be in the
            // output before the foreground goes over it.
            std::memcpy(out.row(y), in[1].row(y), std::size_t(region.width) * 4);
            sourceOverRow(in[0].row(y), out.row(y), region.width);
        }
    }
};

// Keeps the foreground where the background is transparent: each channel is scaled by 255 minus
// the background's alpha. The result is zero wherever the foreground is, so the foreground's
// extent is enough.
class SourceOutKernel final : public KernelNode {
public:
    SourceOutKernel(ImageNodeRef fg, ImageNodeRef bg)
        : KernelNode(fg->extent(), {fg, bg}) {}
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        for (int y = 0; y < region.height; ++y) {
            const std::uint8_t *s = in[0].row(y), *b = in[1].row(y);
            std::uint8_t* d = out.row(y);
            // (x & ~3) + 3 is the alpha byte of the pixel that byte x belongs to: bytes 4 to 7 all
            // use byte 7. Alpha is scaled like the colours, which keeps the result premultiplied.
            for (int x = 0; x < region.width * 4; ++x)
                d[x] = std::uint8_t(div255(s[x] * (255u - b[(x & ~3) + 3])));
        }
    }
};

class BlendWithMaskKernel final : public KernelNode {
public:
    // The image shows only where the mask also has pixels, while a background shows over its whole
    // extent. The inputs are listed as image, mask, background, unlike the parameters, so that the
    // optional one comes last and compute() can tell by the count whether it is there.
    BlendWithMaskKernel(ImageNodeRef image, ImageNodeRef background, ImageNodeRef mask)
        : KernelNode(image->extent()
                         .intersection(mask->extent())
                         .unionWith(background ? background->extent() : Rect()),
                     background ? std::vector<ImageNodeRef>{image, mask, background}
                                : std::vector<ImageNodeRef>{image, mask}) {}
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        for (int y = 0; y < region.height; ++y) {
            const std::uint8_t *s = in[0].row(y), *m = in[1].row(y);
            const std::uint8_t* b = in.size() > 2 ? in[2].row(y) : nullptr;
            std::uint8_t* d = out.row(y);
            for (int x = 0; x < region.width * 4; ++x) {
                // Only the mask's alpha counts, not its colour. With image 200, background 100 and
                // mask alpha 128, the parts are 100 and 50 and the result is 150.
                std::uint32_t alpha = m[(x & ~3) + 3];
                std::uint32_t v = div255(s[x] * alpha) + (b ? div255(b[x] * (255 - alpha)) : 0);
                d[x] = std::uint8_t(std::min<std::uint32_t>(255, v));
            }
        }
    }
};

class GaussianBlurKernelNode final : public KernelNode {
public:
    GaussianBlurKernelNode(ImageNodeRef input, double sigma)
        : KernelNode(grown(input->extent(), GaussianBlurKernel::radiusForSigma(sigma)), {input})
        , kernel_(GaussianBlurKernel::forSigma(sigma)) {}
    bool isPixelwise() const override { return false; }
    // An output pixel depends on inputs up to one radius away on every side. compute() lays out
    // its input by the same growth, so the two must change together.
    PixelRegion regionOfInput(std::size_t, const PixelRegion& region) const override {
        return region.grownBy(kernel_.radius);
    }
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        // The input is transparent outside its own pixels: often a small silhouette in a wide blur.
        const PixelRegion read = region.grownBy(kernel_.radius);
        const PixelRegion& held = inputs()[0]->pixelRegion();
        // The bounds are relative to the first pixel of the region read. With output starting at
        // column 10 and radius 6, reading starts at column 4, so an input beginning at column 20
        // has firstColumn 16. They are not clamped here: an input that begins before the region
        // read gives a negative first row or column.
        BlurSourceBounds nonZero;
        nonZero.firstRow = held.y - read.y;
        nonZero.endRow = held.maxY() - read.y;
        nonZero.firstColumn = held.x - read.x;
        nonZero.endColumn = held.maxX() - read.x;
        gaussianBlurBoundedBand(kernel_, in[0].origin, in[0].stride, out.origin, out.stride, region.width, 0,
                                region.height, nonZero);
    }

private:
    // An empty extent must stay empty, as growing it would make a visible rectangle out of
    // nothing; a practically infinite one has no edge to move.
    static Rect grown(const Rect& extent, int r) {
        if (isInfinite(extent) || extent.isEmpty()) return extent;
        return extent.insetBy(-r, -r);
    }
    static bool isInfinite(const Rect& e) { return e.width() >= 1e299 || e.height() >= 1e299; }
    GaussianBlurKernel kernel_;
};

// Whole-pixel regions of a grid reduced by `factor` and back: reduced pixel (i, j) stands for the
// pixels (i·factor …, j·factor …).
int reducedFloor(int v, int factor) {
    // Rounds towards minus infinity, where integer division rounds towards zero. For v = -5 and
    // factor 4, (5 + 3) / 4 = 2 gives -2; plain division would give -1 and misplace blocks left of
    // or above the origin.
    return v >= 0 ? v / factor : -((-v + factor - 1) / factor);
}

// Floors the start and rounds the end up, so partly covered blocks count. Columns -3 up to 7 with
// factor 4 become -1 up to 2, a width of 3 that covers the pixels -4 up to 8.
PixelRegion reducedRegionCovering(const PixelRegion& r, int factor) {
    const int x = reducedFloor(r.x, factor), y = reducedFloor(r.y, factor);
    return {x, y, reducedFloor(r.maxX() + factor - 1, factor) - x,
            reducedFloor(r.maxY() + factor - 1, factor) - y};
}

// Its extent and regions are in reduced pixels, while its input is in full-size ones;
// regionOfInput() multiplies by the factor to get from one to the other. Blocks start at multiples
// of the factor counted from the origin, so a block has the same content whichever region asks for
// it.
class BlockAverageKernelNode final : public KernelNode {
public:
    BlockAverageKernelNode(ImageNodeRef input, int factor)
        : KernelNode(reducedRegionCovering(input->pixelRegion(), factor).rect(), {input})
        , factor_(factor) {}
    bool isPixelwise() const override { return false; }
    PixelRegion regionOfInput(std::size_t, const PixelRegion& region) const override {
        return {region.x * factor_, region.y * factor_, region.width * factor_, region.height * factor_};
    }
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        averagePixelBlocks(in[0].origin, in[0].stride, out.origin, out.stride, region.width, region.height,
                           factor_);
    }

private:
    int factor_;
};

class BilinearEnlargeKernelNode final : public KernelNode {
public:
    BilinearEnlargeKernelNode(ImageNodeRef reduced, const Rect& extent, int factor)
        : KernelNode(extent, {reduced})
        , factor_(factor) {}
    bool isPixelwise() const override { return false; }
    // The reduced pixels on either side of the centres of the region's pixels.
    PixelRegion regionOfInput(std::size_t, const PixelRegion& region) const override {
        // The centre of pixel p lies at (2p + 1 - factor) / (2 · factor) in reduced pixels, and
        // its floor is the neighbour on the left. With factor 4, pixel 0 gives -3/8, so -1, and
        // pixel 2 gives 1/8, so 0.
        const auto first = [&](int p) { return reducedFloor(2 * p + 1 - factor_, 2 * factor_); };
        const int x = first(region.x), y = first(region.y);
        // The + 2 takes in the last pixel's right neighbour and makes the end exclusive. Pixels 0
        // to 3 with factor 4 need the reduced pixels -1, 0 and 1, a width of 3.
        return {x, y, first(region.maxX() - 1) + 2 - x, first(region.maxY() - 1) + 2 - y};
    }
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        // Repeats the region asked for as input, which tells the enlarger the reduced coordinates
        // of the span's first pixel.
        const PixelRegion from = regionOfInput(0, region);
        enlargePixelsBilinearly({in[0].origin, in[0].stride, from.x, from.y, from.width, from.height},
                                out.origin, out.stride, region.x, region.y, region.width, region.height,
                                factor_);
    }

private:
    int factor_;
};

class TransitionKernel final : public KernelNode {
public:
    // Only the picture the time shows is an input, so the other one is never computed.
    TransitionKernel(ImageNodeRef shown, const Rect& sourceExtent, double time, const CIColor& through)
        : KernelNode(extentFor(sourceExtent), {std::move(shown)})
        , time_(float(time))
        , through_(through.clamped()) {}
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        // Premultiplied mixing: the colour is opaque, so mixing premultiplied values is exact.
        const float to = time_ < 0.5f ? time_ * 2 : (time_ - 0.5f) * 2;
        // Each half of the time runs its own mix from 0 to 1. Time 0.25 is halfway from the source
        // to the colour, 0.75 halfway from the colour to the destination, and exactly 0.5 falls in
        // the second half with a mix of 0, the plain colour.
        const bool first = time_ < 0.5f;
        const float colour[4] = {float(through_.blue) * 255, float(through_.green) * 255,
                                 float(through_.red) * 255, 255};
        // Every channel maps each of its 256 levels alike: one table per channel, worked out with
        // the very arithmetic a pixel would get, in place of a rounding per channel per pixel.
        std::uint8_t mixed[4][256];
        // Alpha is mixed towards 255 as well, so transparent pixels take on the colour too. At
        // time 0.25, level 100 against a colour channel of 255 gives 177.5, stored as 178.
        for (int c = 0; c < 4; ++c)
            for (int level = 0; level < 256; ++level) {
                const float image = float(level);
                const float v =
                    first ? image + (colour[c] - image) * to : colour[c] + (image - colour[c]) * to;
                mixed[c][level] = std::uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f)));
            }
        for (int y = 0; y < region.height; ++y) {
            const std::uint8_t* s = in[0].row(y);
            std::uint8_t* d = out.row(y);
            for (int x = 0; x < region.width; ++x) {
                d[x * 4] = mixed[0][s[x * 4]];
                d[x * 4 + 1] = mixed[1][s[x * 4 + 1]];
                d[x * 4 + 2] = mixed[2][s[x * 4 + 2]];
                d[x * 4 + 3] = mixed[3][s[x * 4 + 3]];
            }
        }
    }

private:
    // Moves a finite extent to the origin and keeps its size; an empty or practically infinite one
    // has no such placement.
    static Rect extentFor(const Rect& source) {
        if (source.isEmpty()) return Rect();
        if (source.width() >= 1e299 || source.height() >= 1e299) return source;
        return Rect(0, 0, source.width(), source.height());
    }
    float time_;
    CIColor through_;
};

} // namespace

void sourceOverRow(const std::uint8_t* src, std::uint8_t* dst, int n) {
    int done = 0;
#if defined(__x86_64__)
    if (processorHasAvx2()) {
        // Whole-line stores: a store split over two cache lines costs about twice as much.
        int lead = int((32 - reinterpret_cast<std::uintptr_t>(dst) % 32) % 32);
        // If the distance is not a whole number of pixels, no pixel of the row starts on a
        // boundary, so nothing is done singly. The minimum keeps a short row from being overrun.
        lead = lead % 4 == 0 ? std::min(n, lead / 4) : 0;
        sourceOverScalar(src, dst, 0, lead);
        done = lead + sourceOverAvx2(src + lead * 4, dst + lead * 4, n - lead);
    }
#endif
    // Finishes what the vector loop left, or does the whole row where that loop did not run.
    sourceOverScalar(src, dst, done, n);
}

void sourceOverSpan(ConstPixelSpan src, PixelSpan dst) {
    const int width = std::min(src.width, dst.width), height = std::min(src.height, dst.height);
    // Rows in rising memory order where both views allow it: descending rows defeat the
    // prefetcher, and the over is bound by memory.
    const bool downwards = src.stride < 0 && dst.stride < 0;
    // Source and destination always use the same y, so the direction changes only the order of the
    // rows, not which ones are paired.
    for (int i = 0; i < height; ++i) {
        const int y = downwards ? height - 1 - i : i;
        sourceOverRow(src.row(y), dst.row(y), width);
    }
}

ImageNodeRef makeSourceOverNode(ImageNodeRef foreground, ImageNodeRef background) {
    return std::make_shared<SourceOverKernel>(std::move(foreground), std::move(background));
}

ImageNodeRef makeSourceOutNode(ImageNodeRef foreground, ImageNodeRef background) {
    return std::make_shared<SourceOutKernel>(std::move(foreground), std::move(background));
}

ImageNodeRef makeBlendWithMaskNode(ImageNodeRef image, ImageNodeRef background, ImageNodeRef mask) {
    return std::make_shared<BlendWithMaskKernel>(std::move(image), std::move(background), std::move(mask));
}

ImageNodeRef makeColorMatrixNode(ImageNodeRef input, const ColorMatrix& m) {
    // A bias on alpha makes transparent pixels visible; otherwise they stay transparent.
    bool keepsTransparent = !(m.bias[3] > 0);
    return colorKernel(
        std::move(input),
        [m](Rgba c) {
            // Every output is computed from the untouched input colour, so the rows do not feed
            // one another. Results out of range are left for store() to clamp.
            float v[4] = {c.r, c.g, c.b, c.a};
            float o[4];
            for (int i = 0; i < 4; ++i)
                o[i] = m.rows[i][0] * v[0] + m.rows[i][1] * v[1] + m.rows[i][2] * v[2] + m.rows[i][3] * v[3] +
                       m.bias[i];
            return Rgba{o[0], o[1], o[2], o[3]};
        },
        keepsTransparent);
}

ImageNodeRef makeMonochromeNode(ImageNodeRef input, const CIColor& color, double intensity) {
    CIColor k = color.clamped();
    float t = float(intensity);
    // Moves each channel from its own value towards luminance times the tint. Intensity 0 leaves
    // the colour alone and 1 replaces it: pure red with a white tint becomes grey 0.2125, and at
    // 0.5 its red becomes about 0.606. Alpha is kept.
    return colorKernel(std::move(input), [k, t](Rgba c) {
        float l = luminance(c);
        return Rgba{c.r + (l * float(k.red) - c.r) * t, c.g + (l * float(k.green) - c.g) * t,
                    c.b + (l * float(k.blue) - c.b) * t, c.a};
    });
}

ImageNodeRef makeFalseColorNode(ImageNodeRef input, const CIColor& color0, const CIColor& color1) {
    CIColor a = color0.clamped(), b = color1.clamped();
    // Luminance 0 gives color0 and 1 gives color1. The mixed alpha is multiplied by the pixel's
    // own, and fully transparent pixels stay transparent instead of taking color0.
    return colorKernel(std::move(input), [a, b](Rgba c) {
        float l = clampToUnit(luminance(c));
        auto mix = [l](double x, double y) { return float(x + (y - x) * l); };
        return Rgba{mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue),
                    mix(a.alpha, b.alpha) * c.a};
    });
}

// Brightness, contrast and saturation together are one affine map of the straight colour, whose
// channel weights sum to one; applied to premultiplied pixels it needs no division: out = M·p + c·a.
class ColorControlsKernel final : public KernelNode {
public:
    ColorControlsKernel(ImageNodeRef input, float saturation, float brightness, float contrast)
        : KernelNode(input->extent(), {input}) {
        const float weights[3] = {0.0721f, 0.7154f, 0.2125f}; // blue, green, red as stored
        const float s = saturation, k = contrast;
        // Mixes the identity with a matrix that writes luminance to every channel, then scales by
        // contrast. Saturation 1 leaves only the diagonal; saturation 0 makes the three rows
        // alike, hence grey. Rows and columns are in stored order, blue first.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m_[i][j] = (i == j ? s * k : 0.0f) + (1 - s) * k * weights[j];
        // Contrast pivots on mid grey: with contrast 2 and brightness 0 the bias is -0.5, so 0.5
        // stays 0.5 and 0.75 becomes 1. Brightness is added before contrast, so contrast scales it
        // too.
        bias_ = (brightness - 0.5f) * k + 0.5f;
    }

    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        for (int y = 0; y < region.height; ++y) {
            const std::uint8_t* p = in[0].row(y);
            std::uint8_t* d = out.row(y);
            int x = 0;
#if defined(__x86_64__)
            if (processorHasAvx2()) {
                // Moves both pointers past the pixels done, because the loop below steps them
                // alongside x instead of indexing from the row's start.
                x = colorControlsAvx2(m_, bias_, p, d, region.width);
                p += x * 4;
                d += x * 4;
            }
#endif
            for (; x < region.width; ++x, p += 4, d += 4) {
                const float a = p[3];
                const float b = p[0], g = p[1], r = p[2];
                for (int c = 0; c < 3; ++c) {
                    // The bias is scaled by alpha because the channels already are. Limiting the
                    // result to alpha, not 255, keeps the pixel premultiplied and leaves
                    // transparent pixels at zero.
                    const float v = m_[c][0] * b + m_[c][1] * g + m_[c][2] * r + bias_ * a;
                    // NaN fails both tests and gives 0.
                    d[c] = std::uint8_t(v > 0 ? (v < a ? v + 0.5f : a) : 0);
                }
                d[3] = p[3];
            }
        }
    }

private:
    float m_[3][3];
    float bias_;
};

ImageNodeRef makeColorControlsNode(ImageNodeRef input, double saturation, double brightness,
                                   double contrast) {
    return std::make_shared<ColorControlsKernel>(std::move(input), float(saturation), float(brightness),
                                                 float(contrast));
}

ImageNodeRef makeGaussianBlurNode(ImageNodeRef input, double sigma) {
    return std::make_shared<GaussianBlurKernelNode>(std::move(input), sigma);
}

ImageNodeRef makeApproximateGaussianBlurNode(ImageNodeRef input, double sigma) {
    const ReducedGaussianBlur plan = ReducedGaussianBlur::forSigma(sigma);
    const Rect& extent = input->extent();
    // A factor of 1 means there is nothing to reduce, and an empty or practically infinite extent
    // is left to the exact blur, which handles both.
    if (plan.factor == 1 || extent.isEmpty() || extent.width() >= 1e299 || extent.height() >= 1e299)
        return makeGaussianBlurNode(std::move(input), sigma);
    // The radius comes from the full-size sigma, not plan.sigma, so the final extent equals that
    // of the exact blur. The chain averages blocks, blurs the small picture with plan.sigma, then
    // enlarges it.
    const int r = GaussianBlurKernel::radiusForSigma(sigma);
    auto reduced = std::make_shared<BlockAverageKernelNode>(std::move(input), plan.factor);
    return std::make_shared<BilinearEnlargeKernelNode>(makeGaussianBlurNode(std::move(reduced), plan.sigma),
                                                       extent.insetBy(-r, -r), plan.factor);
}

ImageNodeRef makeChromaKeyNode(ImageNodeRef input, const CIColor& key, double threshold, double smoothing) {
    CIColor k = key.clamped();
    float t = float(threshold), s = float(smoothing);
    return colorKernel(std::move(input), [k, t, s](Rgba c) {
        float dr = c.r - float(k.red), dg = c.g - float(k.green), db = c.b - float(k.blue);
        // Dividing by √3, the distance between black and white, brings the distance from the key
        // into 0…1.
        float d = std::sqrt(dr * dr + dg * dg + db * db) / std::sqrt(3.0f);
        float f;
        // Without smoothing the edge is hard, and the division below by zero is avoided. Otherwise
        // alpha rises along a smooth curve from the threshold to threshold + smoothing: with 0.4
        // and 0.2, a distance of 0.45 gives u = 0.25 and a factor of about 0.156.
        if (s <= 0) {
            f = d < t ? 0.0f : 1.0f;
        } else {
            float u = clampToUnit((d - t) / s);
            f = u * u * (3 - 2 * u);
        }
        return Rgba{c.r, c.g, c.b, c.a * f};
    });
}

ImageNodeRef makeTransitionNode(ImageNodeRef source, ImageNodeRef destination, double time,
                                const CIColor& through) {
    // Copied before source may be moved from; the source's size sets the extent even when the
    // destination is the picture shown.
    const Rect sourceExtent = source->extent();
    // Compares as float, just as the kernel does with its stored time. A double just under 0.5
    // that rounds to 0.5f would otherwise pick the source here but the destination's half of the
    // mix there.
    ImageNodeRef shown = float(time) < 0.5f ? std::move(source) : std::move(destination);
    return std::make_shared<TransitionKernel>(std::move(shown), sourceExtent, time, through);
}

} // namespace vtl::detail
