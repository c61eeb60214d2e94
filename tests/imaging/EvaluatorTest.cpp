/*
 * Draws image recipes into memory and compares the bytes with a reference: pixels worked out by
 * hand, a plain loop, or the same recipe drawn another way, for example with another number of
 * workers. The sources are bitmaps made by formula, so a test can make an untouched second copy of
 * a target instead of saving it first. Drawing goes through the render helper, through a context
 * over a raster target, or straight through a CPUTileEvaluator. Bitmaps store their top row first
 * while image y runs upwards, so comparisons between the two convert the row. The built-in filters
 * must be registered before one is looked up by name.
 */
#include "ImagingTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/imaging/CIContextWrapper.h"
#include "platform/imaging/CIImageTools.h"
#include "platform/imaging/FilterRegistry.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace vtl;
using namespace vtl::test;

namespace {

// A bitmap whose pixel (x, row) encodes its position, rows top first as stored.
BitmapRef gradientBitmap(int w, int h) {
    // Blue carries the column and green the row, both modulo 256: column 5 gives 35 and column 37
    // gives 259 - 256 = 3. Red and alpha are constant.
    auto b = std::make_shared<Bitmap>(w, h);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            b->setPixel(x, row, {std::uint8_t(x * 7), std::uint8_t(row * 5), 40, 255});
    return b;
}

TEST(ImageSpace, StoredRowsTopFirstMapToImageRowsFromTheBottom) {
    EXPECT_EQ(storedRowForImageY(0, 10), 9);
    EXPECT_EQ(storedRowForImageY(9, 10), 0);
    // Three rows of 8 bytes, each holding two pixels of four bytes.
    std::uint8_t pixels[3 * 8] = {};
    pixels[0] = 1;  // stored row 0: the top
    pixels[16] = 3; // stored row 2: the bottom
    // The span turns the order over without moving bytes: its row 0 is the last stored row, so the
    // 3 written at byte 16 comes first.
    ConstPixelSpan span = spanOverTopFirstRows<const std::uint8_t>(pixels, 2, 3, 8);
    EXPECT_EQ(span.row(0)[0], 3);
    EXPECT_EQ(span.row(2)[0], 1);

    // A bitmap's top row is the top of the image's extent.
    CIImage image = CIImage::imageWithBitmap(gradientBitmap(6, 4));
    EXPECT_EQ(image.extent(), Rect(0, 0, 6, 4));
    Rendered r = render(image, {0, 0, 6, 4});
    // Channel 1 is green, five times the stored row. Image row 3 is therefore stored row 0 and
    // gives 0, and image row 0 is stored row 3 and gives 15.
    EXPECT_EQ(r.at(2, 3)[1], 0);  // stored row 0
    EXPECT_EQ(r.at(2, 0)[1], 15); // stored row 3
}

TEST(ImageSpace, ContextsDrawIntoTargetsRowsTopFirst) {
    Bitmap target(8, 6);
    CIImage red = CIImage::imageWithColor(CIColor(1, 0, 0, 1));
    // The context draws straight into the bitmap's memory, so the target must outlive it. It is
    // handed back to the wrapper at the end of the test.
    auto context =
        CIContextWrapper::sharedCIContextWrapper().newCIContextWithTarget(RasterTarget::over(target));
    ASSERT_TRUE(CIContextWrapper::sharedCIContextWrapper().drawCIImage(red, *context, Rect(0, 0, 2, 1),
                                                                       Rect(0, 0, 2, 1)));
    // Image row 0 of a target six rows high is stored row 5. The two checks after it make sure
    // that nothing was drawn above or to the right of the 2 × 1 rectangle.
    EXPECT_EQ(target.pixelAt(0, 5), (Bitmap::Pixel{0, 0, 255, 255})); // bottom row as stored last
    EXPECT_EQ(target.pixelAt(0, 0), Bitmap::Pixel{});
    EXPECT_EQ(target.pixelAt(2, 5), Bitmap::Pixel{});

    // Source-over onto what is there; a source rectangle scales onto the destination.
    CIImage halfBlue = CIImage::imageWithColor(CIColor(0, 0, 1, 0.5));
    // One unit of the source is stretched over all 8 × 6 pixels.
    ASSERT_TRUE(context->drawImage(halfBlue, Rect(0, 0, 8, 6), Rect(0, 0, 1, 1)));
    // Half blue is (128, 0, 0, 128) when premultiplied. Over opaque red, 255 * (255 - 128) / 255 =
    // 127 of the red remains and the alpha is 128 + 127 = 255; over a clear pixel the blue stays
    // as it is.
    EXPECT_EQ(target.pixelAt(0, 5), (Bitmap::Pixel{128, 0, 127, 255}));
    EXPECT_EQ(target.pixelAt(7, 0), (Bitmap::Pixel{128, 0, 0, 128}));

    // Refused: an infinite image needs a finite source rectangle.
    Status refused = context->drawImage(red, Rect(0, 0, 8, 6), red.extent());
    EXPECT_FALSE(refused);
    EXPECT_FALSE(context->drawImage(red, Rect(0, 0, 8, 6), Rect(0, 0, NAN, 1)));
    CIContextWrapper::sharedCIContextWrapper().releaseCIContext(std::move(context));
}

// A recipe with every kind of node, rendered with 1, 2 and 8 workers.
TEST(Evaluator, OutputIsTheSameForAnyNumberOfWorkers) {
    registerBuiltinFilters();
    CIImage card = CIImage::imageWithBitmap(gradientBitmap(300, 200));
    auto blur = CIFilter::filterWithName("CIGaussianBlur");
    blur->setValue("inputImage", card);
    blur->setValue("inputRadius", 4.0);
    CIImage turned = vtltools::imageByRotatingByDegrees(blur->outputImage(), 33, 0.8, nullptr);
    auto matrix = CIFilter::filterWithName("CIColorMatrix");
    matrix->setValue("inputImage", turned);
    // The new red is 0.2 of the red, 0.7 of the green and 0.1 of the blue.
    matrix->setValue("inputRVector", CIVector{0.2, 0.7, 0.1, 0});
    CIImage shadowed = vtltools::imageByAddingShadowWithRadius(matrix->outputImage(), 6, CIColor(0, 0, 0, 1),
                                                               Size{5, -5}, 0.6);
    // Listed from the bottom up. The plain colour is infinite, so it is cropped to give the recipe
    // a finite extent.
    const CIImage layers[] = {
        CIImage::imageWithColor(CIColor(0.1, 0.2, 0.3, 1)).imageByCroppingToRect(Rect(-50, -50, 700, 500)),
        shadowed, card.imageByApplyingTransform(AffineTransform::translation(400, 20))};
    CIImage recipe = vtltools::imageFromImages(layers);
    // Wider and lower than the layers, whose content ends at x = 700, so empty parts are compared
    // between workers too.
    PixelRegion region{-40, -30, 1300, 300};
    Rendered one = render(recipe, region, 1);
    ASSERT_FALSE(one.bytes.empty());
    for (int workers : {2, 8}) {
        Rendered many = render(recipe, region, workers);
        EXPECT_TRUE(one.bytes == many.bytes) << workers;
    }
    // Something was drawn where the turned card lies, and the moved card is exact.
    EXPECT_GT(one.alpha(150, 100), 0);
    // The moved card's column 5 has a blue of 5 * 7 = 35, while the colour beneath it would give
    // about 77; this also shows that later layers lie on top.
    EXPECT_EQ(one.at(405, 20 + 199)[0], 35);
}

// Premultiplied pixels with every alpha, clear and opaque among them, as stored rows.
std::shared_ptr<Bitmap> patternedBitmap(int w, int h, int seed) {
    // The same size and seed give the same bytes again, which lets tests recreate a target as it
    // was before drawing.
    auto b = std::make_shared<Bitmap>(w, h);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            int a = (x * 3 + row * 5 + seed) & 255;
            // The remainder by a + 1 keeps a colour from exceeding its alpha, so the pixels are
            // valid premultiplied ones and a clear pixel is zero throughout.
            auto c = [&](int k) { return std::uint8_t((x * k + row + seed) % (a + 1)); };
            b->setPixel(x, row, {c(7), c(11), c(13), std::uint8_t(a)});
        }
    return b;
}

// Opaque but for a translucent pixel now and then: long opaque runs broken at every offset.
std::shared_ptr<Bitmap> mostlyOpaqueBitmap(int w, int h) {
    std::shared_ptr<Bitmap> b = patternedBitmap(w, h, 5);
    // In each row every 41st pixel keeps its patterned value: in row 0 those at x = 0, 41, 82, in
    // row 1 those at 25, 66, 107. The shift from row to row puts the breaks at changing offsets.
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            if ((x * 3 + row * 7) % 41 != 0) {
                Bitmap::Pixel p = b->pixelAt(x, row);
                b->setPixel(x, row, {std::uint8_t(p.r | 1), p.g, std::uint8_t(255 - p.b), 255});
            }
    return b;
}

// An over of pictures straight from memory, across bands and tiles and in both row orders, is the
// exact premultiplied over for any number of workers.
TEST(Evaluator, OverOfPicturesInMemoryIsExactForAnyWorkers) {
    constexpr int w = 700, h = 150;
    // Larger than the target, so that after a move of 13 to the left the picture still reaches the
    // right edge: 720 - 13 = 707.
    BitmapRef pictures = patternedBitmap(w + 20, h + 10, 1);
    CIImage stored = CIImage::imageWithBitmap(pictures);
    CIImage opaque = CIImage::imageWithBitmap(mostlyOpaqueBitmap(w + 20, h + 10));
    CPUTileEvaluator evaluator(1);
    // Gives the same pixels held in the other row order, so both directions of reading from memory
    // are drawn.
    Result<CIImage> bottomFirst = materialize(stored, evaluator); // rows run upwards in memory
    ASSERT_TRUE(bottomFirst);
    struct Case {
        const char* name;
        CIImage image;
        int dx, dy; // where the image's pixel lands in the target, image space
        // False where the picture is resampled; such a case is compared between numbers of workers
        // but not with the plain loop.
        bool exact;
    };
    const Case cases[] = {
        {"stored rows", stored, 0, 0, true},
        {"mostly opaque", opaque, 0, 0, true},
        {"mostly opaque, moved", opaque.imageByApplyingTransform(AffineTransform::translation(-3, 2)), -3, 2,
         true},
        {"rows bottom first", *bottomFirst, 0, 0, true},
        {"cropped", stored.imageByCroppingToRect(Rect(30, 12, 500, 100)), 0, 0, true},
        {"moved by whole pixels", stored.imageByApplyingTransform(AffineTransform::translation(-13, 7)), -13,
         7, true},
        {"turned", vtltools::imageByRotatingByDegrees(stored, 21, 0.9, nullptr), 0, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> results;
        for (int workers : {1, 2, 8}) {
            // Starts from a pattern with varied alphas, so the picture is blended with something
            // and not laid on a clear target.
            std::shared_ptr<Bitmap> target = patternedBitmap(w, h, 77);
            auto context = CIContext::contextWithTarget(RasterTarget::over(*target), {workers, nullptr});
            ASSERT_TRUE(context->drawImage(c.image, Rect(0, 0, w, h), Rect(0, 0, w, h))) << c.name;
            results.emplace_back(target->data(), target->data() + target->bytesPerRow() * std::size_t(h));
            // One comparison with the plain loop is enough, since the results for 2 and 8 workers
            // must equal this one byte for byte.
            if (!c.exact || workers != 1) continue;
            // The source by itself on a clear ground, which supplies the premultiplied colours and
            // alphas for the formula below.
            Rendered source = render(c.image, {0, 0, w, h}, 1);
            BitmapRef before = patternedBitmap(w, h, 77);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    std::array<int, 4> s = source.at(x, y);
                    Bitmap::Pixel d = before->pixelAt(x, storedRowForImageY(y, h));
                    Bitmap::Pixel o = target->pixelAt(x, storedRowForImageY(y, h));
                    const std::uint8_t dc[4] = {d.b, d.g, d.r, d.a}, oc[4] = {o.b, o.g, o.r, o.a};
                    // Each channel is the source plus the target scaled by what the source lets
                    // through, rounded once and held to 255. With a source of 64 at alpha 128 over
                    // 200, 200 * 127 / 255 = 99.6 rounds to 100 and the result is 164.
                    for (int k = 0; k < 4; ++k)
                        wrong +=
                            oc[k] != std::min(255, s[k] + int(std::lround(dc[k] * (255 - s[3]) / 255.0)));
                }
            EXPECT_EQ(wrong, 0) << c.name;
        }
        EXPECT_TRUE(results[0] == results[1]) << c.name;
        EXPECT_TRUE(results[0] == results[2]) << c.name;
    }
}

// Drawing over a cleared target in one pass gives the bytes of clearing it and drawing over, for
// pictures that cover the target whole or in part, moved, scaled, filtered or not drawn at all.
TEST(Evaluator, DrawingOverAClearedTargetEqualsClearingThenDrawingOver) {
    constexpr int w = 640, h = 300;
    CIImage picture = CIImage::imageWithBitmap(patternedBitmap(w, h, 3));
    CIImage opaque = CIImage::imageWithBitmap(mostlyOpaqueBitmap(w, h));
    registerBuiltinFilters();
    auto blur = CIFilter::filterWithName("CIGaussianBlur");
    blur->setValue("inputImage", opaque);
    blur->setValue("inputRadius", 4.0);
    const Rect all(0, 0, w, h);
    struct Case {
        const char* name;
        CIImage image;
        Rect into, from;
        // Whether the draw is expected to succeed. An empty image or one outside the target counts
        // as drawn, and a rectangle with NaN is refused.
        bool drawable;
    };
    const Case cases[] = {
        {"covers all", opaque, all, all, true},
        {"translucent, covers all", picture, all, all, true},
        {"scaled up over all", opaque, all, Rect(40, 20, 320, 150), true},
        {"turned", vtltools::imageByRotatingByDegrees(opaque, 9, 1.2, nullptr), all, all, true},
        {"filtered", blur->outputImage(), all, all, true},
        {"part of the target", opaque, Rect(30, 40, 200, 100), Rect(0, 0, 200, 100), true},
        {"outside the target", opaque, Rect(w + 10, 0, 50, 50), Rect(0, 0, 50, 50), true},
        {"empty image", CIImage::emptyImage(), all, all, true},
        {"refused rectangle", opaque, all, Rect(0, 0, NAN, 1), false},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> results;
        for (DrawMode mode : {DrawMode::SourceOver, DrawMode::ClearAndSourceOver}) {
            // Both runs start from old content. It is cleared by hand for SourceOver and left in
            // place for ClearAndSourceOver, which has to remove it itself.
            std::shared_ptr<Bitmap> target = patternedBitmap(w, h, 11);
            if (mode == DrawMode::SourceOver)
                std::fill(target->data(), target->data() + target->byteCount(), 0);
            auto context = CIContext::contextWithTarget(RasterTarget::over(*target), {2, nullptr});
            EXPECT_EQ(bool(context->drawImage(c.image, c.into, c.from, mode)), c.drawable) << c.name;
            results.emplace_back(target->data(), target->data() + target->byteCount());
        }
        // Holds for the refused rectangle too, so ClearAndSourceOver must leave a cleared target
        // even when it draws nothing.
        EXPECT_TRUE(results[0] == results[1]) << c.name;
    }
}

// An evaluator keeps its intermediate pictures for the next draws: what it drew before never shows
// through, whatever the sizes drawn in between.
TEST(Evaluator, DrawingAgainGivesWhatAFreshEvaluatorGives) {
    registerBuiltinFilters();
    // Lives through all the cases, unlike the fresh evaluator made for each one.
    CPUTileEvaluator reused(2);
    struct Case {
        int width, height, seed;
        const char* filter;
    };
    // The 300 × 200 size comes back with another seed after smaller and differently shaped
    // pictures, so leftovers of an earlier draw would differ from what belongs there.
    const Case cases[] = {
        {300, 200, 1, "CIZoomBlur"},    {120, 90, 2, "CIGaussianBlur"}, {300, 200, 3, "CIZoomBlur"},
        {640, 60, 4, "CIGaussianBlur"}, {300, 200, 5, "CIZoomBlur"},
    };
    for (const Case& c : cases) {
        auto f = CIFilter::filterWithName(c.filter);
        f->setValue("inputImage", CIImage::imageWithBitmap(patternedBitmap(c.width, c.height, c.seed)));
        const CIImage image = f->outputImage();
        const PixelRegion region{0, 0, c.width, c.height};
        auto drawWith = [&](CPUTileEvaluator& evaluator) {
            std::vector<std::uint8_t> pixels(std::size_t(c.width) * c.height * 4, 0xab);
            // The stride is positive, so image row 0 is the first row in memory, the reverse of a
            // bitmap's order.
            PixelSpan span{pixels.data(), std::ptrdiff_t(c.width) * 4, c.width, c.height};
            EXPECT_TRUE(evaluator.draw(image, region, span, DrawMode::Copy)) << c.filter << " " << c.seed;
            return pixels;
        };
        CPUTileEvaluator fresh(2);
        EXPECT_TRUE(drawWith(reused) == drawWith(fresh)) << c.filter << " " << c.seed;
    }
}

TEST(Evaluator, MaterializedImagesHoldTheSamePixels) {
    registerBuiltinFilters();
    CPUTileEvaluator evaluator(2);
    CIImage card = CIImage::imageWithBitmap(gradientBitmap(40, 30));
    CIImage recipe =
        vtltools::imageWithAlpha(card, 0.5).imageByApplyingTransform(AffineTransform::translation(3, 4));
    Result<CIImage> computed = materialize(recipe, evaluator);
    ASSERT_TRUE(computed);
    EXPECT_EQ(computed->extent(), Rect(3, 4, 40, 30));
    // A raster node holds finished pixels, so the recipe that led to it is no longer evaluated on
    // drawing.
    EXPECT_EQ(computed->node()->kind(), detail::ImageNodeKind::Raster);
    // Larger than the extent on every side, so the clear surroundings are compared as well as the
    // picture.
    PixelRegion region{0, 0, 50, 40};
    EXPECT_TRUE(render(*computed, region).bytes == render(recipe, region).bytes);

    CIImage infinite = CIImage::imageWithColor(CIColor(1, 1, 1, 1));
    // An infinite image has no finite size to store, so it is refused unless a rectangle says
    // which part to take.
    EXPECT_FALSE(materialize(infinite, evaluator));
    Result<CIImage> part = materialize(infinite, evaluator, Rect(0, 0, 3, 3));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->extent(), Rect(0, 0, 3, 3));
}

// Bad numbers from documents: no crash, no allocation beyond the limits, a defined result.
TEST(Evaluator, BadNumbersGiveEmptyOrClampedImages) {
    registerBuiltinFilters();
    // Silences the log for this test; the former sink has to be put back at the end, as it is
    // shared with the tests that follow.
    LogSink previous = setLogSink([](std::string_view) {});
    CIImage card = CIImage::imageWithBitmap(gradientBitmap(20, 20));
    // Besides NaN and the infinities there are finite numbers far beyond any picture size and a
    // plain negative one, which checks for finiteness alone would let through.
    const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 1e12, -5};
    for (double v : bad) {
        SCOPED_TRACE(v);
        // Transforms with the number in every place.
        for (int place = 0; place < 6; ++place) {
            AffineTransform t;
            // Pointers to the six terms let the loop spoil one of them at a time.
            double* terms[] = {&t.a, &t.b, &t.c, &t.d, &t.tx, &t.ty};
            *terms[place] = v;
            CIImage moved = card.imageByApplyingTransform(t);
            EXPECT_FALSE(moved.isNull());
            Rendered r = render(moved, {-10, -10, 60, 60});
            EXPECT_FALSE(r.bytes.empty());
        }
        // The number serves as the left edge and as the height, so one rectangle tests a bad
        // position and a bad size together.
        CIImage cropped = card.imageByCroppingToRect(Rect(v, 0, 10, v));
        EXPECT_FALSE(render(cropped, {0, 0, 20, 20}).bytes.empty());

        auto blur = CIFilter::filterWithName("CIGaussianBlur");
        blur->setValue("inputImage", card);
        blur->setValue("inputRadius", v);
        CIImage blurred = blur->outputImage();
        EXPECT_FALSE(render(blurred, {0, 0, 20, 20}).bytes.empty());

        CIImage frame = vtltools::imageWithRoundedFrameOfSize(Size{v, 30}, v, v, Color::black());
        EXPECT_FALSE(frame.isNull());
        CIImage rect = vtltools::imageWithRoundedRectOfSize(Size{40, v}, v, Color::black(), v);
        EXPECT_FALSE(rect.isNull());
        CIImage alpha = vtltools::imageWithAlpha(card, v);
        EXPECT_FALSE(render(alpha, {0, 0, 20, 20}).bytes.empty());
        CIImage turned = vtltools::imageByRotatingByDegrees(card, v, v, nullptr);
        EXPECT_FALSE(render(turned, {0, 0, 20, 20}).bytes.empty());
        CIImage hole = vtltools::imageOfSize(Size{30, 30}, Point{v, 5}, v, Color::black(), 1);
        EXPECT_FALSE(render(hole, {0, 0, 30, 30}).bytes.empty());
        CIImage shadow = vtltools::imageByAddingShadowWithRadius(card, v, CIColor(0, 0, 0, 1), Size{v, v}, v);
        EXPECT_FALSE(render(shadow, {0, 0, 20, 20}).bytes.empty());
    }
    // Regions beyond the limits are refused, not allocated.
    CPUTileEvaluator evaluator(2);
    // The region asked for below would need 2^20 * 2^20 * 4 bytes, or 4 TiB, while this buffer
    // holds one pixel. The draw must therefore be refused before a byte is written.
    std::uint8_t pixel[4];
    EXPECT_FALSE(
        evaluator.draw(card, {0, 0, 1 << 20, 1 << 20}, {pixel, 4, 1 << 20, 1 << 20}, DrawMode::Copy));
    // The target is small but its source is not: at a scale of 1e-5, 16 target pixels span 1.6
    // million source pixels each way, far too many to hold in between.
    CIImage tiny = CIImage::imageWithColor(CIColor(1, 0, 0, 1))
                       .imageByCroppingToRect(Rect(0, 0, 1e9, 1e9))
                       .imageByApplyingTransform(AffineTransform::scale(1e-5, 1e-5));
    Bitmap target(16, 16);
    auto context = CIContext::contextWithTarget(RasterTarget::over(target));
    EXPECT_FALSE(context->drawImage(tiny, Rect(0, 0, 16, 16), Rect(0, 0, 16, 16)));
    setLogSink(previous);
}

} // namespace
