#include "platform/graphics/Blur.h"

#include "platform/foundation/DispatchApply.h"
#include "platform/foundation/ProcessorFeatures.h"
#include "platform/graphics/ScratchPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vtl {

// Fixed point: a pass sums pairs of mirrored taps (a + b) << 7 weighted by weights / 65536 with a
// truncating 16-bit high multiply, so a pixel level v comes out as v · 128. Each tap truncates by
// less than one unit; the accumulator starts at `bias` units to centre that loss. Both passes stay
// below 2^15 per value, so the sum of a mirrored pair of intermediates still fits 16 bits.

GaussianBlurKernel GaussianBlurKernel::forSigma(double sigma) {
    GaussianBlurKernel kernel;
    if (!(sigma > 0)) sigma = 0;
    sigma = std::min(sigma, maximumSigma);
    kernel.radius = radiusForSigma(sigma);
    kernel.weights.assign(static_cast<std::size_t>(kernel.radius) + 1, 0);
    if (kernel.radius == 0) {
        kernel.weights[0] = 32768;
        return kernel;
    }
    std::vector<double> g(kernel.weights.size());
    double total = 0;
    for (int k = 0; k <= kernel.radius; ++k) {
        g[k] = std::exp(-double(k) * k / (2 * sigma * sigma));
        total += k == 0 ? g[k] : 2 * g[k];
    }
    std::uint32_t sides = 0;
    for (int k = 1; k <= kernel.radius; ++k) {
        kernel.weights[k] = static_cast<std::uint16_t>(std::lround(g[k] / total * 65536));
        sides += kernel.weights[k];
    }
    kernel.weights[0] = static_cast<std::uint16_t>((65536 - 2 * sides) / 2);
    return kernel;
}

int GaussianBlurKernel::radiusForSigma(double sigma) {
    if (!(sigma > 0)) return 0;
    return static_cast<int>(std::ceil(3 * std::min(sigma, maximumSigma)));
}

namespace {

std::uint16_t biasFor(const GaussianBlurKernel& kernel) {
    return static_cast<std::uint16_t>(std::min(127, (kernel.radius + 1) / 2));
}

inline std::uint16_t mulHigh(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint16_t>((a * b) >> 16);
}

// One output row's vertical pass for values [from, to) of a source row of `count` values.
void verticalScalar(const GaussianBlurKernel& kernel, const std::uint8_t* centre, std::ptrdiff_t stride,
                    std::uint16_t* mid, std::size_t from, std::size_t to) {
    const int r = kernel.radius;
    const std::uint16_t bias = biasFor(kernel);
    for (std::size_t i = from; i < to; ++i) {
        std::uint32_t acc = bias;
        for (int k = 0; k <= r; ++k) {
            std::uint32_t s = (std::uint32_t((centre - k * stride)[i]) + (centre + k * stride)[i]) << 7;
            acc += mulHigh(s, kernel.weights[k]);
        }
        mid[i] = static_cast<std::uint16_t>(acc);
    }
}

void horizontalScalar(const GaussianBlurKernel& kernel, const std::uint16_t* mid, std::uint8_t* out,
                      std::size_t fromPixel, std::size_t toPixel) {
    const int r = kernel.radius;
    const std::uint16_t bias = biasFor(kernel);
    for (std::size_t x = fromPixel; x < toPixel; ++x) {
        std::uint8_t v[4];
        for (int c = 0; c < 4; ++c) {
            const std::uint16_t* centre = mid + (x + r) * 4 + c;
            std::uint32_t acc = bias;
            for (int k = 0; k <= r; ++k) {
                std::uint32_t s = std::uint32_t(centre[-4 * k]) + centre[4 * k];
                acc += mulHigh(s, kernel.weights[k]);
            }
            v[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (acc + 64) >> 7));
        }
        // Keep the premultiplied invariant that no component exceeds alpha.
        for (int c = 0; c < 3; ++c)
            out[x * 4 + c] = std::min(v[c], v[3]);
        out[x * 4 + 3] = v[3];
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t verticalAvx2(const GaussianBlurKernel& kernel,
                                                         const std::uint8_t* centre, std::ptrdiff_t stride,
                                                         std::uint16_t* mid, std::size_t count) {
    const int r = kernel.radius;
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(biasFor(kernel)));
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i acc0 = bias, acc1 = bias;
        for (int k = 0; k <= r; ++k) {
            const __m256i w = _mm256_set1_epi16(static_cast<short>(kernel.weights[k]));
            const std::uint8_t* up = centre + i - k * stride;
            const std::uint8_t* down = centre + i + k * stride;
            __m256i a0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(up)));
            __m256i b0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(down)));
            __m256i a1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(up + 16)));
            __m256i b1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(down + 16)));
            __m256i s0 = _mm256_slli_epi16(_mm256_add_epi16(a0, b0), 7);
            __m256i s1 = _mm256_slli_epi16(_mm256_add_epi16(a1, b1), 7);
            acc0 = _mm256_add_epi16(acc0, _mm256_mulhi_epu16(s0, w));
            acc1 = _mm256_add_epi16(acc1, _mm256_mulhi_epu16(s1, w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + i), acc0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + i + 16), acc1);
    }
    return i;
}

__attribute__((target("avx2"))) std::size_t horizontalAvx2(const GaussianBlurKernel& kernel,
                                                           const std::uint16_t* mid, std::uint8_t* out,
                                                           std::size_t pixels) {
    const int r = kernel.radius;
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(biasFor(kernel)));
    const __m256i half = _mm256_set1_epi16(64);
    const __m256i alphas = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3,
                                            3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    std::size_t x = 0;
    for (; x + 8 <= pixels; x += 8) {
        const std::uint16_t* centre = mid + (x + r) * 4;
        __m256i acc0 = bias, acc1 = bias;
        for (int k = 0; k <= r; ++k) {
            const __m256i w = _mm256_set1_epi16(static_cast<short>(kernel.weights[k]));
            const std::uint16_t* left = centre - 4 * k;
            const std::uint16_t* right = centre + 4 * k;
            __m256i s0 = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(left)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right)));
            __m256i s1 = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + 16)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + 16)));
            acc0 = _mm256_add_epi16(acc0, _mm256_mulhi_epu16(s0, w));
            acc1 = _mm256_add_epi16(acc1, _mm256_mulhi_epu16(s1, w));
        }
        acc0 = _mm256_srli_epi16(_mm256_add_epi16(acc0, half), 7);
        acc1 = _mm256_srli_epi16(_mm256_add_epi16(acc1, half), 7);
        __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(acc0, acc1), 0xD8);
        bytes = _mm256_min_epu8(bytes, _mm256_shuffle_epi8(bytes, alphas));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), bytes);
    }
    return x;
}

// The same passes twice as wide, where the processor has 512-bit integer vectors: the same
// truncating arithmetic per value, so the bytes are those of the narrower passes.
__attribute__((target("avx512f,avx512bw"))) std::size_t
verticalAvx512(const GaussianBlurKernel& kernel, const std::uint8_t* centre, std::ptrdiff_t stride,
               std::uint16_t* mid, std::size_t count) {
    const int r = kernel.radius;
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(biasFor(kernel)));
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        __m512i acc0 = bias, acc1 = bias;
        for (int k = 0; k <= r; ++k) {
            const __m512i w = _mm512_set1_epi16(static_cast<short>(kernel.weights[k]));
            const std::uint8_t* up = centre + i - k * stride;
            const std::uint8_t* down = centre + i + k * stride;
            __m512i a0 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(up)));
            __m512i b0 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(down)));
            __m512i a1 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(up + 32)));
            __m512i b1 =
                _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(down + 32)));
            __m512i s0 = _mm512_slli_epi16(_mm512_add_epi16(a0, b0), 7);
            __m512i s1 = _mm512_slli_epi16(_mm512_add_epi16(a1, b1), 7);
            acc0 = _mm512_add_epi16(acc0, _mm512_mulhi_epu16(s0, w));
            acc1 = _mm512_add_epi16(acc1, _mm512_mulhi_epu16(s1, w));
        }
        _mm512_storeu_si512(mid + i, acc0);
        _mm512_storeu_si512(mid + i + 32, acc1);
    }
    return i;
}

struct WidenedBytes {
    __m512i low, high;
};

// 64 bytes as 16-bit values, widened within 128-bit lanes (low and high halves of each lane).
__attribute__((target("avx512f,avx512bw"), always_inline)) inline WidenedBytes
widenInLanes(const std::uint8_t* p) {
    const __m512i bytes = _mm512_loadu_si512(p);
    const __m512i zero = _mm512_setzero_si512();
    return WidenedBytes{_mm512_unpacklo_epi8(bytes, zero), _mm512_unpackhi_epi8(bytes, zero)};
}

__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i addTap(__m512i acc, __m512i a,
                                                                                 __m512i b, __m512i w) {
    return _mm512_add_epi16(acc, _mm512_mulhi_epu16(_mm512_slli_epi16(_mm512_add_epi16(a, b), 7), w));
}

// Values widened in lanes back in order: 64 of them into mid.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void
storeInOrder(std::uint16_t* mid, __m512i low, __m512i high) {
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    _mm512_storeu_si512(mid, _mm512_permutex2var_epi64(low, firstHalf, high));
    _mm512_storeu_si512(mid + 32, _mm512_permutex2var_epi64(low, secondHalf, high));
}

// Two neighbouring output rows at once: the row read above the first row's centre at one tap is
// the second row's lower partner at the next, so each source row is loaded and widened once for
// both.
__attribute__((target("avx512f,avx512bw"))) std::size_t
verticalAvx512Pair(const GaussianBlurKernel& kernel, const std::uint8_t* centre, std::ptrdiff_t stride,
                   std::uint16_t* midFirst, std::uint16_t* midSecond, std::size_t count) {
    const int r = kernel.radius;
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(biasFor(kernel)));
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        WidenedBytes above = widenInLanes(centre + i), below = widenInLanes(centre + stride + i);
        __m512i w = _mm512_set1_epi16(static_cast<short>(kernel.weights[0]));
        __m512i firstLow = addTap(bias, above.low, above.low, w);
        __m512i firstHigh = addTap(bias, above.high, above.high, w);
        __m512i secondLow = addTap(bias, below.low, below.low, w);
        __m512i secondHigh = addTap(bias, below.high, below.high, w);
        for (int k = 1; k <= r; ++k) {
            w = _mm512_set1_epi16(static_cast<short>(kernel.weights[k]));
            const WidenedBytes up = widenInLanes(centre + i - k * stride);
            const WidenedBytes down = widenInLanes(centre + i + (k + 1) * stride);
            // First row: (centre − k, centre + k); second row: (centre + 1 − k, centre + 1 + k).
            firstLow = addTap(firstLow, up.low, below.low, w);
            firstHigh = addTap(firstHigh, up.high, below.high, w);
            secondLow = addTap(secondLow, above.low, down.low, w);
            secondHigh = addTap(secondHigh, above.high, down.high, w);
            above = up;
            below = down;
        }
        storeInOrder(midFirst + i, firstLow, firstHigh);
        storeInOrder(midSecond + i, secondLow, secondHigh);
    }
    return i;
}

__attribute__((target("avx512f,avx512bw"))) std::size_t horizontalAvx512(const GaussianBlurKernel& kernel,
                                                                         const std::uint16_t* mid,
                                                                         std::uint8_t* out,
                                                                         std::size_t pixels) {
    const int r = kernel.radius;
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(biasFor(kernel)));
    const __m512i half = _mm512_set1_epi16(64);
    static constexpr std::uint8_t alphaIndexes[64] = {3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,
                                                      3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,
                                                      3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,
                                                      3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15};
    const __m512i alphas = _mm512_loadu_si512(alphaIndexes);
    // The pack interleaves the two accumulators by 128-bit lane; this puts the values in order.
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    std::size_t x = 0;
    for (; x + 16 <= pixels; x += 16) {
        const std::uint16_t* centre = mid + (x + r) * 4;
        __m512i acc0 = bias, acc1 = bias;
        for (int k = 0; k <= r; ++k) {
            const __m512i w = _mm512_set1_epi16(static_cast<short>(kernel.weights[k]));
            const std::uint16_t* left = centre - 4 * k;
            const std::uint16_t* right = centre + 4 * k;
            __m512i s0 = _mm512_add_epi16(_mm512_loadu_si512(left), _mm512_loadu_si512(right));
            __m512i s1 = _mm512_add_epi16(_mm512_loadu_si512(left + 32), _mm512_loadu_si512(right + 32));
            acc0 = _mm512_add_epi16(acc0, _mm512_mulhi_epu16(s0, w));
            acc1 = _mm512_add_epi16(acc1, _mm512_mulhi_epu16(s1, w));
        }
        acc0 = _mm512_srli_epi16(_mm512_add_epi16(acc0, half), 7);
        acc1 = _mm512_srli_epi16(_mm512_add_epi16(acc1, half), 7);
        __m512i bytes = _mm512_maskz_permutexvar_epi64(0xff, order, _mm512_packus_epi16(acc0, acc1));
        bytes = _mm512_min_epu8(bytes, _mm512_shuffle_epi8(bytes, alphas));
        _mm512_storeu_si512(out + x * 4, bytes);
    }
    return x;
}

// Code that returns with the upper halves of the vector registers dirty (some of the toolkit's
// drawing does) makes every later non-VEX SSE instruction on this thread several times slower,
// until something clears them.
__attribute__((target("avx"))) void clearUpperVectorHalves() {
    _mm256_zeroupper();
}
#endif

} // namespace

void gaussianBlurBand(const GaussianBlurKernel& kernel, const std::uint8_t* source,
                      std::ptrdiff_t sourceStride, std::uint8_t* destination,
                      std::ptrdiff_t destinationStride, int width, int firstRow, int rowCount) {
    if (width <= 0 || rowCount <= 0 || kernel.weights.empty()) return;
    const int r = kernel.radius;
    const std::size_t values = (static_cast<std::size_t>(width) + 2 * r) * 4;
    // Room for the vector loads past the last value of a row; two rows for the paired pass.
    std::unique_ptr<std::uint16_t[]> mids(new std::uint16_t[2 * (values + 32)]);
    std::uint16_t* const midRows[2] = {mids.get(), mids.get() + values + 32};
    const auto pixels = static_cast<std::size_t>(width);
    const int endRow = firstRow + rowCount;
    for (int row = firstRow; row < endRow;) {
        bool paired = false;
        std::size_t pairedValues = 0;
#if defined(__x86_64__)
        paired = processorHasAvx512() && row + 1 < endRow;
        if (paired)
            pairedValues = verticalAvx512Pair(kernel, source + (row + r) * sourceStride, sourceStride,
                                              midRows[0], midRows[1], values);
#endif
        for (int n = 0; n < (paired ? 2 : 1); ++n) {
            const std::uint8_t* centre = source + (row + n + r) * sourceStride;
            std::uint8_t* out = destination + (row + n) * destinationStride;
            std::uint16_t* mid = midRows[n];
            std::size_t doneValues = pairedValues, donePixels = 0;
#if defined(__x86_64__)
            if (processorHasAvx512() && !paired)
                doneValues = verticalAvx512(kernel, centre, sourceStride, mid, values);
            if (processorHasAvx2())
                doneValues += verticalAvx2(kernel, centre + doneValues, sourceStride, mid + doneValues,
                                           values - doneValues);
#endif
            verticalScalar(kernel, centre, sourceStride, mid, doneValues, values);
#if defined(__x86_64__)
            if (processorHasAvx512()) donePixels = horizontalAvx512(kernel, mid, out, pixels);
            if (processorHasAvx2())
                donePixels +=
                    horizontalAvx2(kernel, mid + donePixels * 4, out + donePixels * 4, pixels - donePixels);
#endif
            horizontalScalar(kernel, mid, out, donePixels, pixels);
        }
        row += paired ? 2 : 1;
    }
}

namespace {

// The taps k ≤ r whose mirrored rows centre − k or centre + k lie in [first, end); none when
// first > last.
struct TapRange {
    int first = 1, last = 0;
};

TapRange tapsMeeting(int centre, int first, int end, int r) {
    TapRange taps;
    if (first >= end) return taps;
    if (centre >= first && centre < end) {
        taps.first = 0;
        taps.last = std::max(centre - first, end - 1 - centre);
    } else if (centre < first) {
        taps.first = first - centre;
        taps.last = end - 1 - centre;
    } else {
        taps.first = centre - end + 1;
        taps.last = centre - first;
    }
    taps.last = std::min(taps.last, r);
    return taps;
}

// The vertical pass over values [from, to) of one output row, with only the taps of `taps`: the
// others meet transparent rows only and add exactly nothing.
void verticalTapsScalar(const GaussianBlurKernel& kernel, const std::uint8_t* centre, std::ptrdiff_t stride,
                        std::uint16_t* mid, std::size_t from, std::size_t to, TapRange taps) {
    const std::uint16_t bias = biasFor(kernel);
    for (std::size_t i = from; i < to; ++i) {
        std::uint32_t acc = bias;
        for (int k = taps.first; k <= taps.last; ++k) {
            std::uint32_t s = (std::uint32_t((centre - k * stride)[i]) + (centre + k * stride)[i]) << 7;
            acc += mulHigh(s, kernel.weights[k]);
        }
        mid[i] = static_cast<std::uint16_t>(acc);
    }
}

// The horizontal pass of one channel held alone (`mid`: width + 2r values).
void horizontalPlaneScalar(const GaussianBlurKernel& kernel, const std::uint16_t* mid, std::uint8_t* out,
                           std::size_t from, std::size_t to) {
    const int r = kernel.radius;
    const std::uint16_t bias = biasFor(kernel);
    for (std::size_t x = from; x < to; ++x) {
        const std::uint16_t* centre = mid + x + r;
        std::uint32_t acc = bias;
        for (int k = 0; k <= r; ++k)
            acc += mulHigh(std::uint32_t(centre[-k]) + centre[k], kernel.weights[k]);
        out[x] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (acc + 64) >> 7));
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t verticalTapsAvx2(const GaussianBlurKernel& kernel,
                                                             const std::uint8_t* centre,
                                                             std::ptrdiff_t stride, std::uint16_t* mid,
                                                             std::size_t count, TapRange taps) {
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(biasFor(kernel)));
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i acc = bias;
        for (int k = taps.first; k <= taps.last; ++k) {
            const __m256i w = _mm256_set1_epi16(static_cast<short>(kernel.weights[k]));
            const __m256i a = _mm256_cvtepu8_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + i - k * stride)));
            const __m256i b = _mm256_cvtepu8_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + i + k * stride)));
            acc = _mm256_add_epi16(acc, _mm256_mulhi_epu16(_mm256_slli_epi16(_mm256_add_epi16(a, b), 7), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + i), acc);
    }
    return i;
}

// The vertical pass of one channel held alone: `up(k)` and `down(k)` are the rows k above and below
// the centre (`count` values each).
template <class Rows>
__attribute__((target("avx2"))) std::size_t verticalPlaneAvx2(const GaussianBlurKernel& kernel, Rows rows,
                                                              std::uint16_t* mid, std::size_t count,
                                                              TapRange taps) {
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(biasFor(kernel)));
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i acc = bias;
        for (int k = taps.first; k <= taps.last; ++k) {
            const __m256i w = _mm256_set1_epi16(static_cast<short>(kernel.weights[k]));
            const __m256i a =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.up(k) + i)));
            const __m256i b =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.down(k) + i)));
            acc = _mm256_add_epi16(acc, _mm256_mulhi_epu16(_mm256_slli_epi16(_mm256_add_epi16(a, b), 7), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + i), acc);
    }
    return i;
}

__attribute__((target("avx2"))) std::size_t horizontalPlaneAvx2(const GaussianBlurKernel& kernel,
                                                                const std::uint16_t* mid, std::uint8_t* out,
                                                                std::size_t count) {
    const int r = kernel.radius;
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(biasFor(kernel)));
    const __m256i half = _mm256_set1_epi16(64);
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const std::uint16_t* centre = mid + x + r;
        __m256i acc = bias;
        for (int k = 0; k <= r; ++k) {
            const __m256i w = _mm256_set1_epi16(static_cast<short>(kernel.weights[k]));
            const __m256i s =
                _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre - k)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + k)));
            acc = _mm256_add_epi16(acc, _mm256_mulhi_epu16(s, w));
        }
        acc = _mm256_srli_epi16(_mm256_add_epi16(acc, half), 7);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
    }
    return x;
}
#endif

// What a channel of only transparent pixels comes out as: every intermediate is the bias.
std::uint8_t blurOfNothing(const GaussianBlurKernel& kernel) {
    const std::uint16_t bias = biasFor(kernel);
    std::uint32_t acc = bias;
    for (int k = 0; k <= kernel.radius; ++k)
        acc += mulHigh(2u * bias, kernel.weights[k]);
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (acc + 64) >> 7));
}

} // namespace

void gaussianBlurBoundedBand(const GaussianBlurKernel& kernel, const std::uint8_t* source,
                             std::ptrdiff_t sourceStride, std::uint8_t* destination,
                             std::ptrdiff_t destinationStride, int width, int firstRow, int rowCount,
                             const BlurSourceBounds& nonZero) {
    if (width <= 0 || rowCount <= 0 || kernel.weights.empty()) return;
    const int r = kernel.radius;
    const int sourceWidth = width + 2 * r;
    // The rows this band reads, and the part of them that holds anything.
    const int rowsFrom = firstRow, rowsEnd = firstRow + rowCount + 2 * r;
    const int a = std::clamp(nonZero.firstRow, rowsFrom, rowsEnd);
    const int b = std::clamp(nonZero.endRow, a, rowsEnd);
    const int c0 = std::clamp(nonZero.firstColumn, 0, sourceWidth);
    const int c1 = std::clamp(nonZero.endColumn, c0, sourceWidth);
    const std::uint16_t bias = biasFor(kernel);
    const std::uint8_t nothing = blurOfNothing(kernel);
    const std::size_t columns = static_cast<std::size_t>(c1 - c0);
    bool black = true;
    for (int y = a; y < b && black; ++y) {
        const std::uint8_t* row = source + y * sourceStride + c0 * 4;
        for (std::size_t x = 0; x < columns && black; ++x)
            black = (row[x * 4] | row[x * 4 + 1] | row[x * 4 + 2]) == 0;
    }
#if defined(__x86_64__)
    const bool avx2 = processorHasAvx2();
    if (avx2) clearUpperVectorHalves();
#endif

    if (black) {
        // The alpha plane alone, with a row of zeros for the rows outside it.
        const std::size_t planeRows = static_cast<std::size_t>(b - a);
        std::vector<std::uint8_t> plane((planeRows + 1) * columns + 32, 0);
        for (std::size_t y = 0; y < planeRows; ++y) {
            const std::uint8_t* row = source + (a + int(y)) * sourceStride + c0 * 4;
            for (std::size_t x = 0; x < columns; ++x)
                plane[y * columns + x] = row[x * 4 + 3];
        }
        const std::uint8_t* zeros = plane.data() + planeRows * columns;
        const auto planeRow = [&](int y) {
            return y >= a && y < b ? plane.data() + (y - a) * columns : zeros;
        };
        std::vector<std::uint16_t> mid(static_cast<std::size_t>(sourceWidth) + 32, bias);
        std::vector<std::uint16_t> sums(columns + 16);
        std::vector<std::uint8_t> alpha(static_cast<std::size_t>(width) + 16);
        for (int row = firstRow; row < firstRow + rowCount; ++row) {
            const int centre = row + r;
            const TapRange taps = tapsMeeting(centre, a, b, r);
            struct Rows {
                const decltype(planeRow)& at;
                int centre;
                const std::uint8_t* up(int k) const { return at(centre - k); }
                const std::uint8_t* down(int k) const { return at(centre + k); }
            } rows{planeRow, centre};
            std::size_t done = 0;
#if defined(__x86_64__)
            if (avx2) done = verticalPlaneAvx2(kernel, rows, sums.data(), columns, taps);
#endif
            for (std::size_t x = done; x < columns; ++x) {
                std::uint32_t acc = bias;
                for (int k = taps.first; k <= taps.last; ++k)
                    acc += mulHigh((std::uint32_t(rows.up(k)[x]) + rows.down(k)[x]) << 7, kernel.weights[k]);
                sums[x] = static_cast<std::uint16_t>(acc);
            }
            std::copy(sums.begin(), sums.begin() + std::ptrdiff_t(columns), mid.begin() + c0);
            done = 0;
#if defined(__x86_64__)
            if (avx2) done = horizontalPlaneAvx2(kernel, mid.data(), alpha.data(), std::size_t(width));
#endif
            horizontalPlaneScalar(kernel, mid.data(), alpha.data(), done, std::size_t(width));
            std::uint8_t* out = destination + row * destinationStride;
            for (int x = 0; x < width; ++x) {
                const std::uint8_t level = alpha[std::size_t(x)];
                const std::uint8_t colour = std::min(nothing, level);
                out[x * 4] = colour;
                out[x * 4 + 1] = colour;
                out[x * 4 + 2] = colour;
                out[x * 4 + 3] = level;
            }
        }
        return;
    }

    const std::size_t values = static_cast<std::size_t>(sourceWidth) * 4;
    std::unique_ptr<std::uint16_t[]> mid(new std::uint16_t[values + 32]);
    const std::size_t from = static_cast<std::size_t>(c0) * 4, to = static_cast<std::size_t>(c1) * 4;
    const auto pixels = static_cast<std::size_t>(width);
    for (int row = firstRow; row < firstRow + rowCount; ++row) {
        const std::uint8_t* centre = source + (row + r) * sourceStride;
        const TapRange taps = tapsMeeting(row + r, a, b, r);
        std::fill(mid.get(), mid.get() + values, bias);
        std::size_t done = from;
#if defined(__x86_64__)
        if (avx2)
            done += verticalTapsAvx2(kernel, centre + from, sourceStride, mid.get() + from, to - from, taps);
#endif
        verticalTapsScalar(kernel, centre, sourceStride, mid.get(), done, to, taps);
        std::uint8_t* out = destination + row * destinationStride;
        std::size_t donePixels = 0;
#if defined(__x86_64__)
        if (processorHasAvx512()) donePixels = horizontalAvx512(kernel, mid.get(), out, pixels);
        if (avx2)
            donePixels +=
                horizontalAvx2(kernel, mid.get() + donePixels * 4, out + donePixels * 4, pixels - donePixels);
#endif
        horizontalScalar(kernel, mid.get(), out, donePixels, pixels);
    }
}

namespace {

// Below this much kernel work (pixels × taps) waking the dispatch pool costs more than it saves.
constexpr double inlineBlurWork = 16e6;

// Blurs a picture whose rows `fillRow(y, row)` writes (w premultiplied pixels) into `destination`,
// with transparency all around. Reads every source row before writing any output row, so the
// destination may be the source. False, with nothing written, when memory runs out.
template <class FillRow>
bool blurRows(std::uint8_t* destination, int w, int h, std::size_t bytesPerRow, double sigma,
              FillRow fillRow) {
    // Beyond a few times the picture's size a wider blur only leaves it fainter, while the
    // padded copy and the kernel would grow with the radius.
    sigma = std::min(sigma, 4.0 * std::max(w, h));
    GaussianBlurKernel kernel = GaussianBlurKernel::forSigma(sigma);
    const int r = kernel.radius;
#if defined(__x86_64__)
    if (processorHasAvx2()) clearUpperVectorHalves();
#endif
    if (r == 0) {
        for (int y = 0; y < h; ++y)
            fillRow(y, destination + y * bytesPerRow);
        return true;
    }
    const std::size_t paddedWidth = static_cast<std::size_t>(w) + 2 * r;
    const std::size_t paddedRows = static_cast<std::size_t>(h) + 2 * r;
    const std::size_t paddedStride = paddedWidth * 4;
    const ScratchPixels padded(paddedStride * paddedRows);
    if (!padded.data()) return false;
    const std::size_t sideBytes = static_cast<std::size_t>(r) * 4;
    std::memset(padded.data(), 0, paddedStride * static_cast<std::size_t>(r));
    std::memset(padded.data() + (static_cast<std::size_t>(h) + r) * paddedStride, 0,
                paddedStride * static_cast<std::size_t>(r));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = padded.data() + (y + r) * paddedStride;
        std::memset(row, 0, sideBytes);
        fillRow(y, row + sideBytes);
        std::memset(row + sideBytes + static_cast<std::size_t>(w) * 4, 0, sideBytes);
    }
    constexpr int bandRows = 16;
    const std::size_t bands = (static_cast<std::size_t>(h) + bandRows - 1) / bandRows;
    auto blurBand = [&](std::size_t band) {
        int first = static_cast<int>(band) * bandRows;
        gaussianBlurBand(kernel, padded.data(), static_cast<std::ptrdiff_t>(paddedStride), destination,
                         static_cast<std::ptrdiff_t>(bytesPerRow), w, first, std::min(bandRows, h - first));
    };
    if (double(w) * double(h) * double(2 * r + 1) < inlineBlurWork) {
        for (std::size_t band = 0; band < bands; ++band)
            blurBand(band);
    } else {
        dispatchApply(bands, blurBand);
    }
    return true;
}

} // namespace

void gaussianBlurPixels(std::uint8_t* pixels, int w, int h, std::size_t bytesPerRow, double sigma) {
    if (!pixels || w <= 0 || h <= 0 || !(sigma > 0)) return;
    if (GaussianBlurKernel::radiusForSigma(std::min(sigma, 4.0 * std::max(w, h))) == 0) return;
    blurRows(pixels, w, h, bytesPerRow, sigma, [&](int y, std::uint8_t* row) {
        std::memcpy(row, pixels + y * bytesPerRow, static_cast<std::size_t>(w) * 4);
    });
}

void tintedGaussianBlur(const std::uint8_t* coverage, std::size_t coverageBytesPerRow,
                        std::uint8_t* destination, std::size_t destinationBytesPerRow, int w, int h,
                        double sigma, std::uint32_t premultipliedArgb) {
    if (!coverage || !destination || w <= 0 || h <= 0) return;
    if (!(sigma > 0)) sigma = 0;
    // The colour at each coverage level: colour × alpha / 255, rounded as the raster engine's
    // own fills round it.
    std::uint32_t shades[256];
    for (std::uint32_t a = 0; a < 256; ++a) {
        std::uint32_t shade = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t t = ((premultipliedArgb >> shift) & 0xff) * a;
            shade |= ((t + (t >> 8) + 0x80) >> 8) << shift;
        }
        shades[a] = shade;
    }
    auto tint = [&](int y, std::uint8_t* row) {
        const std::uint8_t* in = coverage + y * coverageBytesPerRow;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t shade = shades[in[x * 4 + 3]];
            std::memcpy(row + x * 4, &shade, 4);
        }
    };
    // Without memory for the blur the shadow stays sharp rather than undefined.
    if (!blurRows(destination, w, h, destinationBytesPerRow, sigma, tint))
        for (int y = 0; y < h; ++y)
            tint(y, destination + y * destinationBytesPerRow);
}

ReducedGaussianBlur ReducedGaussianBlur::forSigma(double sigma) {
    ReducedGaussianBlur plan;
    if (!(sigma > 0)) return plan;
    sigma = std::min(sigma, GaussianBlurKernel::maximumSigma);
    plan.factor = sigma >= 10 ? 4 : sigma >= 5 ? 2 : 1;
    const double added = plan.factor == 1 ? 0 : plan.factor * plan.factor / 4.0;
    plan.sigma = std::sqrt(sigma * sigma - added) / plan.factor;
    return plan;
}

namespace {

int log2OfFactor(int factor) {
    return factor == 4 ? 2 : 1;
}

// Floor of a ÷ b for b > 0.
inline int floorDivide(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The four channels of a pixel, or of sums of pixels, as 16-bit lanes of one word: sums of a few
// weighted pixels stay below 2^16 per lane, so one integer addition adds all four channels.
inline std::uint64_t lanesOf(const std::uint8_t* p) {
    return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 16 | std::uint64_t(p[2]) << 32 |
           std::uint64_t(p[3]) << 48;
}
inline std::uint64_t lanesAt(const std::uint16_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void sumRowsScalar(const std::uint8_t* first, std::ptrdiff_t stride, int rows, std::uint16_t* sums,
                   std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        std::uint32_t sum = 0;
        for (int k = 0; k < rows; ++k)
            sum += first[k * stride + static_cast<std::ptrdiff_t>(i)];
        sums[i] = static_cast<std::uint16_t>(sum);
    }
}

void blendRowsScalar(const std::uint16_t* a, const std::uint16_t* b, std::uint32_t weightA,
                     std::uint32_t weightB, int shift, std::uint8_t* out, std::size_t from, std::size_t to) {
    const std::uint32_t half = 1u << (shift - 1);
    for (std::size_t i = from; i < to; ++i)
        out[i] = static_cast<std::uint8_t>((a[i] * weightA + b[i] * weightB + half) >> shift);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t sumRowsAvx2(const std::uint8_t* first, std::ptrdiff_t stride,
                                                        int rows, std::uint16_t* sums, std::size_t count) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i sum = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i)));
        for (int k = 1; k < rows; ++k)
            sum = _mm256_add_epi16(sum, _mm256_cvtepu8_epi16(_mm_loadu_si128(
                                            reinterpret_cast<const __m128i*>(first + k * stride + i))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), sum);
    }
    return i;
}

// Weighted sums stay below 2^15, so the signed 16-bit multiply gives the same values.
__attribute__((target("avx2"), always_inline)) inline __m256i blendSixteen(const std::uint16_t* a,
                                                                           const std::uint16_t* b, __m256i wa,
                                                                           __m256i wb, __m256i half,
                                                                           __m128i by) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    return _mm256_srl_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(va, wa), _mm256_mullo_epi16(vb, wb)), half), by);
}

__attribute__((target("avx2"))) std::size_t blendRowsAvx2(const std::uint16_t* a, const std::uint16_t* b,
                                                          std::uint32_t weightA, std::uint32_t weightB,
                                                          int shift, std::uint8_t* out, std::size_t count) {
    const __m256i wa = _mm256_set1_epi16(static_cast<short>(weightA));
    const __m256i wb = _mm256_set1_epi16(static_cast<short>(weightB));
    const __m256i half = _mm256_set1_epi16(static_cast<short>(1 << (shift - 1)));
    const __m128i by = _mm_cvtsi32_si128(shift);
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i low = blendSixteen(a + i, b + i, wa, wb, half, by);
        const __m256i high = blendSixteen(a + i + 16, b + i + 16, wa, wb, half, by);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
    }
    return i;
}
#endif

} // namespace

void averagePixelBlocks(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::uint8_t* destination,
                        std::ptrdiff_t destinationStride, int width, int rowCount, int factor) {
    if (!source || !destination || width <= 0 || rowCount <= 0 || (factor != 2 && factor != 4)) return;
    const std::size_t values = static_cast<std::size_t>(width) * factor * 4;
    std::unique_ptr<std::uint16_t[]> sums(new std::uint16_t[values]);
    const int shift = 2 * log2OfFactor(factor);
    const std::uint64_t half = 0x0001000100010001ull << (shift - 1);
    for (int row = 0; row < rowCount; ++row) {
        const std::uint8_t* first = source + static_cast<std::ptrdiff_t>(row) * factor * sourceStride;
        std::size_t done = 0;
#if defined(__x86_64__)
        if (processorHasAvx2()) done = sumRowsAvx2(first, sourceStride, factor, sums.get(), values);
#endif
        sumRowsScalar(first, sourceStride, factor, sums.get(), done, values);
        std::uint8_t* out = destination + row * destinationStride;
        for (int x = 0; x < width; ++x) {
            const std::uint16_t* block = sums.get() + static_cast<std::size_t>(x) * factor * 4;
            std::uint64_t total = half;
            for (int k = 0; k < factor; ++k)
                total += lanesAt(block + 4 * k);
            total >>= shift;
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = static_cast<std::uint8_t>(total >> (16 * c));
        }
    }
}

void enlargePixelsBilinearly(const PixelGrid& source, std::uint8_t* destination,
                             std::ptrdiff_t destinationStride, int x, int y, int width, int height,
                             int factor) {
    if (!destination || width <= 0 || height <= 0 || (factor != 2 && factor != 4)) return;
    const int steps = 2 * factor;
    const int shift = 2 * (log2OfFactor(factor) + 1);
    // The source pixel at or left of (below) an enlarged pixel's centre, and the weight in steps
    // of its neighbour right of (above) the centre.
    struct Place {
        int first;
        std::uint32_t secondWeight;
    };
    const auto place = [&](int p) {
        const int q = 2 * p + 1 - factor;
        const int first = floorDivide(q, steps);
        return Place{first, static_cast<std::uint32_t>(q - first * steps)};
    };
    const int firstRow = place(y).first;
    const int rows = place(y + height - 1).first + 2 - firstRow;
    const std::size_t values = static_cast<std::size_t>(width) * 4;
    std::unique_ptr<std::uint16_t[]> across(new std::uint16_t[static_cast<std::size_t>(rows) * values]);
    // Each enlarged column reads two entries of a source row's lanes padded with a transparent
    // pixel at either end; columns beyond the source read the padding.
    struct Column {
        int first, second;
        std::uint32_t firstWeight, secondWeight;
    };
    const int lastEntry = std::max(0, source.width) + 1;
    std::vector<Column> columns(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) {
        const Place c = place(x + i);
        const int entry = c.first - source.x + 1;
        columns[i] = {std::clamp(entry, 0, lastEntry), std::clamp(entry + 1, 0, lastEntry),
                      steps - c.secondWeight, c.secondWeight};
    }
    std::vector<std::uint64_t> lanes(static_cast<std::size_t>(lastEntry) + 1, 0);
    // Each source row read, interpolated across at the enlarged columns (values in steps).
    for (int r = 0; r < rows; ++r) {
        std::uint16_t* interpolated = across.get() + static_cast<std::size_t>(r) * values;
        const int sourceRow = firstRow + r - source.y;
        if (!source.origin || sourceRow < 0 || sourceRow >= source.height) {
            std::fill(interpolated, interpolated + values, std::uint16_t(0));
            continue;
        }
        const std::uint8_t* row = source.origin + sourceRow * source.stride;
        for (int i = 0; i < source.width; ++i)
            lanes[i + 1] = lanesOf(row + i * 4);
        for (int i = 0; i < width; ++i) {
            const Column& c = columns[i];
            const std::uint64_t v = lanes[c.first] * c.firstWeight + lanes[c.second] * c.secondWeight;
            std::memcpy(interpolated + 4 * i, &v, sizeof v);
        }
    }
    for (int j = 0; j < height; ++j) {
        const Place p = place(y + j);
        const std::uint16_t* below = across.get() + static_cast<std::size_t>(p.first - firstRow) * values;
        const std::uint16_t* above = below + values;
        std::uint8_t* out = destination + j * destinationStride;
        std::size_t done = 0;
#if defined(__x86_64__)
        if (processorHasAvx2())
            done = blendRowsAvx2(below, above, steps - p.secondWeight, p.secondWeight, shift, out, values);
#endif
        blendRowsScalar(below, above, steps - p.secondWeight, p.secondWeight, shift, out, done, values);
    }
}

void gaussianBlur(Bitmap& bitmap, double sigma) {
    gaussianBlurPixels(bitmap.data(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(), sigma);
}

} // namespace vtl
