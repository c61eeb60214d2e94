// Pictures scaled or moved by part of a pixel, drawn a band of rows at a time from a picture made
// once for their phase: a picture at a phase already made is not made again, draws at other phases
// or scales get pictures of their own, the first draws of a phase are left to the context, what is
// kept stays within its limit and goes with its source, and every frame is what resampling each
// picture where it lies gives, within a level.

#include "platform/imaging/PhasePictures.h"

#include "ImagingTestSupport.h"
#include "platform/imaging/CIContext.h"
#include "platform/imaging/Evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace vtl;

namespace {

constexpr int phaseTargetWidth = 360, phaseTargetHeight = 260, phaseBandRows = 64;

// A card with hard edges: opaque inside a clear margin, its colours telling where they are.
CIImage hardEdgedCard() {
    auto bitmap = std::make_shared<Bitmap>(42, 26);
    for (int row = 0; row < 26; ++row)
        for (int x = 0; x < 42; ++x) {
            const bool inside = x > 0 && x < 41 && row > 0 && row < 25;
            bitmap->setPixel(x, row,
                             inside ? Bitmap::Pixel{std::uint8_t(x * 6), std::uint8_t(row * 9), 120, 255}
                                    : Bitmap::Pixel{0, 0, 0, 0});
        }
    return CIImage::imageWithBitmap(bitmap);
}

// A soft black shadow made on first draw, kept as its alpha alone as shapes' shadows are.
CIImage softShadow() {
    auto bitmap = std::make_shared<Bitmap>(70, 60);
    for (int row = 0; row < 60; ++row)
        for (int x = 0; x < 70; ++x) {
            const double dx = std::max(0.0, std::fabs(x - 35.0) - 12),
                         dy = std::max(0.0, std::fabs(row - 30.0) - 8);
            bitmap->setPixel(x, row, {0, 0, 0, std::uint8_t(204 * std::exp(-(dx * dx + dy * dy) / 98.0))});
        }
    return CIImage::imageMadeOnFirstDraw(PixelRegion{0, 0, 70, 60},
                                         [bitmap] { return CIImage::imageWithBitmap(bitmap); });
}

// Opaque pixels of every colour, so that every over shows.
std::vector<std::uint8_t> phaseBackdrop() {
    std::vector<std::uint8_t> pixels(std::size_t(phaseTargetWidth) * phaseTargetHeight * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 4 == 3 ? 255 : std::uint8_t((i * 37 / 4 + i % 4 * 50) % 256);
    return pixels;
}

struct PhaseDraw {
    CIImage image;
    // Target pixels.
    Rect into;
};

// The image scaled by `scale` with its lower-left corner at (x, y).
PhaseDraw phaseDraw(const CIImage& image, double scale, double x, double y) {
    const Rect extent = image.extent();
    return {image, Rect(x, y, extent.width() * scale, extent.height() * scale)};
}

RasterTarget phaseTarget(std::vector<std::uint8_t>& pixels) {
    return {pixels.data(), phaseTargetWidth, phaseTargetHeight, std::size_t(phaseTargetWidth) * 4};
}

// As the side-by-side drawing draws: the pictures' phases asked for first, the pictures made, then
// a band of rows at a time each draw from its phase's picture, or by the context where it has none.
std::vector<std::uint8_t> drawnFromPhases(PhasePictures& pictures, const std::vector<PhaseDraw>& draws) {
    std::vector<std::uint8_t> pixels = phaseBackdrop();
    const RasterTarget target = phaseTarget(pixels);
    std::unique_ptr<CIContext> context = CIContext::contextWithTarget(target, {1, nullptr});
    std::vector<CIImage> images;
    for (const PhaseDraw& draw : draws)
        images.push_back(draw.image);
    computeDeferredPictures(images, 1);
    const PixelRegion bounds{0, 0, phaseTargetWidth, phaseTargetHeight};
    std::vector<std::optional<PhasePictures::Draw>> served;
    for (const PhaseDraw& draw : draws)
        served.push_back(pictures.prepare(draw.image, draw.into, draw.image.extent(), bounds));
    pictures.makePending(2);
    for (int bottom = 0; bottom < phaseTargetHeight; bottom += phaseBandRows) {
        const PixelRegion within{0, bottom, phaseTargetWidth,
                                 std::min(phaseBandRows, phaseTargetHeight - bottom)};
        for (std::size_t i = 0; i < draws.size(); ++i) {
            if (served[i] && PhasePictures::drawWithin(*served[i], target.span(), within)) continue;
            EXPECT_TRUE(
                context->drawImageWithin(draws[i].image, draws[i].into, draws[i].image.extent(), within));
        }
    }
    served.clear();
    pictures.trim();
    return pixels;
}

// Each picture resampled where it lies, one after the other.
std::vector<std::uint8_t> resampledWhereTheyLie(const std::vector<PhaseDraw>& draws) {
    std::vector<std::uint8_t> pixels = phaseBackdrop();
    std::unique_ptr<CIContext> context = CIContext::contextWithTarget(phaseTarget(pixels), {1, nullptr});
    for (const PhaseDraw& draw : draws)
        EXPECT_TRUE(context->drawImage(draw.image, draw.into, draw.image.extent()));
    return pixels;
}

int largestPhaseDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

TEST(PhasePictures, APictureAtAPhaseAlreadyMadeIsNotMadeAgain) {
    const CIImage card = hardEdgedCard();
    struct Case {
        const char* name;
        std::vector<PhaseDraw> draws;
        // Drawn this many times over, by one set of pictures.
        int rounds;
        std::uint64_t made, reused;
    };
    const auto atOnePhase = [&](double scale, double fractionX, double fractionY, int count, int from = 0) {
        std::vector<PhaseDraw> draws;
        for (int k = from; k < from + count; ++k)
            draws.push_back(phaseDraw(card, scale, 10 + fractionX + 37 * k, 20 + fractionY + 11 * k));
        return draws;
    };
    const auto joined = [](std::vector<PhaseDraw> a, const std::vector<PhaseDraw>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<PhaseDraw> ownPhases;
    for (int k = 0; k < 5; ++k)
        ownPhases.push_back(phaseDraw(card, 1.3, 10 + 37.1 * k, 20.5 + 11 * k));
    const Case cases[] = {
        // The first two draws of a phase are left to the context, the third has it made, the
        // fourth and fifth take it; drawn again, every draw takes it.
        {"five whole pixels apart, at one phase", atOnePhase(1.3, 0.25, 0.5, 5), 2, 1, 2 + 5},
        {"three at each of two phases",
         joined(atOnePhase(1.3, 0.25, 0.5, 3), atOnePhase(1.3, 0.75, 0.5, 3, 3)), 2, 2, 6},
        {"three at each of two scales",
         joined(atOnePhase(1.3, 0.25, 0.5, 3), atOnePhase(1.31, 0.25, 0.5, 3, 3)), 1, 2, 0},
        {"the view's scale, whole pixels apart", atOnePhase(1.97, 0, 0, 4), 1, 1, 1},
        {"each at a phase of its own", ownPhases, 2, 0, 0},
        {"moved by whole pixels only", atOnePhase(1, 0, 0, 6), 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhasePictures pictures;
        for (int round = 0; round < c.rounds; ++round)
            EXPECT_LE(
                largestPhaseDifference(drawnFromPhases(pictures, c.draws), resampledWhereTheyLie(c.draws)),
                1);
        EXPECT_EQ(pictures.madeCount(), c.made);
        EXPECT_EQ(pictures.reusedCount(), c.reused);
    }
}

TEST(PhasePictures, FramesAreWhatResamplingEachPictureWhereItLiesGives) {
    const CIImage card = hardEdgedCard(), shadow = softShadow();
    struct Case {
        const char* name;
        double scale;
    };
    // The view's scales: a small window's, a large one's, the canvas at its size, zoomed in.
    const Case cases[] = {{"reduced", 0.457},
                          {"reduced a little", 0.807},
                          {"at its size", 1},
                          {"enlarged", 1.25},
                          {"nearly doubled", 1.97}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shadowed cards over each other at whole canvas units, as shapes lie on the canvas: some
        // share a phase of the view, some do not.
        std::vector<PhaseDraw> draws;
        for (int k = 0; k < 24; ++k) {
            const double x = 3 + (k * 37) % 120, y = 2 + (k * 23) % 90;
            draws.push_back(phaseDraw(shadow, c.scale, (x + 5.6569) * c.scale, (y - 5.6569) * c.scale));
            draws.push_back(phaseDraw(card, c.scale, x * c.scale, y * c.scale));
        }
        for (int k = 0; k < 6; ++k)
            draws.push_back(phaseDraw(shadow, c.scale, 40.3 + 20 * k, 30.7));
        PhasePictures pictures;
        const std::vector<std::uint8_t> drawn = drawnFromPhases(pictures, draws);
        EXPECT_GT(pictures.madeCount(), 0u) << "no draw was served by a picture";
        EXPECT_LE(largestPhaseDifference(drawn, resampledWhereTheyLie(draws)), 1);
    }
}

TEST(PhasePictures, KeptPicturesStayWithinTheirLimitAndGoWithTheirSource) {
    const CIImage card = hardEdgedCard();
    std::vector<PhaseDraw> draws;
    for (int phase = 0; phase < 4; ++phase)
        for (int k = 0; k < 3; ++k)
            draws.push_back(phaseDraw(card, 1.5, 10 + 0.125 * phase + 60 * k, 20 + 40 * phase));
    // Room for about two pictures of 64 × 40 pixels.
    PhasePictures pictures(2 * 64 * 40 * 4 + 100);
    drawnFromPhases(pictures, draws);
    EXPECT_EQ(pictures.madeCount(), 4u);
    EXPECT_GT(pictures.keptBytes(), 0u);
    EXPECT_LE(pictures.keptBytes(), std::size_t(2 * 64 * 40 * 4 + 100));

    // A source let go of takes its pictures with it.
    PhasePictures owned;
    {
        const CIImage shortLived = hardEdgedCard();
        std::vector<PhaseDraw> once;
        for (int k = 0; k < 3; ++k)
            once.push_back(phaseDraw(shortLived, 1.5, 10.25 + 60 * k, 20));
        drawnFromPhases(owned, once);
        EXPECT_EQ(owned.madeCount(), 1u);
    }
    owned.trim();
    EXPECT_EQ(owned.keptBytes(), 0u);
}

} // namespace
