#pragma once
// Pixel helpers shared by the transition kernels: mixing and lighting of premultiplied pixels, and
// the whole-pixel shifts and moved regions of a tile. Internal to the imaging layer.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/PixelSpan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vtl::detail {

// a · (256 − w) + b · w, rounded, for w in 0…256.
inline void mixPixel(const std::uint8_t* a, const std::uint8_t* b, int w, std::uint8_t* out) {
#if defined(__SSE2__)
    std::int32_t pa, pb;
    std::memcpy(&pa, a, 4);
    std::memcpy(&pb, b, 4);
    const __m128i zero = _mm_setzero_si128();
    __m128i va = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(pa), zero),
                                 _mm_set1_epi16(std::int16_t(256 - w)));
    __m128i vb =
        _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(pb), zero), _mm_set1_epi16(std::int16_t(w)));
    __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(va, vb), _mm_set1_epi16(128)), 8);
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
    std::memcpy(out, &packed, 4);
#else
    for (int c = 0; c < 4; ++c)
        out[c] = std::uint8_t((a[c] * (256 - w) + b[c] * w + 128) >> 8);
#endif
}

// The premultiplied pixel `top` over `p`.
inline void overPixel(std::uint8_t* p, const std::uint8_t* top) {
    if (top[3] == 255) {
        std::memcpy(p, top, 4);
        return;
    }
    if (top[3] == 0) return;
    const std::uint32_t keep = 255u - top[3];
    for (int c = 0; c < 4; ++c) {
        std::uint32_t x = p[c] * keep + 128;
        p[c] = std::uint8_t(top[c] + ((x + (x >> 8)) >> 8));
    }
}

// Lights a premultiplied pixel with premultiplied light as a screen: each colour channel moves
// toward the pixel's alpha by the light's share; alpha is kept.
inline void screenPixel(std::uint8_t* p, const std::uint8_t* light) {
#if defined(__SSE2__)
    std::int32_t pp, pl;
    std::memcpy(&pp, p, 4);
    std::memcpy(&pl, light, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(pp), zero);
    // The light's own alpha lane meets alpha − alpha = 0, so alpha is kept.
    const __m128i room = _mm_subs_epu16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), v);
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(room, _mm_unpacklo_epi8(_mm_cvtsi32_si128(pl), zero)),
                              _mm_set1_epi16(128));
    x = _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    const __m128i sum = _mm_add_epi16(v, x);
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
    std::memcpy(p, &packed, 4);
#else
    for (int c = 0; c < 3; ++c) {
        std::uint32_t x = std::uint32_t(p[3] > p[c] ? p[3] - p[c] : 0) * light[c] + 128;
        p[c] = std::uint8_t(p[c] + ((x + (x >> 8)) >> 8));
    }
#endif
}

// The whole-pixel shift of a distance along a unit direction, as points move by it.
struct PixelShift {
    int dx = 0, dy = 0;
};
PixelShift pixelShift(double distance, double ux, double uy);

// The bounding pixel region of a region moved by each of two offsets (image units), grown by a
// margin for bilinear taps.
PixelRegion regionMovedBy(const PixelRegion& region, double dx0, double dy0, double dx1, double dy1,
                          int margin);

} // namespace vtl::detail
