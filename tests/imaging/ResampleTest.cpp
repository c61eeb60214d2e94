/*
 * Holds detail::drawTransformed to the bytes that a single QPainter draw of the same picture
 * gives. A patterned source and target are made, drawnWhole paints the source into its own copy of
 * the target through Qt, and drawTransformed then draws into the target itself. The expected
 * pixels have to be taken first, since the second draw changes the buffer both start from. The
 * transforms scale, move, mirror and turn the picture, drawing over the target or replacing it.
 */
#include "platform/imaging/Resample.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

using namespace vtl;

namespace {

constexpr int sourceWidth = 120, sourceHeight = 100;
constexpr int targetWidth = 300, targetHeight = 260;

// Premultiplied B, G, R, A pixels, rows stored top first, each pixel telling where it is.
std::vector<std::uint8_t> patternPixels(int width, int height, int seed) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(row) * width + x) * 4];
            // Alpha runs from 60 to 255, and each colour is taken modulo alpha + 1 so that it
            // cannot exceed alpha, as premultiplied pixels require. At x 40, row 20, seed 3, alpha
            // is 60 + 223 % 196 = 87 and blue is 283 % 88 = 19.
            const int alpha = 60 + (x * 3 + row * 5 + seed) % 196;
            p[0] = std::uint8_t((x * 7 + seed) % (alpha + 1));
            p[1] = std::uint8_t((row * 11) % (alpha + 1));
            p[2] = std::uint8_t((x + row) % (alpha + 1));
            p[3] = std::uint8_t(alpha);
        }
    return pixels;
}

// What one painter draw of the whole picture gives: image space has y up, stored rows top first.
std::vector<std::uint8_t> drawnWhole(const std::vector<std::uint8_t>& source,
                                     std::vector<std::uint8_t> target, const PixelRegion& sourceRegion,
                                     const PixelRegion& targetRegion, const AffineTransform& t, bool over) {
    const QImage from(source.data(), sourceWidth, sourceHeight, sourceWidth * 4,
                      QImage::Format_ARGB32_Premultiplied);
    // The image wraps the vector's own storage, so what the painter draws lands in the pixels
    // returned.
    QImage into(target.data(), targetWidth, targetHeight, targetWidth * 4,
                QImage::Format_ARGB32_Premultiplied);
    // With the source region at y 15 and 100 rows high, stored row 0 has its top edge at y 115 and
    // the last row ends at 15.
    const QTransform sourceToImage(1, 0, 0, -1, sourceRegion.x, sourceRegion.y + sourceRegion.height);
    const QTransform imageToTarget(1, 0, 0, -1, -targetRegion.x, targetRegion.y + targetRegion.height);
    // When replacing, target pixels the picture does not reach are expected to end up transparent,
    // not to keep their old colour.
    if (!over) into.fill(Qt::transparent);
    QPainter painter(&into);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // QTransform products apply the left factor first: stored source to image space, then the
    // case's transform, then image space to stored target rows.
    painter.setTransform(sourceToImage * QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty) * imageToTarget);
    painter.drawImage(QPointF(0, 0), from);
    painter.end();
    return target;
}

struct ResampleCase {
    const char* name;
    AffineTransform transform;
    bool over;
};

void PrintTo(const ResampleCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawTransformed : public ::testing::TestWithParam<ResampleCase> {};

// Tall pictures are drawn a band of rows at a time; what lands must be what one draw of the whole
// picture gives, to the byte, wherever the bands fall.
TEST_P(DrawTransformed, GivesWhatOneDrawOfTheWholePictureGives) {
    const ResampleCase& c = GetParam();
    // The two regions start at different places, some below zero, so an origin left out or swapped
    // shifts the result.
    const PixelRegion sourceRegion{-30, 15, sourceWidth, sourceHeight};
    const PixelRegion targetRegion{20, -10, targetWidth, targetHeight};
    const std::vector<std::uint8_t> source = patternPixels(sourceWidth, sourceHeight, 3);
    std::vector<std::uint8_t> target = patternPixels(targetWidth, targetHeight, 7);
    const std::vector<std::uint8_t> expected =
        drawnWhole(source, target, sourceRegion, targetRegion, c.transform, c.over);

    detail::drawTransformed(
        spanOverTopFirstRows<const std::uint8_t>(source.data(), sourceWidth, sourceHeight, sourceWidth * 4),
        sourceRegion, c.transform,
        spanOverTopFirstRows(target.data(), targetWidth, targetHeight, targetWidth * 4), targetRegion,
        c.over);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < target.size(); ++i)
        differing += target[i] != expected[i];
    EXPECT_EQ(differing, 0u) << c.name;
    EXPECT_NE(target, patternPixels(targetWidth, targetHeight, 7)) << "nothing was drawn";
}

AffineTransform scaled(double sx, double sy, double tx, double ty) {
    return AffineTransform{sx, 0, 0, sy, tx, ty};
}

// The case beyond the top and bottom maps y 15 … 115 to −69.3 … 270.7, past both ends of the
// target's −10 … 250.
INSTANTIATE_TEST_SUITE_P(
    Transforms, DrawTransformed,
    ::testing::Values(ResampleCase{"enlarged", scaled(1.37, 1.37, 81.3, 7.6), true},
                      ResampleCase{"enlarged, replacing", scaled(1.37, 1.37, 81.3, 7.6), false},
                      ResampleCase{"reduced", scaled(0.53, 0.61, 140.2, 90.7), true},
                      ResampleCase{"moved by a fraction", scaled(1, 1, 100.5, 60.25), true},
                      ResampleCase{"mirrored", scaled(-1.2, 1.1, 330.4, 20.2), true},
                      ResampleCase{"upside down", scaled(1.1, -1.3, 90.4, 250.8), false},
                      ResampleCase{"beyond the top and bottom", scaled(1.5, 3.4, 60, -120.3), true},
                      ResampleCase{"turned", AffineTransform{0.9, 0.42, -0.42, 0.9, 160.7, 30.1}, true}),
    [](const ::testing::TestParamInfo<ResampleCase>& info) {
        std::string name = info.param.name;
        // GoogleTest takes only letters, digits and underscores in these names, so "enlarged,
        // replacing" becomes "enlarged__replacing".
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

} // namespace
