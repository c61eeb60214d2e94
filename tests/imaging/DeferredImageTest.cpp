// Pictures kept computed on first draw: asking for one computes nothing, the first draw that shows
// any of it computes it once (also when two threads draw it at once) and every later draw reads it
// from memory, a move by part of a pixel stays a move, and what needs no keeping is left as it is.

#include "ImagingTestSupport.h"
#include "platform/imaging/KernelNode.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace vtl;
using namespace vtl::test;

namespace {

// Copies its input and counts the tiles it computed.
class CountingKernel final : public detail::KernelNode {
public:
    CountingKernel(detail::ImageNodeRef input, std::shared_ptr<std::atomic<int>> computed)
        : KernelNode(input->extent(), {input})
        , computed_(std::move(computed)) {}
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        ++*computed_;
        for (int y = 0; y < region.height; ++y)
            std::copy(in[0].row(y), in[0].row(y) + region.width * 4, out.row(y));
    }

private:
    std::shared_ptr<std::atomic<int>> computed_;
};

// A 40 × 30 picture at (3, 4), half transparent in places, computed by a counting kernel.
struct CountedPicture {
    std::shared_ptr<std::atomic<int>> computed = std::make_shared<std::atomic<int>>(0);
    CIImage recipe;

    CountedPicture() {
        auto bitmap = std::make_shared<Bitmap>(40, 30);
        for (int row = 0; row < 30; ++row)
            for (int x = 0; x < 40; ++x)
                bitmap->setPixel(
                    x, row,
                    {std::uint8_t(x * 3), std::uint8_t(row * 4), 60, std::uint8_t(x < 20 ? 255 : 128)});
        const CIImage card = CIImage::imageWithBitmap(bitmap);
        recipe = CIImage::withNode(std::make_shared<CountingKernel>(card.node(), computed))
                     .imageByApplyingTransform(AffineTransform::translation(3, 4));
    }
};

TEST(DeferredImages, TheFirstDrawComputesThePictureAndLaterOnesReadIt) {
    CountedPicture picture;
    const PixelRegion around{0, 0, 50, 40};
    const Rendered expected = render(picture.recipe, around);
    ASSERT_FALSE(expected.bytes.empty());
    picture.computed->store(0);

    const CIImage kept = picture.recipe.imageComputedOnFirstDraw();
    EXPECT_EQ(picture.computed->load(), 0) << "asking for it computes nothing";
    EXPECT_EQ(kept.extent(), Rect(3, 4, 40, 30));
    EXPECT_EQ(kept.retainedPixelBytes(), std::size_t(40 * 30 * 4))
        << "counted at its size before it is computed";
    EXPECT_TRUE(kept.imageComputedOnFirstDraw().isSameImage(kept));

    // Drawn where none of it shows: nothing to compute yet.
    EXPECT_FALSE(render(kept, PixelRegion{100, 100, 10, 10}).bytes.empty());
    EXPECT_EQ(picture.computed->load(), 0);

    for (int draw = 0; draw < 3; ++draw) {
        // A corner, the whole, the whole moved by a transform: the same pixels, computed once.
        EXPECT_TRUE(render(kept, around).bytes == expected.bytes) << draw;
        EXPECT_EQ(picture.computed->load(), 1) << draw;
    }
    const Rendered moved = render(kept.imageByApplyingTransform(AffineTransform::translation(5, 0)), around);
    EXPECT_EQ(moved.at(10, 10), expected.at(5, 10));
    EXPECT_EQ(picture.computed->load(), 1);
    EXPECT_EQ(kept.retainedPixelBytes(), std::size_t(40 * 30 * 4));
}

TEST(DeferredImages, TwoThreadsDrawingAtOnceComputeItOnce) {
    for (int round = 0; round < 20; ++round) {
        CountedPicture picture;
        const CIImage kept = picture.recipe.imageComputedOnFirstDraw();
        const PixelRegion around{0, 0, 50, 40};
        Rendered first, second;
        std::thread other([&] { first = render(kept, around, 1); });
        second = render(kept, around, 1);
        other.join();
        ASSERT_EQ(picture.computed->load(), 1) << round;
        EXPECT_TRUE(first.bytes == second.bytes) << round;
    }
}

TEST(DeferredImages, AMoveByPartOfAPixelIsLeftToTheDraw) {
    CountedPicture picture;
    const CIImage recipe = picture.recipe.imageByApplyingTransform(AffineTransform::translation(0.5, 0.25));
    const PixelRegion around{0, 0, 50, 40};
    const Rendered expected = render(recipe, around);
    const CIImage kept = recipe.imageComputedOnFirstDraw();
    ASSERT_EQ(kept.node()->kind(), detail::ImageNodeKind::Transform);
    EXPECT_EQ(kept.node()->inputs()[0]->kind(), detail::ImageNodeKind::Deferred);
    // Resampled once, as the recipe is: the same pixels, not those of a second resampling.
    EXPECT_TRUE(render(kept, around).bytes == expected.bytes);
}

TEST(DeferredImages, WhatNeedsNoKeepingIsLeftAsItIs) {
    const CIImage inMemory = CIImage::imageWithBitmap(solidBitmap(4, 4, {10, 20, 30, 255}));
    const CIImage infinite = CIImage::imageWithColor(CIColor(1, 0, 0, 1));
    const CIImage beyondTheLimits =
        infinite.imageByCroppingToRect(Rect(0, 0, maximumRegionSidePixels + 1, 2));
    const CIImage empty = CIImage::emptyImage();
    const struct {
        const char* label;
        CIImage image;
    } cases[] = {{"in memory", inMemory},
                 {"infinite", infinite},
                 {"beyond the limits", beyondTheLimits},
                 {"empty", empty}};
    for (const auto& c : cases)
        EXPECT_TRUE(c.image.imageComputedOnFirstDraw().isSameImage(c.image)) << c.label;
    EXPECT_TRUE(CIImage().imageComputedOnFirstDraw().isNull());
}

} // namespace
