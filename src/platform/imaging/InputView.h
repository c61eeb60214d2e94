#pragma once
// A transition kernel's view of one input that may not cover the tile, read row by row or by
// bilinear sampling at absolute positions, so a tile computes the same pixels whatever grid it
// belongs to. A plain value over the evaluator's pixels; internal to the imaging layer.

#include "platform/imaging/PixelRun.h"
#include "platform/imaging/PixelSpan.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vtl::detail {

// An input's pixels over `region` of image space (possibly empty); transparent everywhere else.
struct InputView {
    ConstPixelSpan span;
    PixelRegion region;

    // `width` pixels of image row y from x0: a pointer into the view when it covers them, otherwise
    // `scratch` (width × 4 bytes) holding the covered part and transparent pixels elsewhere.
    const std::uint8_t* row(int y, int x0, int width, std::uint8_t* scratch) const;
    // A position in 1/65536 pixel steps, measured from pixel centres (x − 0.5); points too far out
    // to read anything become `farAway`.
    static constexpr std::int64_t farAway = std::int64_t(1) << 62;
    static std::int64_t fixedPosition(double v) {
        // Truncating a positive number floors it; the offset keeps every reachable position positive.
        constexpr double offset = double(std::int64_t(1) << 50);
        return std::fabs(v - 0.5) < double(1 << 30)
                   ? std::int64_t((v - 0.5) * 65536 + offset) - (std::int64_t(1) << 50)
                   : farAway;
    }
    // Bilinear sample at an image-space point (pixel centres at +0.5), transparent beyond the
    // view. The weights (7 bits) come from the absolute position, so a point gives the same pixel
    // whichever view it is read from.
    void sample(double x, double y, std::uint8_t* out) const {
        sampleFixed(fixedPosition(x), fixedPosition(y), out);
    }
    void sampleFixed(std::int64_t fx, std::int64_t fy, std::uint8_t* out) const {
        const std::int64_t ix = (fx >> 16) - region.x, iy = (fy >> 16) - region.y;
        if (ix >= 0 && iy >= 0 && ix < region.width - 1 && iy < region.height - 1) {
            blend(span.row(int(iy)) + ix * 4, span.row(int(iy) + 1) + ix * 4, int(fx >> 9) & 127,
                  int(fy >> 9) & 127, out);
            return;
        }
        if (ix < -1 || iy < -1 || ix >= region.width || iy >= region.height) {
            std::memset(out, 0, 4);
            return;
        }
        sampleNearEdge(fx, fy, out);
    }

    // Two views read at one position (source and target in a ring, say): the work is shared when
    // they cover the same region.
    static void samplePair(const InputView& a, const InputView& b, std::int64_t fx, std::int64_t fy,
                           std::uint8_t* outA, std::uint8_t* outB) {
        if (a.region == b.region) {
            const std::int64_t ix = (fx >> 16) - a.region.x, iy = (fy >> 16) - a.region.y;
            if (ix >= 0 && iy >= 0 && ix < a.region.width - 1 && iy < a.region.height - 1) {
                const int wx = int(fx >> 9) & 127, wy = int(fy >> 9) & 127;
                blend(a.span.row(int(iy)) + ix * 4, a.span.row(int(iy) + 1) + ix * 4, wx, wy, outA);
                blend(b.span.row(int(iy)) + ix * 4, b.span.row(int(iy) + 1) + ix * 4, wx, wy, outB);
                return;
            }
        }
        a.sampleFixed(fx, fy, outA);
        b.sampleFixed(fx, fy, outB);
    }

    // The pixels x of [begin, end) whose positions (startX + stepX · x, startY + stepY · x) take
    // sampleFixed's quick case, or with `anyTap` that read any pixel of the view at all, as one
    // run (positions along a row move evenly, so they form one).
    PixelRun runReading(int begin, int end, std::int64_t startX, std::int64_t stepX, std::int64_t startY,
                        std::int64_t stepY, bool anyTap) const;
    // sampleFixed for a position runReading has vouched for.
    void sampleInterior(std::int64_t fx, std::int64_t fy, std::uint8_t* out) const {
        const std::int64_t ix = (fx >> 16) - region.x, iy = (fy >> 16) - region.y;
        blend(span.row(int(iy)) + ix * 4, span.row(int(iy) + 1) + ix * 4, int(fx >> 9) & 127,
              int(fy >> 9) & 127, out);
    }

private:
    void sampleNearEdge(std::int64_t fx, std::int64_t fy, std::uint8_t* out) const;
    // Two pixels of a lower row and the two above them, weighted wx (right) and wy (up) out of 128:
    // rows first, then between them.
    static void blend(const std::uint8_t* lower, const std::uint8_t* upper, int wx, int wy,
                      std::uint8_t* out) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i across = _mm_set_epi16(std::int16_t(wx), std::int16_t(wx), std::int16_t(wx),
                                             std::int16_t(wx), std::int16_t(128 - wx), std::int16_t(128 - wx),
                                             std::int16_t(128 - wx), std::int16_t(128 - wx));
        __m128i l = _mm_mullo_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower)), zero), across);
        __m128i u = _mm_mullo_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper)), zero), across);
        l = _mm_add_epi16(l, _mm_srli_si128(l, 8));
        u = _mm_add_epi16(u, _mm_srli_si128(u, 8));
        __m128i sum = _mm_madd_epi16(_mm_unpacklo_epi16(l, u), _mm_set1_epi32((wy << 16) | (128 - wy)));
        sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8192)), 14);
        sum = _mm_packs_epi32(sum, sum);
        const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
        std::memcpy(out, &packed, 4);
#else
        blendScalar(lower, lower + 4, upper, upper + 4, wx, wy, out);
#endif
    }

public:
    // The same arithmetic on four separate taps.
    static void blendScalar(const std::uint8_t* p00, const std::uint8_t* p10, const std::uint8_t* p01,
                            const std::uint8_t* p11, int wx, int wy, std::uint8_t* out) {
        for (int c = 0; c < 4; ++c) {
            int lower = p00[c] * (128 - wx) + p10[c] * wx, upper = p01[c] * (128 - wx) + p11[c] * wx;
            out[c] = std::uint8_t((lower * (128 - wy) + upper * wy + 8192) >> 14);
        }
    }
};

} // namespace vtl::detail
