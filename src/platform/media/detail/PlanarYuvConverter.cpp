/*
 * Turns interleaved B, G, R, A rows into Y, Cb and Cr planes with integer arithmetic, two rows at
 * a time because each chroma sample covers a 2 × 2 block. For each row pair the widest available
 * path runs first and reports how many pixel pairs it did; the next narrower one carries on from
 * there, and scalar code finishes the rest and an odd last column. All paths use the same
 * coefficients, offsets and shifts, so where one hands over to the next does not show in the
 * samples. There is no shared state: a call writes only to the target rows it covers.
 */
#include "platform/media/detail/PlanarYuvConverter.h"

#include "platform/foundation/ProcessorFeatures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vtl::detail {

namespace {

// BT.709 video range in 1/32768 (the products stay within the 16-bit multipliers of the vector
// path): Y = 16 + 219/255 (Kr R + Kg G + Kb B), Cb and Cr = 128 + 224/255 times the scaled colour
// differences.
constexpr int yuvShift = 15;
// Kg is what the other two leave of 1, so the three weights add up to 1 and grey keeps its level.
constexpr double yuvKr = 0.2126, yuvKb = 0.0722, yuvKg = 1 - yuvKr - yuvKb;
// The conversion to int cuts towards zero, so the half added carries the value's sign. For uR,
// -3297.89 becomes -3298.39 and is cut to -3298.
constexpr int yuvFixed(double value) {
    return int(value * (1 << yuvShift) + (value < 0 ? -0.5 : 0.5));
}
// These come to 5983, 20127 and 2032, each within a signed 16-bit factor. White gives 255 × 28142
// + 540672 = 7716882, and shifted right by 15 that is 235; black leaves the offset alone and gives
// 16.
constexpr int yR = yuvFixed(219.0 / 255 * yuvKr), yG = yuvFixed(219.0 / 255 * yuvKg),
              yB = yuvFixed(219.0 / 255 * yuvKb);
constexpr double cbScale = 224.0 / 255 / (2 * (1 - yuvKb)), crScale = 224.0 / 255 / (2 * (1 - yuvKr));
// These come to -3298, -11094 and 14392, which add up to 0, so any grey gives a Cb of exactly 128.
constexpr int uR = yuvFixed(-cbScale * yuvKr), uG = yuvFixed(-cbScale * yuvKg),
              uB = yuvFixed(224.0 / 255 / 2);
constexpr int vR = yuvFixed(224.0 / 255 / 2), vG = yuvFixed(-crScale * yuvKg),
              vB = yuvFixed(-crScale * yuvKb);
// 16 is the level of black; the half unit added makes the shift round to nearest instead of down.
constexpr int yOffset = (16 << yuvShift) + (1 << (yuvShift - 1));
// Chroma takes the sum of four pixels: two more bits to shift out.
constexpr int chromaShift = yuvShift + 2;
constexpr int cOffset = (128 << chromaShift) + (1 << (chromaShift - 1));

// p[0] is blue and p[2] red. The weights are positive and the result stays within 16 to 235, so
// the narrowing to a byte loses nothing.
inline std::uint8_t lumaOf(const std::uint8_t* p) {
    return std::uint8_t((yB * p[0] + yG * p[1] + yR * p[2] + yOffset) >> yuvShift);
}
// The arguments are sums over four pixels, at most 4 × 255 = 1020 each. Pure blue gives 14392 ×
// 1020 + 16842752, shifted right by 17: 240. Pure yellow gives 16, so the sum is never negative
// when it is shifted.
inline std::uint8_t cbOf(int sumB, int sumG, int sumR) {
    return std::uint8_t((uB * sumB + uG * sumG + uR * sumR + cOffset) >> chromaShift);
}
inline std::uint8_t crOf(int sumB, int sumG, int sumR) {
    return std::uint8_t((vB * sumB + vG * sumG + vR * sumR + cOffset) >> chromaShift);
}

// Pixel pairs [first, pairs) of a pair of rows, one at a time.
void convertPairsScalar(const std::uint8_t* top, const std::uint8_t* bottom, int first, int pairs,
                        std::uint8_t* yTop, std::uint8_t* yBottom, std::uint8_t* cb, std::uint8_t* cr) {
    // A pair is two pixels of 4 bytes, so pair i starts at byte 8 × i, fills luma samples 2i and
    // 2i + 1 in both rows and one sample in each chroma plane.
    for (int i = first; i < pairs; ++i) {
        const std::uint8_t* a = top + 8 * i;
        const std::uint8_t* b = bottom + 8 * i;
        yTop[2 * i] = lumaOf(a);
        yTop[2 * i + 1] = lumaOf(a + 4);
        yBottom[2 * i] = lumaOf(b);
        yBottom[2 * i + 1] = lumaOf(b + 4);
        const int sumB = a[0] + a[4] + b[0] + b[4];
        const int sumG = a[1] + a[5] + b[1] + b[5];
        const int sumR = a[2] + a[6] + b[2] + b[6];
        cb[i] = cbOf(sumB, sumG, sumR);
        cr[i] = crOf(sumB, sumG, sumR);
    }
}

#if defined(__SSE2__)
// Two 16-bit coefficients per 32-bit lane, as _mm_madd_epi16 pairs them.
inline __m128i coefficientPair(int low, int high) {
    // Both halves go through uint16_t first: a negative low coefficient would otherwise spread its
    // sign bits over the high one.
    return _mm_set1_epi32(int((std::uint32_t(std::uint16_t(high)) << 16) | std::uint16_t(low)));
}

struct PixelChannels {
    __m128i b, g, r; // eight 16-bit values each
};

// Reads exactly 32 bytes, with no alignment needed. In a little-endian 32-bit pixel blue is the
// lowest byte, so shifts of 0, 8 and 16 bring each channel down. The values are at most 255, so
// the signed saturation in the packing never changes them.
inline PixelChannels channelsOf(const std::uint8_t* pixels) {
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16));
    return {_mm_packs_epi32(_mm_and_si128(lo, mask), _mm_and_si128(hi, mask)),
            _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 8), mask),
                            _mm_and_si128(_mm_srli_epi32(hi, 8), mask)),
            _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 16), mask),
                            _mm_and_si128(_mm_srli_epi32(hi, 16), mask))};
}

inline void storeLuma(const PixelChannels& c, std::uint8_t* out) {
    const __m128i bg = coefficientPair(yB, yG);
    const __m128i r0 = coefficientPair(yR, 0);
    const __m128i offset = _mm_set1_epi32(yOffset);
    const __m128i zero = _mm_setzero_si128();
    // Interleaving blue with green lets one multiply-add give yB × b + yG × g per pixel in 32
    // bits; red is paired with zero so that its product can be added in the same form.
    __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c.b, c.g), bg),
                               _mm_madd_epi16(_mm_unpacklo_epi16(c.r, zero), r0));
    __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(c.b, c.g), bg),
                               _mm_madd_epi16(_mm_unpackhi_epi16(c.r, zero), r0));
    lo = _mm_srai_epi32(_mm_add_epi32(lo, offset), yuvShift);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, offset), yuvShift);
    const __m128i words = _mm_packs_epi32(lo, hi);
    // Writes 8 bytes and no more, so a row needs no padding behind it.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

inline void storeChroma(__m128i sumB, __m128i sumG, __m128i sumR, int coefB, int coefG, int coefR,
                        std::uint8_t* out) {
    // Each 32-bit lane holds one block's sum (at most 1020): B and G share a lane for the multiply.
    const __m128i bg = _mm_or_si128(sumB, _mm_slli_epi32(sumG, 16));
    // sumR's upper 16 bits are zero, so it already has the form of a pair whose second coefficient
    // is 0.
    __m128i value = _mm_add_epi32(_mm_madd_epi16(bg, coefficientPair(coefB, coefG)),
                                  _mm_madd_epi16(sumR, coefficientPair(coefR, 0)));
    value = _mm_srai_epi32(_mm_add_epi32(value, _mm_set1_epi32(cOffset)), chromaShift);
    const __m128i words = _mm_packs_epi32(value, value);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    // Copied bytewise because `out` advances by 4 and need not be aligned for an int.
    std::memcpy(out, &bytes, 4);
}

// Eight pixels of both rows at a time, from pair `first` on; answers the pairs done.
int convertPairsVector(const std::uint8_t* top, const std::uint8_t* bottom, int first, int pairs,
                       std::uint8_t* yTop, std::uint8_t* yBottom, std::uint8_t* cb, std::uint8_t* cr) {
    const __m128i ones = _mm_set1_epi16(1);
    int i = first;
    // Four pairs are the 32 bytes one load of channels takes, so the loop stops before a read
    // could pass the row's end.
    for (; i + 4 <= pairs; i += 4) {
        const PixelChannels a = channelsOf(top + 8 * i);
        const PixelChannels b = channelsOf(bottom + 8 * i);
        storeLuma(a, yTop + 2 * i);
        storeLuma(b, yBottom + 2 * i);
        // Adding the rows gives at most 510 per 16-bit value. Multiplying by one and adding
        // neighbours then joins the two columns, which leaves one 2 × 2 sum per 32-bit lane.
        const __m128i sumB = _mm_madd_epi16(_mm_add_epi16(a.b, b.b), ones);
        const __m128i sumG = _mm_madd_epi16(_mm_add_epi16(a.g, b.g), ones);
        const __m128i sumR = _mm_madd_epi16(_mm_add_epi16(a.r, b.r), ones);
        storeChroma(sumB, sumG, sumR, uB, uG, uR, cb + i);
        storeChroma(sumB, sumG, sumR, vB, vG, vR, cr + i);
    }
    return i;
}
#endif

#if defined(__x86_64__)
// The same sums as the 128-bit path over sixteen pixels of both rows at a time, so every sample
// comes out the same. Each 256-bit operation works on two 128-bit halves, which puts the 16-bit
// channels in the order 0-3, 8-11, 4-7, 12-15; the results are put back in order before storing.
struct WidePixelChannels {
    __m256i b, g, r; // sixteen 16-bit values each
};

// The target attribute lets this function use AVX2 while the rest of the file is built for the
// baseline processor. It may therefore run only after the processor check in convertRowPair, as
// may the other functions marked this way.
__attribute__((target("avx2"))) inline WidePixelChannels wideChannelsOf(const std::uint8_t* pixels) {
    const __m256i mask = _mm256_set1_epi32(0xFF);
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 32));
    return {_mm256_packs_epi32(_mm256_and_si256(lo, mask), _mm256_and_si256(hi, mask)),
            _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(lo, 8), mask),
                               _mm256_and_si256(_mm256_srli_epi32(hi, 8), mask)),
            _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(lo, 16), mask),
                               _mm256_and_si256(_mm256_srli_epi32(hi, 16), mask))};
}

__attribute__((target("avx2"))) inline __m256i wideCoefficientPair(int low, int high) {
    return _mm256_set1_epi32(int((std::uint32_t(std::uint16_t(high)) << 16) | std::uint16_t(low)));
}

__attribute__((target("avx2"))) inline void storeWideLuma(const WidePixelChannels& c, std::uint8_t* out) {
    const __m256i bg = wideCoefficientPair(yB, yG);
    const __m256i r0 = wideCoefficientPair(yR, 0);
    const __m256i offset = _mm256_set1_epi32(yOffset);
    const __m256i zero = _mm256_setzero_si256();
    // The low halves of each 128-bit half hold pixels 0-3 and 4-7, the high ones 8-11 and 12-15.
    __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(c.b, c.g), bg),
                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(c.r, zero), r0));
    __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(c.b, c.g), bg),
                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(c.r, zero), r0));
    lo = _mm256_srai_epi32(_mm256_add_epi32(lo, offset), yuvShift);
    hi = _mm256_srai_epi32(_mm256_add_epi32(hi, offset), yuvShift);
    const __m256i words = _mm256_packs_epi32(lo, hi);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    // Four-pixel groups sit at 32-bit places 0 (0-3), 4 (4-7), 1 (8-11) and 5 (12-15).
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

__attribute__((target("avx2"))) inline void storeWideChroma(__m256i sumB, __m256i sumG, __m256i sumR,
                                                            int coefB, int coefG, int coefR,
                                                            std::uint8_t* out) {
    const __m256i bg = _mm256_or_si256(sumB, _mm256_slli_epi32(sumG, 16));
    __m256i value = _mm256_add_epi32(_mm256_madd_epi16(bg, wideCoefficientPair(coefB, coefG)),
                                     _mm256_madd_epi16(sumR, wideCoefficientPair(coefR, 0)));
    value = _mm256_srai_epi32(_mm256_add_epi32(value, _mm256_set1_epi32(cOffset)), chromaShift);
    // Blocks come as 0, 1, 4, 5, 2, 3, 6, 7.
    value = _mm256_permutevar8x32_epi32(value, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    // Packing works within each half, so blocks 0-3 end up at 32-bit place 0 and blocks 4-7 at
    // place 4; the last permutation brings them side by side for the 8-byte store.
    const __m256i words = _mm256_packs_epi32(value, value);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

// Sixteen pixels of both rows at a time; answers the pairs done.
__attribute__((target("avx2"))) int convertPairsAvx2(const std::uint8_t* top, const std::uint8_t* bottom,
                                                     int pairs, std::uint8_t* yTop, std::uint8_t* yBottom,
                                                     std::uint8_t* cb, std::uint8_t* cr) {
    const __m256i ones = _mm256_set1_epi16(1);
    int i = 0;
    // Eight pairs are 64 bytes per row. Up to seven may be left over, which the 128-bit path takes
    // on from the returned index.
    for (; i + 8 <= pairs; i += 8) {
        const WidePixelChannels a = wideChannelsOf(top + 8 * i);
        const WidePixelChannels b = wideChannelsOf(bottom + 8 * i);
        storeWideLuma(a, yTop + 2 * i);
        storeWideLuma(b, yBottom + 2 * i);
        const __m256i sumB = _mm256_madd_epi16(_mm256_add_epi16(a.b, b.b), ones);
        const __m256i sumG = _mm256_madd_epi16(_mm256_add_epi16(a.g, b.g), ones);
        const __m256i sumR = _mm256_madd_epi16(_mm256_add_epi16(a.r, b.r), ones);
        storeWideChroma(sumB, sumG, sumR, uB, uG, uR, cb + i);
        storeWideChroma(sumB, sumG, sumR, vB, vG, vR, cr + i);
    }
    return i;
}

#endif

// One pair of rows (the last row of an odd height stands in for its missing partner).
void convertRowPair(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* yTop,
                    std::uint8_t* yBottom, std::uint8_t* cb, std::uint8_t* cr) {
    const int pairs = width / 2;
    int done = 0;
#if defined(__x86_64__)
    // With a width of 46 there are 23 pairs: this path does 0-15, the 128-bit one 16-19 and the
    // scalar loop 20-22. Without AVX2 `done` stays 0 and the next path starts at the beginning.
    if (processorHasAvx2()) done = convertPairsAvx2(top, bottom, pairs, yTop, yBottom, cb, cr);
#endif
#if defined(__SSE2__)
    done = convertPairsVector(top, bottom, done, pairs, yTop, yBottom, cb, cr);
#endif
    convertPairsScalar(top, bottom, done, pairs, yTop, yBottom, cb, cr);
    if (width % 2) {
        const std::uint8_t* a = top + 8 * pairs;
        const std::uint8_t* b = bottom + 8 * pairs;
        yTop[2 * pairs] = lumaOf(a);
        yBottom[2 * pairs] = lumaOf(b);
        // Only two pixels exist here, so each counts twice to make up the sum of four that cbOf
        // and crOf divide by. A width of 5 puts this column at luma index 4 and chroma index 2, so
        // the chroma planes need (width + 1) / 2 samples per row.
        const int sumB = 2 * (a[0] + b[0]), sumG = 2 * (a[1] + b[1]), sumR = 2 * (a[2] + b[2]);
        cb[pairs] = cbOf(sumB, sumG, sumR);
        cr[pairs] = crOf(sumB, sumG, sumR);
    }
}

} // namespace

void convertBgraToYuv420Rows(const std::uint8_t* pixels, std::size_t bytesPerRow, int width, int height,
                             const PlanarYuvTarget& target, int firstRow, int endRow) {
    // An odd start moves down to the row pair it belongs to, since chroma rows are shared by two
    // luma rows.
    firstRow = std::max(0, firstRow & ~1);
    endRow = std::min(endRow, height);
    std::vector<std::uint8_t> loneRowLuma;
    for (int y = firstRow; y < endRow; y += 2) {
        // Tested against the picture's height and not endRow: rows [0, 3) of a height of 8 also
        // write row 3. Bands converted at the same time must therefore meet at even rows.
        const bool pair = y + 1 < height;
        const std::uint8_t* top = pixels + std::size_t(y) * bytesPerRow;
        // For a lone last row both pointers name the same row, so its pixels count twice and the
        // chroma is that row's own mean.
        const std::uint8_t* bottom = pair ? top + bytesPerRow : top;
        std::uint8_t* yTop = target.planes[0] + std::ptrdiff_t(y) * target.bytesPerRow[0];
        // The missing partner's luma goes nowhere.
        if (!pair) loneRowLuma.resize(std::size_t(width) + 8);
        std::uint8_t* yBottom = pair ? yTop + target.bytesPerRow[0] : loneRowLuma.data();
        convertRowPair(top, bottom, width, yTop, yBottom,
                       target.planes[1] + std::ptrdiff_t(y / 2) * target.bytesPerRow[1],
                       target.planes[2] + std::ptrdiff_t(y / 2) * target.bytesPerRow[2]);
    }
}

} // namespace vtl::detail
