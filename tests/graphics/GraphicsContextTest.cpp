/*
 * Draws into small bitmap contexts and reads pixels back to check fills, clips, shadows,
 * gradients, blending, strokes and image drawing, along with bitmap creation and decoding. A
 * typical test sets state, draws, calls makeImage and samples points well inside or outside the
 * expected shape, so antialiased edges do not matter. pixelUp reads with y counted from the
 * bottom, matching an unflipped context, while pixelAt uses stored rows from the top. Shadows are
 * also compared pixel by pixel with a picture composed directly in Qt. The last tests watch a
 * running count of bitmap clears to pin down which pictures are zeroed first.
 */
#include "platform/graphics/GraphicsContext.h"

#include "PixelHelpers.h"
#include "platform/graphics/Blur.h"
#include "platform/graphics/Image.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace vtl {
namespace {

using test::pixelUp;

// A failed creation is recorded as a test failure, but the null result is still returned to the
// caller.
GraphicsContextRef context(int w = 20, int h = 20, bool flipped = false) {
    auto c = GraphicsContext::createBitmapContext(w, h, true, flipped);
    EXPECT_TRUE(c);
    return c;
}

TEST(GraphicsContext, EmptySizeGivesNoContext) {
    EXPECT_FALSE(GraphicsContext::createBitmapContext(0, 10));
    EXPECT_FALSE(GraphicsContext::createBitmapContext(10, -1));
    // Sizes worked out from documents can be absurd: they fail instead of reserving the memory.
    EXPECT_FALSE(GraphicsContext::createBitmapContext(std::numeric_limits<int>::max(), 10));
    // Each side fits an int here; it is the total that is refused. 30000 * 30000 is 900 million
    // pixels, about 3.6 GB at four bytes each, whereas 32767 * 1 is accepted.
    EXPECT_FALSE(GraphicsContext::createBitmapContext(30000, 30000));
    EXPECT_TRUE(GraphicsContext::createBitmapContext(32767, 1));
    // Converting a double outside the int range directly is undefined in C++, so pixelCount has to
    // turn such lengths into a value that creation rejects. Ordinary lengths drop their fraction,
    // as 6.9 does.
    for (double length : {std::nan(""), -1e300, 1e300, HUGE_VAL})
        EXPECT_FALSE(GraphicsContext::createBitmapContext(pixelCount(length), 10)) << length;
    EXPECT_EQ(pixelCount(6.9), 6);
}

TEST(GraphicsContext, UserSpaceIsYUpUnlessFlipped) {
    for (bool flipped : {false, true}) {
        auto c = context(20, 20, flipped);
        EXPECT_EQ(c->isFlipped(), flipped);
        c->setFillColor(Color::redColor());
        // The square at the origin covers stored rows 0 to 4 when flipped and rows 15 to 19 when
        // not, so exactly one of the two sampled rows is painted.
        c->fillRect({0, 0, 5, 5});
        BitmapRef b = c->makeImage();
        // Stored row 0 is the top of the picture.
        Bitmap::Pixel top = b->pixelAt(1, 1), bottom = b->pixelAt(1, 18);
        EXPECT_EQ(flipped ? top.r : bottom.r, 255) << flipped;
        EXPECT_EQ(flipped ? bottom.a : top.a, 0) << flipped;
    }
}

TEST(GraphicsContext, ClipLimitsFillsAndRestoreLiftsIt) {
    auto c = context();
    // Saving must come before both the clip and the colour change, since restoring brings back
    // just what was in force at this point.
    c->saveGState();
    c->clipToRect({0, 0, 10, 20});
    c->setFillColor(Color::rgb(0, 0, 1));
    c->fillRect({0, 0, 20, 20});
    c->restoreGState();
    BitmapRef b = c->makeImage();
    EXPECT_EQ(pixelUp(*b, 5, 10).b, 255);
    EXPECT_EQ(pixelUp(*b, 15, 10).a, 0);

    c->fillRect({0, 0, 20, 20});
    EXPECT_EQ(pixelUp(*c->makeImage(), 15, 10).a, 255) << "the clip went with the restored state";
    EXPECT_EQ(c->fillColor(), Color::black()) << "so did the fill colour";
}

TEST(GraphicsContext, FillRulesDifferForNestedSquares) {
    // Both squares are added in the same direction, so the centre has a winding number of 2. That
    // is non-zero and fills, but it is even, so the even-odd rule leaves a hole. The point (3, 3)
    // lies inside the outer square alone and fills under both rules.
    BezierPath nested;
    nested.appendRect({2, 2, 16, 16});
    nested.appendRect({6, 6, 8, 8});
    for (FillRule rule : {FillRule::Winding, FillRule::EvenOdd}) {
        auto c = context();
        c->fill(nested, rule);
        BitmapRef b = c->makeImage();
        EXPECT_EQ(pixelUp(*b, 3, 3).a, 255);
        EXPECT_EQ(pixelUp(*b, 10, 10).a, rule == FillRule::Winding ? 255 : 0);
    }
}

TEST(GraphicsContext, ShadowIsOffsetInDeviceSpaceAndBlurred) {
    // Sharp shadow: the square moved right and down by 4 (offset y is up).
    auto c = context(40, 40);
    // The square covers x 10 to 20 and y 20 to 30, so its shadow covers x 14 to 24 and y 16 to 26.
    // The sample at (22, 18) is in the shadow alone, and (15, 25) is in both, where the shape must
    // win.
    c->setShadow({4, -4}, 0, Color::black());
    c->setFillColor(Color::whiteColor());
    c->fillRect({10, 20, 10, 10});
    BitmapRef b = c->makeImage();
    EXPECT_EQ(pixelUp(*b, 15, 25).r, 255) << "the shape itself";
    Bitmap::Pixel shadow = pixelUp(*b, 22, 18);
    EXPECT_EQ(shadow.a, 255);
    EXPECT_EQ(shadow.r, 0);
    EXPECT_EQ(pixelUp(*b, 8, 25).a, 0) << "nothing on the other side";

    // A blurred shadow falls off with distance from the moved shape's edge.
    auto blurred = context(60, 60);
    // With no offset the shape's right edge stays at x = 40, and the three samples lie about 2, 6
    // and 10 pixels beyond it.
    blurred->setShadow({0, 0}, 8, Color::black());
    blurred->fillRect({20, 20, 20, 20});
    BitmapRef bb = blurred->makeImage();
    int near = pixelUp(*bb, 42, 30).a, far = pixelUp(*bb, 46, 30).a, farther = pixelUp(*bb, 50, 30).a;
    EXPECT_GT(near, far);
    EXPECT_GT(far, farther);
    EXPECT_GT(near, 0);
}

// Colours and shadow radii can come from stored texts: NaN and absurd sizes must draw defined
// pixels and finish.
TEST(GraphicsContext, OutOfRangeColoursAndBlursStayDefined) {
    auto c = context();
    // A NaN channel must count as 0, which leaves pure green here.
    c->setFillColor(Color::rgb(std::nan(""), 1, 0, 1));
    c->fillRect({0, 0, 20, 20});
    Bitmap::Pixel p = pixelUp(*c->makeImage(), 10, 10);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.a, 255);

    struct Case {
        double sigma;
        int minCentre, maxCentre;
    };
    // The bounds come from spreading the square: its 25 opaque pixels averaged over all 21 * 21 =
    // 441 give about 25 * 255 / 441 = 14, well under 40. A NaN sigma must leave the centre at 255.
    const Case cases[] = {
        {std::nan(""), 255, 255}, // no blur at all
        {1e12, 0, 40},            // spread far beyond the image
        {HUGE_VAL, 0, 40},
    };
    for (const Case& k : cases) {
        Bitmap square(21, 21);
        for (int y = 8; y <= 12; ++y)
            for (int x = 8; x <= 12; ++x)
                square.setPixel(x, y, {255, 255, 255, 255});
        gaussianBlur(square, k.sigma);
        EXPECT_GE(square.pixelAt(10, 10).a, k.minCentre) << k.sigma;
        EXPECT_LE(square.pixelAt(10, 10).a, k.maxCentre) << k.sigma;
    }
}

TEST(GraphicsContext, GlobalAlphaScalesCoverage) {
    auto c = context();
    c->setAlpha(0.5);
    c->fillRect({0, 0, 20, 20});
    // Half of 255 is 127.5, so the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(pixelUp(*c->makeImage(), 10, 10).a, 128, 1);
}

TEST(GraphicsContext, LinearGradientExtendsOnlyWhenAsked) {
    Gradient g({Color::redColor(), Color::rgb(0, 0, 1)});
    for (unsigned options :
         {0u, unsigned(GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation)}) {
        auto c = context(40, 10);
        // The gradient runs from x = 10 to x = 30. Samples at 5 and 35 lie outside it and are
        // painted only with the extend options, while 11 is just past the start and still nearly
        // pure red.
        c->drawLinearGradient(g, {10, 5}, {30, 5}, options);
        BitmapRef b = c->makeImage();
        Bitmap::Pixel before = pixelUp(*b, 5, 5), after = pixelUp(*b, 35, 5), start = pixelUp(*b, 11, 5);
        EXPECT_GT(start.r, 200);
        if (options) {
            EXPECT_EQ(before.r, 255);
            EXPECT_EQ(after.b, 255);
        } else {
            EXPECT_EQ(before.a, 0);
            EXPECT_EQ(after.a, 0);
        }
    }
}

TEST(GraphicsContext, GradientLocationsOutsideTheRangeAreClamped) {
    struct Case {
        const char* name;
        double first, second;
    };
    // Clamping turns NaN and -5 into 0 and 7 into 1, so the three cases must draw the same
    // gradient. Unclamped, -5 to 7 would put x = 1 about 42% of the way along, with red near 148
    // instead of above 240.
    const Case cases[] = {{"in range", 0, 1}, {"NaN first", std::nan(""), 1}, {"beyond", -5, 7}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = context(40, 10);
        c->drawLinearGradient(Gradient({Color::redColor(), Color::rgb(0, 0, 1)}, {k.first, k.second}), {0, 5},
                              {40, 5});
        BitmapRef b = c->makeImage();
        EXPECT_GT(pixelUp(*b, 1, 5).r, 240);
        EXPECT_GT(pixelUp(*b, 38, 5).b, 240);
        EXPECT_NEAR(pixelUp(*b, 20, 5).r, 128, 12) << "halfway";
    }
}

TEST(GraphicsContext, RadialGradientStaysInsideItsCircles) {
    auto c = context(40, 40);
    // Both circles share a centre and the outer radius is 10. The corner sample is about 25 away,
    // so it must stay transparent.
    c->drawRadialGradient(Gradient({Color::whiteColor(), Color::black()}), {20, 20}, 0, {20, 20}, 10);
    BitmapRef b = c->makeImage();
    EXPECT_GT(pixelUp(*b, 20, 20).r, 200);
    EXPECT_EQ(pixelUp(*b, 20, 20).a, 255);
    EXPECT_EQ(pixelUp(*b, 2, 2).a, 0);
}

TEST(GraphicsContext, ImagesDrawUprightAndCopyReplacesAlpha) {
    // A 2 × 2 bitmap whose top row is red, bottom row transparent.
    Bitmap src(2, 2);
    // Pixel values are listed as blue, green, red, alpha, so this is opaque red.
    src.setPixel(0, 0, {0, 0, 255, 255});
    src.setPixel(1, 0, {0, 0, 255, 255});
    auto c = context(10, 10);
    c->setFillColor(Color::rgb(0, 1, 0));
    c->fillRect({0, 0, 10, 10});
    // Stretched to 10 by 10, each source row covers five units. The samples at y = 8 and y = 1
    // keep clear of the seam at 5, where smoothing could mix the rows.
    c->drawBitmap(src, {0, 0, 10, 10}, {}, BlendMode::Copy, 1.0);
    BitmapRef b = c->makeImage();
    EXPECT_EQ(pixelUp(*b, 5, 8).r, 255) << "the image's top row lands at maxY";
    EXPECT_EQ(pixelUp(*b, 5, 1).a, 0) << "copy replaced the green with transparency";

    auto over = context(10, 10);
    over->setFillColor(Color::rgb(0, 1, 0));
    over->fillRect({0, 0, 10, 10});
    // With ordinary compositing the transparent row adds nothing, so the green beneath it
    // survives.
    over->drawBitmap(src, {0, 0, 10, 10}, {}, BlendMode::SourceOver, 1.0);
    EXPECT_EQ(pixelUp(*over->makeImage(), 5, 1).g, 255);
}

TEST(GraphicsContext, MaskClipUsesImageCoverage) {
    // The right pixel is never set and stays transparent. Stretched over ten units, the mask lets
    // drawing through for x below 5 and blocks it above, and the samples at 2 and 8 avoid the
    // seam.
    Bitmap mask(2, 1);
    mask.setPixel(0, 0, {255, 255, 255, 255});
    auto c = context(10, 10);
    c->clipToMask({0, 0, 10, 10}, mask);
    c->fillRect({0, 0, 10, 10});
    BitmapRef b = c->makeImage();
    EXPECT_EQ(pixelUp(*b, 2, 5).a, 255);
    EXPECT_EQ(pixelUp(*b, 8, 5).a, 0);
}

TEST(GraphicsContext, StrokesUseLineWidthInUserSpace) {
    auto c = context(20, 20);
    // The scale applies to the path and to the pen: the line at y = 5 moves to device y = 10, and
    // its width of 2 becomes 4, covering 8 to 12.
    c->scaleCTM(2, 2);
    c->setLineWidth(2);
    c->beginPath();
    c->moveTo({0, 5});
    c->addLineTo({10, 5});
    c->strokePath();
    // Stroking consumes the current path, so a caller that also wants to fill it must build it
    // again.
    EXPECT_TRUE(c->isPathEmpty());
    BitmapRef b = c->makeImage();
    EXPECT_EQ(pixelUp(*b, 10, 9).a, 255) << "2 user units are 4 pixels: rows 8..11";
    EXPECT_EQ(pixelUp(*b, 10, 11).a, 255);
    EXPECT_EQ(pixelUp(*b, 10, 6).a, 0);
    EXPECT_EQ(pixelUp(*b, 10, 13).a, 0);
}

TEST(GraphicsContext, CurrentContextStackRestoresThePreviousContext) {
    auto first = context();
    GraphicsContext::setCurrent(first);
    first->setAlpha(0.7);
    // This saves both which context is current and that context's own state. The alpha of 0.2 set
    // on the first context later, while the second is current, is therefore undone by the restore.
    GraphicsContext::saveCurrentGraphicsState();
    auto second = context();
    GraphicsContext::setCurrent(second);
    first->setAlpha(0.2);
    EXPECT_EQ(GraphicsContext::current(), second.get());
    GraphicsContext::restoreCurrentGraphicsState();
    EXPECT_EQ(GraphicsContext::current(), first.get());
    EXPECT_DOUBLE_EQ(first->alpha(), 0.7);
    // The current context is shared by the whole program, so it is reset here to keep it from
    // reaching later tests.
    GraphicsContext::setCurrent(nullptr);
}

TEST(GraphicsContext, ColorBlendKeepsDestinationLuminosity) {
    auto c = context(4, 4);
    c->setFillColor(Color::white(0.5));
    c->fillRect({0, 0, 4, 4});
    // Color blending takes hue and saturation from the new colour and luminosity from what is
    // already there. Plain red would have a luminosity of 0.3 * 255, about 77, so a result near
    // 128 shows that the grey's was kept.
    c->setBlendMode(BlendMode::Color);
    c->setFillColor(Color::redColor());
    c->fillRect({0, 0, 4, 4});
    Bitmap::Pixel p = pixelUp(*c->makeImage(), 1, 1);
    EXPECT_GT(p.r, p.g);
    EXPECT_NEAR(0.3 * p.r + 0.59 * p.g + 0.11 * p.b, 128, 3);
}

TEST(Image, BestRepresentationAndDrawingFromPoints) {
    Image image({16, 16});
    image.addRepresentation(std::make_shared<Bitmap>(16, 16));
    image.addRepresentation(std::make_shared<Bitmap>(32, 32));
    // The choice is the smallest bitmap that covers the request, or the largest one when none
    // does: 20 needs the 32-pixel bitmap, 64 falls back to it, and 8 is served by the 16-pixel
    // one.
    EXPECT_EQ(image.bestBitmapForPixelSize({20, 20})->width(), 32);
    EXPECT_EQ(image.bestBitmapForPixelSize({64, 64})->width(), 32);
    EXPECT_EQ(image.bestBitmapForPixelSize({8, 8})->width(), 16);
}

TEST(Bitmap, PngRoundTripKeepsPixels) {
    Bitmap b(3, 2);
    // An opaque pixel is used because premultiplied colours can lose precision on the way through
    // a PNG, which stores them unmultiplied.
    b.setPixel(2, 1, {10, 20, 30, 255});
    auto back = Bitmap::fromData(b.pngData());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->pixelAt(2, 1), (Bitmap::Pixel{10, 20, 30, 255}));
    EXPECT_FALSE(Bitmap::fromData(std::vector<uint8_t>{1, 2, 3}));
    // A named format restricts decoding to it, so valid PNG bytes offered as JPG are refused.
    EXPECT_FALSE(Bitmap::fromDataWithFormat(b.pngData(), "JPG"));
}

} // namespace
} // namespace vtl

#include "platform/graphics/QtBridge.h"

#include <QImage>
#include <QPainter>

namespace vtl {
namespace {

// The shadowed draw done the plain way over the whole picture: the drawing's coverage filled
// with the shadow colour, blurred, drawn at the offset, and the drawing over it.
QImage plainShadowed(const QImage& background, const QImage& drawing, Size offset, double blurRadius,
                     const Color& shade, const QRect* clip) {
    // The blur and tint write into the pixels, so they work on a copy; the untouched drawing is
    // still needed on top at the end.
    QImage shadow = drawing.copy();
    {
        // The inner scope ends this painter before the blur works on the raw pixels. SourceIn
        // keeps the drawing's coverage and replaces its colour, so full coverage with a
        // half-transparent shade gives half alpha.
        QPainter sp(&shadow);
        sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        sp.fillRect(shadow.rect(), qt::toQColor(shade));
    }
    // The blur takes a standard deviation, which is half the shadow's blur radius: a radius of 6
    // gives 3.
    gaussianBlurPixels(shadow.bits(), shadow.width(), shadow.height(), std::size_t(shadow.bytesPerLine()),
                       blurRadius * 0.5);
    QImage out = background.copy();
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip is set after the blur, so it cuts the finished shadow and the drawing but does not
    // change how the shadow spreads.
    if (clip) p.setClipRect(*clip);
    // The offset's height points up while image rows run down, hence the minus sign: -2.7 moves
    // the shadow 2.7 rows down.
    p.drawImage(QPointF(offset.width, -offset.height), shadow);
    p.drawImage(0, 0, drawing);
    return out;
}

TEST(GraphicsContext, ShadowMatchesTheWholePictureTintedAndBlurred) {
    struct Case {
        const char* what;
        int width, height;
        Rect shape;
        Size offset;
        double blurRadius;
        Color shade;
        bool clipped, overBackground;
    };
    const Case cases[] = {
        {"small shape on a large picture",
         300,
         200,
         {40.5, 60.25, 30, 20},
         {3.3, -2.7},
         3,
         Color::rgb(0.2, 0, 0.4, 0.5),
         false,
         false},
        {"shape over the picture's edge",
         120,
         80,
         {-10, 50, 60, 40},
         {-4, 6},
         6,
         Color::black(),
         false,
         false},
        {"sharp shadow", 100, 100, {20, 20, 30.5, 30}, {5, -5}, 0, Color::white(0, 0.6), false, false},
        // Half-pixel offsets on either side of zero: the shadow lands where a single draw puts it.
        {"half-pixel offset", 200, 150, {40, 30, 50, 60}, {0.5, -0.5}, 2, Color::black(), false, false},
        {"negative half-pixel offset",
         200,
         150,
         {40, 30, 50, 60},
         {-1.5, 2.5},
         2,
         Color::black(),
         false,
         false},
        // Wide enough that the blur lifts empty pixels far from the shape as well.
        {"wide blur", 400, 300, {20, 20, 10, 10}, {2, -2}, 80, Color::black(), false, false},
        {"blur wider than the picture", 64, 64, {20, 20, 10, 10}, {2, -2}, 150, Color::black(), false, false},
        {"clipped", 100, 100, {10, 10, 60, 60}, {8, -8}, 4, Color::black(), true, false},
        {"over a background", 100, 100, {30, 30, 30, 30}, {4, -4}, 5, Color::rgb(0, 0, 0, 0.7), false, true},
    };
    for (const Case& c : cases) {
        // The same drawing goes into a plain context and into the shadowed one, so the shadow is
        // the one difference between them. When clipped, the plain drawing is already cut before
        // the expected shadow is made from it.
        auto paint = [&](GraphicsContext& g) {
            if (c.clipped) g.clipToRect({0, 0, 50, 100});
            g.setFillColor(Color::rgb(0.9, 0.6, 0.1));
            g.fillEllipseInRect(c.shape);
        };
        auto paintBackground = [&](GraphicsContext& g) {
            if (!c.overBackground) return;
            g.setFillColor(Color::rgb(0.1, 0.5, 0.9, 0.8));
            g.fillRect({0, 0, double(c.width), double(c.height / 2)});
        };
        auto background = context(c.width, c.height);
        paintBackground(*background);
        auto drawing = context(c.width, c.height);
        paint(*drawing);
        auto shadowed = context(c.width, c.height);
        // The background goes in before the shadow is set; painted afterwards, it would cast a
        // shadow of its own.
        paintBackground(*shadowed);
        shadowed->setShadow(c.offset, c.blurRadius, c.shade);
        paint(*shadowed);

        // This is the clip used in paint, in stored coordinates. It spans the full height of the
        // clipped case's 100-row picture, so turning the y axis over does not change it.
        const QRect clip(0, 0, 50, 100);
        const QImage expected =
            plainShadowed(qt::wrap(*background->makeImage()), qt::wrap(*drawing->makeImage()), c.offset,
                          c.blurRadius, c.shade, c.clipped ? &clip : nullptr);
        // The bitmap is held in a variable of its own so that it outlives the reads of got below,
        // even if the wrapper merely refers to its pixels.
        BitmapRef gotBitmap = shadowed->makeImage();
        const QImage got = qt::wrap(*gotBitmap);
        // Differences are counted, so a mismatch is reported once for each case and not up to
        // 120000 times for the wide blur. No tolerance is allowed: a single differing pixel fails.
        int differing = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (got.pixel(x, y) != expected.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0) << c.what;
    }
}

TEST(GraphicsContext, OverAnOutsidePainterWithFlippedCoordinates) {
    QImage target(20, 20, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it must be cleared before the alpha checks mean
    // anything.
    target.fill(Qt::transparent);
    QPainter painter(&target);
    auto c = GraphicsContext::createOverPainter(&painter, 20, 20, true);
    ASSERT_TRUE(c);
    // A context over someone else's painter owns no bitmap, so it has no image to give.
    EXPECT_FALSE(c->makeImage());
    // The shadow offset ignores the flip: -3 still means down. The square covers 0 to 5 on both
    // axes and the shadow 3 to 8, so (6, 6) lies in the shadow alone.
    c->setShadow({3, -3}, 0, Color::black());
    c->setFillColor(Color::redColor());
    c->fillRect({0, 0, 5, 5});
    // The painter is ended before the target's pixels are read, so the drawing is complete by
    // then.
    painter.end();
    EXPECT_EQ(qRed(target.pixel(1, 1)), 255) << "flipped: the top-left corner";
    EXPECT_EQ(qAlpha(target.pixel(6, 6)), 255) << "the shadow, 3 right and 3 down";
    EXPECT_EQ(qRed(target.pixel(6, 6)), 0);
    EXPECT_FALSE(GraphicsContext::createOverPainter(nullptr, 5, 5, false));
}

} // namespace
} // namespace vtl

namespace vtl {
namespace {

// A picture that is written whole (a copy of an image, a context's drawing handed over, a decoded
// file) is never cleared first: clearing it is as costly as writing it, and it is overwritten at once.
TEST(Bitmap, PicturesWrittenWholeAreNeverClearedFirst) {
    // Pixel (2, 1) of every picture below: premultiplied red at full strength.
    const auto drawnContext = [] {
        // The context is flipped, so user coordinates match stored rows and the unit square at (2,
        // 1) fills exactly pixel (2, 1).
        auto drawn = GraphicsContext::createBitmapContext(5, 3, true, true);
        drawn->setFillColor(Color::redColor());
        drawn->fillRect({2, 1, 1, 1});
        return drawn;
    };
    const auto image = [](QImage::Format format) {
        QImage made(5, 3, format);
        made.fill(Qt::transparent);
        made.setPixel(2, 1, qRgba(255, 0, 0, 255));
        return made;
    };
    struct Case {
        const char* what;
        // The picture is made through a function so that the work happens after the counter has
        // been read, which puts each step inside it under the check.
        std::function<BitmapRef()> make;
    };
    const Case cases[] = {
        {"an image in the bitmaps' own format",
         [&] { return qt::toBitmap(image(QImage::Format_ARGB32_Premultiplied)); }},
        {"an image without alpha", [&] { return qt::toBitmap(image(QImage::Format_RGB32)); }},
        {"an image converted on the way", [&] { return qt::toBitmap(image(QImage::Format_ARGB32)); }},
        {"a copy of a context's drawing", [&] { return drawnContext()->makeImage(); }},
        {"a context's drawing handed over", [&] { return drawnContext()->takeImage(); }},
        {"a decoded file",
         [&] { return Bitmap::fromData(qt::toBitmap(image(QImage::Format_RGB32))->pngData()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count is static and other tests add to it, so it is compared with its value just
        // before and not with a fixed number.
        const std::uint64_t clears = Bitmap::clearCount();
        const BitmapRef made = c.make();
        ASSERT_TRUE(made);
        EXPECT_EQ(Bitmap::clearCount(), clears);
        EXPECT_EQ(made->width(), 5);
        EXPECT_EQ(made->pixelAt(2, 1), (Bitmap::Pixel{0, 0, 255, 255}));
    }
    // A context's pixels handed over are its no more.
    auto context = drawnContext();
    // Taking the image empties the context, so a second take and a later copy must both give null.
    EXPECT_TRUE(context->takeImage());
    EXPECT_FALSE(context->takeImage());
    EXPECT_FALSE(context->makeImage());
}

// Memory a picture let go of may serve the next one: a bitmap made transparent is transparent
// whatever that memory held.
TEST(Bitmap, ATransparentBitmapIsClearedWhateverItsMemoryHeld) {
    // Several rounds give the allocator more chances to hand back the block just released.
    for (int round = 0; round < 3; ++round) {
        {
            // This bitmap has the size of those made below and is destroyed at the end of the
            // inner scope, so its memory is free for reuse. Filling it with 0xff makes leftovers
            // show as opaque white.
            Bitmap written(64, 32, Bitmap::AlphaInfo::PremultipliedFirst, Bitmap::Unfilled{});
            ASSERT_FALSE(written.isNull());
            std::memset(written.data(), 0xff, written.byteCount());
        }
        const std::uint64_t clears = Bitmap::clearCount();
        const Bitmap clear(64, 32);
        // Exactly one clear is expected, so zeroing the same pixels twice would fail as well.
        EXPECT_EQ(Bitmap::clearCount(), clears + 1);
        // A format without alpha ignores the stored alpha byte and reads as opaque, so cleared
        // memory appears as black with alpha 255.
        const Bitmap black(64, 32, Bitmap::AlphaInfo::NoneSkipFirst);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                // The fatal form of the check stops at the first wrong pixel, which keeps one bad
                // bitmap from producing up to 2048 messages.
                ASSERT_EQ(clear.pixelAt(x, y), (Bitmap::Pixel{0, 0, 0, 0})) << x << ", " << y;
                ASSERT_EQ(black.pixelAt(x, y), (Bitmap::Pixel{0, 0, 0, 255})) << x << ", " << y;
            }
    }
}

} // namespace
} // namespace vtl
