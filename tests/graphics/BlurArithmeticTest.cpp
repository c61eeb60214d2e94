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

TEST(BlurArithmetic, EveryVectorWidthGivesTheReferenceBytes) {
    struct Case {
        int width, height;
        double sigma;
    };
    const Case cases[] = {{77, 23, 0.7}, {61, 40, 3}, {131, 90, 20}, {5, 3, 9}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sigma);
        std::vector<std::uint8_t> picture(std::size_t(k.width) * k.height * 4);
        std::uint32_t seed = 99;
        for (std::size_t i = 0; i < picture.size(); i += 4) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint8_t a = std::uint8_t(seed >> 24);
            for (int c = 0; c < 3; ++c)
                picture[i + c] = std::uint8_t(a == 0 ? 0 : (seed >> (c * 7)) % (a + 1u));
            picture[i + 3] = a;
        }
        const std::vector<std::uint8_t> expected = referenceBlur(picture, k.width, k.height, k.sigma);
        std::vector<std::uint8_t> blurred = picture;
        gaussianBlurPixels(blurred.data(), k.width, k.height, std::size_t(k.width) * 4, k.sigma);
        int wrong = 0;
        for (std::size_t i = 0; i < blurred.size(); ++i)
            wrong += blurred[i] != expected[i];
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
} // namespace vtl
