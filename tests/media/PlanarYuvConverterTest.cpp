// The H.264 input conversion against the BT.709 video-range formulas computed exactly (every
// sample within one step of rounding, at even and odd sizes, through the vector and scalar paths)
// and against the library's generic scaler that converted before.

#include "platform/media/detail/PlanarYuvConverter.h"

#include "MediaFixtures.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

using namespace vtl::detail;
using namespace vtl::test;

namespace {

struct YuvPlanes {
    int width = 0, height = 0;
    std::vector<std::uint8_t> y, cb, cr;
    YuvPlanes(int w, int h)
        : width(w)
        , height(h)
        , y(std::size_t(w) * h, 0)
        , cb(std::size_t((w + 1) / 2) * ((h + 1) / 2), 0)
        , cr(cb.size(), 0) {}
    PlanarYuvTarget target() {
        PlanarYuvTarget t;
        t.planes[0] = y.data();
        t.planes[1] = cb.data();
        t.planes[2] = cr.data();
        t.bytesPerRow[0] = width;
        t.bytesPerRow[1] = t.bytesPerRow[2] = (width + 1) / 2;
        return t;
    }
};

// Flat blocks of saturated colours beside smooth gradients, with a padded row stride.
std::vector<std::uint8_t> yuvTestPicture(int width, int height, std::size_t bytesPerRow) {
    std::vector<std::uint8_t> pixels(bytesPerRow * height, 0xEE);
    const std::uint8_t flats[][3] = {{0, 0, 0},   {255, 255, 255}, {0, 0, 255},
                                     {0, 255, 0}, {255, 0, 0},     {30, 200, 90}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + std::size_t(y) * bytesPerRow + std::size_t(x) * 4;
            if ((x / 16 + y / 16) % 3 == 0) {
                const auto& flat = flats[(x / 16 + 2 * (y / 16)) % 6];
                p[0] = flat[0], p[1] = flat[1], p[2] = flat[2];
            } else {
                p[0] = std::uint8_t((x * 255) / std::max(1, width - 1));
                p[1] = std::uint8_t((y * 255) / std::max(1, height - 1));
                p[2] = std::uint8_t(((x + y) * 7) % 256);
            }
            p[3] = std::uint8_t(x * 13); // ignored
        }
    return pixels;
}

// Exact values of the BT.709 video-range conversion.
double exactLuma(double b, double g, double r) {
    return 16 + 219.0 / 255 * (0.2126 * r + 0.7152 * g + 0.0722 * b);
}
double exactCb(double b, double g, double r) {
    return 128 + 224.0 / 255 * (b - (0.2126 * r + 0.7152 * g + 0.0722 * b)) / (2 * (1 - 0.0722));
}
double exactCr(double b, double g, double r) {
    return 128 + 224.0 / 255 * (r - (0.2126 * r + 0.7152 * g + 0.0722 * b)) / (2 * (1 - 0.2126));
}

void expectWithinRounding(const std::vector<std::uint8_t>& pixels, std::size_t bytesPerRow,
                          const YuvPlanes& out) {
    const int width = out.width, height = out.height;
    double worstLuma = 0, worstChroma = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = pixels.data() + std::size_t(y) * bytesPerRow + std::size_t(x) * 4;
            worstLuma = std::max(worstLuma,
                                 std::abs(out.y[std::size_t(y) * width + x] - exactLuma(p[0], p[1], p[2])));
        }
    const int chromaWidth = (width + 1) / 2;
    for (int cy = 0; cy < (height + 1) / 2; ++cy)
        for (int cx = 0; cx < chromaWidth; ++cx) {
            double b = 0, g = 0, r = 0;
            // A missing last column or row counts as its neighbour again.
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = std::min(2 * cx + dx, width - 1), y = std::min(2 * cy + dy, height - 1);
                    const std::uint8_t* p = pixels.data() + std::size_t(y) * bytesPerRow + std::size_t(x) * 4;
                    b += p[0] / 4.0, g += p[1] / 4.0, r += p[2] / 4.0;
                }
            const std::size_t at = std::size_t(cy) * chromaWidth + cx;
            worstChroma = std::max({worstChroma, std::abs(out.cb[at] - exactCb(b, g, r)),
                                    std::abs(out.cr[at] - exactCr(b, g, r))});
        }
    // Within one step of the exact value: the rounding of 8-bit samples, nothing else.
    EXPECT_LT(worstLuma, 1.0) << width << " x " << height;
    EXPECT_LT(worstChroma, 1.0) << width << " x " << height;
}

TEST(PlanarYuvConverter, EverySampleWithinRoundingOfTheExactConversion) {
    const struct {
        int width, height, padBytes;
    } cases[] = {{1920, 1080, 0},
                 {1280, 720, 64},
                 {1, 1, 0},
                 {2, 2, 0},
                 {7, 5, 4},
                 {34, 3, 12},
                 {9, 16, 0},
                 // Sixteen, eight and two pixels at a time, then one.
                 {59, 6, 8}};
    for (const auto& c : cases) {
        const std::size_t bytesPerRow = std::size_t(c.width) * 4 + std::size_t(c.padBytes);
        const std::vector<std::uint8_t> pixels = yuvTestPicture(c.width, c.height, bytesPerRow);
        YuvPlanes out(c.width, c.height);
        convertBgraToYuv420(pixels.data(), bytesPerRow, c.width, c.height, out.target());
        expectWithinRounding(pixels, bytesPerRow, out);
    }
}

TEST(PlanarYuvConverter, BandsOfRowsMakeTheSamePictureAsOnePass) {
    const int width = 66, height = 37;
    const std::vector<std::uint8_t> pixels = yuvTestPicture(width, height, width * 4);
    YuvPlanes whole(width, height), banded(width, height);
    convertBgraToYuv420(pixels.data(), width * 4, width, height, whole.target());
    for (int first = 0; first < height; first += 10)
        convertBgraToYuv420Rows(pixels.data(), width * 4, width, height, banded.target(), first, first + 10);
    EXPECT_EQ(whole.y, banded.y);
    EXPECT_EQ(whole.cb, banded.cb);
    EXPECT_EQ(whole.cr, banded.cr);
}

// Parts converted again over planes that hold another picture give, where they lie, the samples of
// converting the whole picture: the writer redoes only what changed.
TEST(PlanarYuvConverter, PartsConvertedOverAnotherPictureMatchTheWholeConversion) {
    const int width = 98, height = 41; // an odd last row, and columns the vector paths do not fill
    const std::vector<std::uint8_t> before = yuvTestPicture(width, height, width * 4 + 8);
    std::vector<std::uint8_t> after = before;
    struct Part {
        int x, y, w, h;
    };
    const Part parts[] = {{0, 0, 16, 16}, {32, 16, 66, 16}, {16, 32, 48, 9}, {96, 0, 2, 41}};
    for (const Part& part : parts)
        for (int y = part.y; y < part.y + part.h; ++y)
            for (int x = part.x; x < part.x + part.w; ++x)
                for (int c = 0; c < 3; ++c) {
                    std::uint8_t& sample = after[std::size_t(y) * (width * 4 + 8) + std::size_t(x) * 4 + c];
                    sample = std::uint8_t(255 - sample + x);
                }
    YuvPlanes whole(width, height), patched(width, height);
    convertBgraToYuv420(after.data(), width * 4 + 8, width, height, whole.target());
    convertBgraToYuv420(before.data(), width * 4 + 8, width, height, patched.target());
    for (const Part& part : parts)
        convertBgraToYuv420Region(after.data(), width * 4 + 8, height, patched.target(), part.x, part.w,
                                  part.y, part.y + part.h);
    EXPECT_EQ(whole.y, patched.y);
    EXPECT_EQ(whole.cb, patched.cb);
    EXPECT_EQ(whole.cr, patched.cr);
}

// The generic scaler (bicubic, as the writer set it up) through the ffmpeg tool: luma within a step
// everywhere; chroma within a step where the colour changes smoothly (at hard colour edges the
// scaler's wider filter rings where the block mean does not).
TEST(PlanarYuvConverter, MatchesTheGenericScalerWithinRounding) {
    const int width = 320, height = 180;
    const std::vector<std::uint8_t> edges = yuvTestPicture(width, height, width * 4);
    std::vector<std::uint8_t> smooth(edges.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = smooth.data() + (std::size_t(y) * width + x) * 4;
            p[0] = std::uint8_t(x * 255 / (width - 1)), p[1] = std::uint8_t(y * 255 / (height - 1));
            p[2] = std::uint8_t((x + 2 * y) * 255 / (width + 2 * height)), p[3] = 255;
        }
    const std::vector<std::uint8_t>* pictures[] = {&smooth, &edges};
    for (const std::vector<std::uint8_t>* picture : pictures) {
        const std::string raw = scratchFolder() + "/yuv-source.bgra";
        writeFileBytes(raw, *picture);
        const std::vector<std::uint8_t> reference =
            commandOutput("ffmpeg -v error -nostdin -f rawvideo -pix_fmt bgra -s " + std::to_string(width) +
                          "x" + std::to_string(height) + " -i '" + raw +
                          "' -sws_flags bicubic -vf scale=out_color_matrix=bt709:out_range=tv -pix_fmt "
                          "yuv420p -f rawvideo -");
        YuvPlanes out(width, height);
        convertBgraToYuv420(picture->data(), width * 4, width, height, out.target());
        ASSERT_EQ(reference.size(), out.y.size() + out.cb.size() + out.cr.size());
        int lumaDifference = 0, chromaDifference = 0;
        for (std::size_t i = 0; i < out.y.size(); ++i)
            lumaDifference = std::max(lumaDifference, std::abs(int(out.y[i]) - int(reference[i])));
        for (std::size_t i = 0; i < out.cb.size(); ++i)
            chromaDifference =
                std::max({chromaDifference, std::abs(int(out.cb[i]) - int(reference[out.y.size() + i])),
                          std::abs(int(out.cr[i]) - int(reference[out.y.size() + out.cb.size() + i]))});
        EXPECT_LE(lumaDifference, 1);
        if (picture == &smooth) {
            EXPECT_LE(chromaDifference, 1);
        }
    }
}

} // namespace
