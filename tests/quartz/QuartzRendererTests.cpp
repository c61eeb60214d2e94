/*
 * Draws the built-in comet through Renderer and judges the pictures that come back. A test loads
 * the composition, takes its default input values, changes them where it needs to, and passes a
 * time, the values and a size to render or renderBitmap. Bitmaps are then compared byte for byte,
 * by the totals of their colour channels, or against a stored PNG within a tolerance. Nothing is
 * kept between tests, since each one loads its own renderer.
 */
#include "QuartzTestSupport.h"
#include "platform/quartz/QuartzRenderer.h"
#include "support/TestSourceDir.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace vtl;
using namespace vtl::quartz;
using namespace vtl::quartztest;

namespace {

Renderer builtinRenderer() {
    return Renderer(Composition::load(builtinFolder() / "Comet1.qtz").value());
}

// The sizes are compared first because std::equal reads as many bytes from b as a holds; with a
// smaller b it would run past the end. There is no tolerance: one byte off by 1 makes the pictures
// differ.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + a.byteCount(), b.data());
}

// Sums of the premultiplied red, green and blue bytes.
struct ChannelSums {
    // The totals are whole numbers that a double holds exactly, so a channel compares equal to 0
    // only if every byte of it is 0.
    double red = 0, green = 0, blue = 0;
};

ChannelSums channelSums(const Bitmap& bitmap) {
    ChannelSums sums;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const Bitmap::Pixel p = bitmap.pixelAt(x, y);
            sums.red += p.r;
            sums.green += p.g;
            sums.blue += p.b;
        }
    return sums;
}

} // namespace

TEST(QuartzRenderer, NoPictureForAZeroOrImpossibleRequest) {
    const Renderer renderer = builtinRenderer();
    const InputValues values = renderer.composition()->defaultValues();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double time;
        Size size;
    };
    // Each case spoils one argument and leaves the others usable, so a failure points at the check
    // for that argument.
    const Case cases[] = {
        {"zero size", 1, Size{0, 0}},    {"zero width", 1, Size{0, 100}},
        {"negative", 1, Size{-10, 100}}, {"not finite size", 1, Size{nan, 100}},
        {"huge", 1, Size{1e9, 100}},     {"not finite time", nan, Size{100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(renderer.renderBitmap(c.time, values, c.size));
        EXPECT_TRUE(renderer.render(c.time, values, c.size).isNull());
    }
    // The values still come from a real composition, which leaves the null composition as the only
    // reason for having no picture.
    EXPECT_FALSE(Renderer(nullptr).renderBitmap(1, values, Size{10, 10}));
}

TEST(QuartzRenderer, ThePictureSpansTheRequestedSize) {
    const Renderer renderer = builtinRenderer();
    const CIImage image =
        renderer.render(0.5, renderer.composition()->defaultValues(), Renderer::defaultSize);
    ASSERT_FALSE(image.isNull());
    // The numbers are written out instead of repeating defaultSize, so a change to that constant
    // fails here as well.
    EXPECT_EQ(image.extent().size, (Size{1280, 960}));
}

TEST(QuartzRenderer, IsAFunctionOfTimeAndInputsOnly) {
    const Renderer renderer = builtinRenderer();
    const InputValues values = renderer.composition()->defaultValues();
    const Size size{320, 240};
    const BitmapRef first = renderer.renderBitmap(0.5, values, size);
    const BitmapRef again = renderer.renderBitmap(0.5, values, size);
    ASSERT_TRUE(first && again);
    EXPECT_TRUE(samePixels(*first, *again));

    // Both threads draw with the same renderer and the same values at once, but each writes its
    // own slot. The joins come before the slots are read, so no lock is needed.
    BitmapRef fromThreads[2];
    std::thread a([&] { fromThreads[0] = renderer.renderBitmap(0.5, values, size); });
    std::thread b([&] { fromThreads[1] = renderer.renderBitmap(0.5, values, size); });
    a.join();
    b.join();
    ASSERT_TRUE(fromThreads[0] && fromThreads[1]);
    EXPECT_TRUE(samePixels(*first, *fromThreads[0]));
    EXPECT_TRUE(samePixels(*first, *fromThreads[1]));

    // Without this check a renderer that ignored the time would pass everything above.
    const BitmapRef later = renderer.renderBitmap(1.0, values, size);
    EXPECT_FALSE(samePixels(*first, *later));
}

TEST(QuartzRenderer, TheColourTintsTheComet) {
    const Renderer renderer = builtinRenderer();
    InputValues values = renderer.composition()->defaultValues();
    values["Color"] = InputColor{1, 0, 0, 1};
    const ChannelSums red = channelSums(*renderer.renderBitmap(1, values, Size{160, 120}));
    // 1000 is a low bar, just under four pixels of full red (4 x 255 = 1020) among 19200. It
    // proves that something was drawn, while the zeros below prove that no other channel is
    // touched.
    EXPECT_GT(red.red, 1000);
    EXPECT_EQ(red.green, 0);
    EXPECT_EQ(red.blue, 0);
    // The second colour goes through the same renderer, so a tint kept from the first call would
    // show up as red.
    values["Color"] = InputColor{0, 0, 1, 1};
    const ChannelSums blue = channelSums(*renderer.renderBitmap(1, values, Size{160, 120}));
    EXPECT_GT(blue.blue, 1000);
    EXPECT_EQ(blue.red, 0);
}

TEST(QuartzRenderer, WithoutItsSpriteTheCometIsDrawnAsDots) {
    ScratchFolder folder;
    // The text names Particle1.png as a resource, but addSprite is not called, so the folder holds
    // the composition alone. Loading has to succeed all the same.
    const auto path = folder.write("Comet.qtz", cometText("<integer>1</integer>", "comet", cometInputs()));
    const Renderer renderer(Composition::load(path).value());
    const BitmapRef dots = renderer.renderBitmap(1, renderer.composition()->defaultValues(), Size{160, 120});
    ASSERT_TRUE(dots);
    EXPECT_GT(channelSums(*dots).red, 1000);
}

TEST(QuartzRenderer, MatchesTheGoldenPicture) {
    const Renderer renderer = builtinRenderer();
    const BitmapRef picture =
        renderer.renderBitmap(1.25, renderer.composition()->defaultValues(), Size{320, 180});
    ASSERT_TRUE(picture);
    const std::filesystem::path golden =
        std::filesystem::path(VISTREL_TEST_SOURCE_DIR) / "golden" / "comet-320x180.png";
    // Setting the variable, even to an empty value, rewrites the golden file. The test then goes
    // on and compares the picture with the file just written; the temporary stream is closed at
    // the end of its statement, before the file is opened for reading.
    if (std::getenv("VISTREL_UPDATE_GOLDENS")) {
        const std::vector<std::uint8_t> png = picture->pngData();
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    std::ifstream stream(golden, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(stream)),
                                         std::istreambuf_iterator<char>());
    const std::shared_ptr<Bitmap> expected = Bitmap::fromData(data);
    ASSERT_TRUE(expected) << golden;
    // The loops below run over a fixed 320 x 180, so a golden file of another size has to stop the
    // test here.
    ASSERT_EQ(expected->width(), 320);
    ASSERT_EQ(expected->height(), 180);
    // Rounding in the painter may differ slightly between builds; the shape may not.
    double total = 0;
    int worst = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            const Bitmap::Pixel a = picture->pixelAt(x, y);
            const Bitmap::Pixel b = expected->pixelAt(x, y);
            for (int d : {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}) {
                total += std::abs(d);
                worst = std::max(worst, std::abs(d));
            }
        }
    // The two limits catch different faults. The worst difference finds a strong change in a few
    // pixels; the mean over 320 x 180 x 4 = 230400 channel values finds a faint one everywhere. A
    // shift of 1 in every byte passes the first and fails the second with a mean of 1.
    EXPECT_LE(worst, 12);
    EXPECT_LE(total / (320.0 * 180 * 4), 0.5);
    // An empty picture would match an equally empty golden file, so the comet's presence is
    // checked on its own.
    EXPECT_GT(channelSums(*picture).red, 10000);
}
