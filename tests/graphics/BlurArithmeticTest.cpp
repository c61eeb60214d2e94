// The gaussian blur gives the bytes of its documented fixed-point arithmetic (mirrored taps summed,
// each weighted with a truncating 16-bit multiply, in two passes) whichever vector width the
// processor offers: widths and radii that leave remainders for every path, on random pixels.

#include "platform/graphics/Blur.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vtl {
namespace {

// The blur of a w × h premultiplied picture with transparency around it, one value at a time.
std::vector<std::uint8_t> referenceBlur(const std::vector<std::uint8_t>& picture, int w, int h,
                                        double sigma) {
    const GaussianBlurKernel kernel = GaussianBlurKernel::forSigma(std::min(sigma, 4.0 * std::max(w, h)));
    const int r = kernel.radius;
    const auto bias = std::uint32_t(std::min(127, (r + 1) / 2));
    const int pw = w + 2 * r;
    const auto padded = [&](int x, int y, int c) -> std::uint32_t {
        x -= r, y -= r;
        return x < 0 || y < 0 || x >= w || y >= h ? 0 : picture[(std::size_t(y) * w + x) * 4 + c];
    };
    const auto mulHigh = [](std::uint32_t a, std::uint32_t b) { return std::uint16_t((a * b) >> 16); };
    std::vector<std::uint8_t> out(picture.size());
    std::vector<std::uint16_t> mid(std::size_t(pw) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < pw; ++x)
            for (int c = 0; c < 4; ++c) {
                std::uint32_t acc = bias;
                for (int k = 0; k <= r; ++k)
                    acc +=
                        mulHigh((padded(x, y + r - k, c) + padded(x, y + r + k, c)) << 7, kernel.weights[k]);
                mid[std::size_t(x) * 4 + c] = std::uint16_t(acc);
            }
        for (int x = 0; x < w; ++x) {
            std::uint8_t v[4];
            for (int c = 0; c < 4; ++c) {
                std::uint32_t acc = bias;
                for (int k = 0; k <= r; ++k)
                    acc += mulHigh(std::uint32_t(mid[std::size_t(x + r - k) * 4 + c]) +
                                       mid[std::size_t(x + r + k) * 4 + c],
                                   kernel.weights[k]);
                v[c] = std::uint8_t(std::min<std::uint32_t>(255, (acc + 64) >> 7));
            }
            std::uint8_t* o = &out[(std::size_t(y) * w + x) * 4];
            for (int c = 0; c < 3; ++c)
                o[c] = std::min(v[c], v[3]);
            o[3] = v[3];
        }
    }
    return out;
}

std::vector<std::uint8_t> randomPremultiplied(int width, int height, std::uint32_t seed) {
    std::vector<std::uint8_t> picture(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < picture.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint8_t a = std::uint8_t(seed >> 24);
        for (int c = 0; c < 3; ++c)
            picture[i + c] = std::uint8_t(a == 0 ? 0 : (seed >> (c * 7)) % (a + 1u));
        picture[i + 3] = a;
    }
    return picture;
}

TEST(BlurArithmetic, EveryVectorWidthGivesTheReferenceBytes) {
    struct Case {
        int width, height;
        double sigma;
    };
    const Case cases[] = {{77, 23, 0.7}, {61, 40, 3}, {131, 90, 20}, {5, 3, 9}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sigma);
        const std::vector<std::uint8_t> picture = randomPremultiplied(k.width, k.height, 99);
        const std::vector<std::uint8_t> expected = referenceBlur(picture, k.width, k.height, k.sigma);
        std::vector<std::uint8_t> blurred = picture;
        gaussianBlurPixels(blurred.data(), k.width, k.height, std::size_t(k.width) * 4, k.sigma);
        int wrong = 0;
        for (std::size_t i = 0; i < blurred.size(); ++i)
            wrong += blurred[i] != expected[i];
        EXPECT_EQ(wrong, 0);
    }
}

// A source that holds pixels only inside a part of what the blur reads (a shadow's silhouette)
// gives the bytes of the whole blur when only that part's taps are computed, for coloured and for
// black pixels, whatever the bands the rows are blurred in, and with the part at the source's edges.
TEST(BlurArithmetic, ASourceHeldInAPartGivesTheBytesOfTheWholeBlur) {
    struct Case {
        const char* label;
        double sigma;
        int width, height;
        // The part holding pixels, in source pixels; the rest is transparent.
        int left, top, partWidth, partHeight;
        bool black;
        int bandRows;
    };
    const Case cases[] = {
        {"coloured, wide blur", 20, 161, 145, 60, 60, 40, 24, false, 145},
        {"black, wide blur", 20, 161, 145, 60, 60, 40, 24, true, 145},
        {"black, in bands", 20, 161, 145, 60, 60, 40, 24, true, 16},
        {"coloured, narrow blur, in bands", 1.5, 57, 33, 3, 4, 37, 21, false, 7},
        {"black, part at the edges", 6, 70, 50, 0, 0, 88, 13, true, 11},
        {"nothing held", 4, 20, 10, 5, 5, 0, 0, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const GaussianBlurKernel kernel = GaussianBlurKernel::forSigma(c.sigma);
        const int r = kernel.radius;
        const int sourceWidth = c.width + 2 * r, sourceHeight = c.height + 2 * r;
        std::vector<std::uint8_t> source(std::size_t(sourceWidth) * sourceHeight * 4, 0);
        const std::vector<std::uint8_t> part =
            randomPremultiplied(std::max(1, c.partWidth), std::max(1, c.partHeight), 7);
        for (int y = 0; y < c.partHeight; ++y)
            for (int x = 0; x < c.partWidth; ++x) {
                const int sx = c.left + x, sy = c.top + y;
                if (sx >= sourceWidth || sy >= sourceHeight) continue;
                const std::uint8_t* p = &part[(std::size_t(y) * c.partWidth + x) * 4];
                std::uint8_t* q = &source[(std::size_t(sy) * sourceWidth + sx) * 4];
                for (int channel = 0; channel < 3; ++channel)
                    q[channel] = c.black ? 0 : p[channel];
                q[3] = p[3];
            }
        const std::ptrdiff_t sourceStride = std::ptrdiff_t(sourceWidth) * 4;
        const std::ptrdiff_t outStride = std::ptrdiff_t(c.width) * 4;
        std::vector<std::uint8_t> whole(std::size_t(c.width) * c.height * 4, 1);
        gaussianBlurBand(kernel, source.data(), sourceStride, whole.data(), outStride, c.width, 0, c.height);
        std::vector<std::uint8_t> bounded(whole.size(), 2);
        const BlurSourceBounds held{c.top, c.top + c.partHeight, c.left, c.left + c.partWidth};
        for (int first = 0; first < c.height; first += c.bandRows)
            gaussianBlurBoundedBand(kernel, source.data(), sourceStride, bounded.data(), outStride, c.width,
                                    first, std::min(c.bandRows, c.height - first), held);
        int wrong = 0;
        for (std::size_t i = 0; i < whole.size(); ++i)
            wrong += whole[i] != bounded[i];
        EXPECT_EQ(wrong, 0);
    }
}

// The reduction and the enlargement of the reduced blur give the bytes of their one rounding
// (sums of whole weights, rounded once) on every path: widths that leave remainders for the
// vector loops, regions at negative and odd places, a source smaller than the pixels it is read
// for, and rows stored top first.
TEST(BlurArithmetic, ReductionAndEnlargementRoundOnce) {
    struct Case {
        int factor, width, height, x, y;
    };
    const Case cases[] = {{2, 45, 7, 0, 0}, {4, 17, 5, -9, 3}, {4, 1, 1, -1, -6}, {2, 90, 3, 5, -11}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << k.factor << " width " << k.width);
        const int f = k.factor;
        // Reduction: destination pixel (i, j) averages source pixels (i·f …, j·f …).
        const int sw = k.width * f, sh = k.height * f;
        const std::vector<std::uint8_t> big = randomPremultiplied(sw, sh, 7);
        std::vector<std::uint8_t> small(std::size_t(k.width) * k.height * 4);
        // Rows top first: the last stored row is row 0.
        averagePixelBlocks(big.data() + std::size_t(sh - 1) * sw * 4, -std::ptrdiff_t(sw) * 4,
                           small.data() + std::size_t(k.height - 1) * k.width * 4,
                           -std::ptrdiff_t(k.width) * 4, k.width, k.height, f);
        int wrong = 0;
        for (int j = 0; j < k.height; ++j)
            for (int i = 0; i < k.width; ++i)
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < f; ++dy)
                        for (int dx = 0; dx < f; ++dx)
                            sum += big[(std::size_t(sh - 1 - (j * f + dy)) * sw + i * f + dx) * 4 + c];
                    const int expected = (sum + f * f / 2) / (f * f);
                    wrong += small[(std::size_t(k.height - 1 - j) * k.width + i) * 4 + c] != expected;
                }
        EXPECT_EQ(wrong, 0) << "reduction";

        // Enlargement of the small picture lying at (x, y) into destination pixels from
        // (x·f − f, y·f − 1), a little beyond it on every side.
        const PixelGrid source{small.data(), std::ptrdiff_t(k.width) * 4, k.x, k.y, k.width, k.height};
        const int dx0 = k.x * f - f, dy0 = k.y * f - 1, dw = sw + 2 * f + 3, dh = sh + 3;
        std::vector<std::uint8_t> out(std::size_t(dw) * dh * 4, 0xAB);
        enlargePixelsBilinearly(source, out.data(), std::ptrdiff_t(dw) * 4, dx0, dy0, dw, dh, f);
        const auto at = [&](int i, int j, int c) -> int {
            i -= k.x, j -= k.y;
            return i < 0 || j < 0 || i >= k.width || j >= k.height
                       ? 0
                       : small[(std::size_t(j) * k.width + i) * 4 + c];
        };
        // Centre p + ½ lies at (p + ½) / f − ½ source pixels, in steps of 1 / (2f).
        const auto split = [&](int p, int& first, int& second) {
            const int q = 2 * p + 1 - f;
            first = q >= 0 ? q / (2 * f) : -((-q + 2 * f - 1) / (2 * f));
            second = q - first * 2 * f;
        };
        wrong = 0;
        for (int j = 0; j < dh; ++j)
            for (int i = 0; i < dw; ++i) {
                int fx, wx, fy, wy;
                split(dx0 + i, fx, wx);
                split(dy0 + j, fy, wy);
                for (int c = 0; c < 4; ++c) {
                    const int sum = (2 * f - wy) * ((2 * f - wx) * at(fx, fy, c) + wx * at(fx + 1, fy, c)) +
                                    wy * ((2 * f - wx) * at(fx, fy + 1, c) + wx * at(fx + 1, fy + 1, c));
                    const int expected = (sum + 2 * f * f) / (4 * f * f);
                    wrong += out[(std::size_t(j) * dw + i) * 4 + c] != expected;
                }
            }
        EXPECT_EQ(wrong, 0) << "enlargement";
    }
}

} // namespace
} // namespace vtl
