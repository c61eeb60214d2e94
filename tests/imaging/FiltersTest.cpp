/*
 * Runs the built-in image filters on small synthetic images and compares the rendered pixels with
 * values worked out by hand or by a plain reference formula. The shared path is to make a filter
 * by name, set its inputs by key, take outputImage, render it to premultiplied B, G, R, A bytes
 * and compare channel by channel. The fixture registers the filters and collects log lines, so
 * tests can also count what a refused name or value logs. The transition colour is shared by the
 * whole process, so tests that change it put white back at the end.
 */
#include "ImagingTestSupport.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"
#include "platform/graphics/Blur.h"
#include "platform/imaging/ChromaKey.h"
#include "platform/imaging/ColorTransition.h"
#include "platform/imaging/FilterRegistry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace vtl;
using namespace vtl::test;

namespace {

// Fixture for the tests below. GoogleTest builds a new one for each test, so log_ starts empty
// every time.
class Filters : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before every test, so registration is repeated within one process.
        registerBuiltinFilters();
        // The sink captures this, so it must not outlive the fixture; TearDown puts the earlier
        // sink back before log_ is destroyed.
        previous_ = setLogSink([this](std::string_view line) { log_.emplace_back(line); });
    }
    void TearDown() override { setLogSink(previous_); }

    // Uses EXPECT_TRUE because the ASSERT_ macros cannot be used in a function that returns a
    // value.
    static std::unique_ptr<CIFilter> make(const std::string& name) {
        auto f = CIFilter::filterWithName(name);
        EXPECT_TRUE(f) << name;
        return f;
    }
    // A 4 × 4 square of one colour at the origin.
    static CIImage square(const CIColor& c) {
        // Cropping gives the colour a bounded extent.
        return CIImage::imageWithColor(c).imageByCroppingToRect(Rect(0, 0, 4, 4));
    }
    // Samples (1, 1), an interior pixel of the square, so edge handling does not enter the
    // comparison.
    static std::array<int, 4> pixelOf(const CIImage& image) { return render(image, {0, 0, 4, 4}).at(1, 1); }

    std::vector<std::string> log_;
    LogSink previous_;
};

// Channels are numbered in byte order, so "channel 0" in a failure is blue and "channel 3" is
// alpha.
void expectPixel(const std::array<int, 4>& got, const std::array<int, 4>& want, int tolerance,
                 const std::string& what) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

TEST_F(Filters, CompositingMatchesTheFormulas) {
    // Premultiplied B, G, R, A of the inputs and the result.
    const CIColor halfRed(1, 0, 0, 0.5), blue(0, 0, 1, 1), quarterGreen(0, 1, 0, 0.25);
    struct Case {
        const char* filter;
        CIColor image, background;
        std::array<int, 4> expected;
    };
    // Worked for the second case: the green source is premultiplied to G 64, A 64, and the red
    // background R 128, A 128 is scaled by 1 − 0.25 to 96 and 96, which gives {0, 64, 96, 160}.
    const Case cases[] = {
        // over: s + d(1 − sa)
        {"CISourceOverCompositing", halfRed, blue, {128, 0, 128, 255}},
        {"CISourceOverCompositing", quarterGreen, halfRed, {0, 64, 96, 160}},
        // out: s(1 − da)
        {"CISourceOutCompositing", halfRed, quarterGreen, {0, 0, 96, 96}},
        {"CISourceOutCompositing", halfRed, blue, {0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        auto f = make(k.filter);
        f->setValue("inputImage", square(k.image));
        f->setValue("inputBackgroundImage", square(k.background));
        expectPixel(pixelOf(f->outputImage()), k.expected, 1, k.filter);
    }

    // Mask blend: image × mask alpha + background × (1 − mask alpha).
    auto blend = make("CIBlendWithAlphaMask");
    blend->setValue("inputImage", square(CIColor(1, 0, 0, 1)));
    blend->setValue("inputBackgroundImage", square(CIColor(0, 0, 1, 1)));
    // The mask is black, so only its alpha can let the image through. Red contributes 0.25 × 255 ≈
    // 64 and blue 0.75 × 255 ≈ 191.
    blend->setValue("inputMaskImage", square(CIColor(0, 0, 0, 0.25)));
    expectPixel(pixelOf(blend->outputImage()), {191, 0, 64, 255}, 1, "mask blend");
    // An empty background adds neither colour nor alpha, so the result's alpha falls from 255 to
    // the mask's 64.
    blend->setValue("inputBackgroundImage", CIImage::emptyImage());
    expectPixel(pixelOf(blend->outputImage()), {0, 0, 64, 64}, 1, "mask blend over nothing");
}

TEST_F(Filters, ColorFiltersMatchTheFormulas) {
    struct Case {
        const char* what;
        const char* filter;
        // Only the listed keys are set; the others keep their defaults. "controls identity" lists
        // none and so checks that the defaults leave a pixel unchanged.
        std::vector<std::pair<std::string, FilterValue>> inputs;
        CIColor input;
        std::array<int, 4> expected;
        int tolerance;
    };
    // Inputs are straight colours and expected values are premultiplied. In "alpha vector" the new
    // alpha is 0.25, so R 1 and G 0.5 come out as 64 and 32. In "monochrome half" white moves
    // halfway to black, 0.5, and is then scaled by alpha 0.5 to give 64. In "controls saturation
    // 0" pure red becomes its luminance, 0.2125 × 255 ≈ 54.
    const Case cases[] = {
        {"alpha vector",
         "CIColorMatrix",
         {{"inputAVector", CIVector{0, 0, 0, 0.25}}},
         CIColor(1, 0.5, 0, 1),
         {0, 32, 64, 64},
         1},
        {"channel swap",
         "CIColorMatrix",
         {{"inputRVector", CIVector{0, 0, 1, 0}}, {"inputBVector", CIVector{1, 0, 0, 0}}},
         CIColor(1, 0.5, 0, 1),
         {255, 128, 0, 255},
         1},
        {"bias",
         "CIColorMatrix",
         {{"inputBiasVector", CIVector{0, 0, 0.5, 0}}},
         CIColor(0, 0, 0, 1),
         {128, 0, 0, 255},
         1},
        // Monochrome tints by luminance: white becomes the colour itself, at full intensity.
        {"monochrome white",
         "CIColorMonochrome",
         {{"inputColor", CIColor(1, 0.5, 0, 1)}, {"inputIntensity", 1.0}},
         CIColor(1, 1, 1, 1),
         {0, 128, 255, 255},
         1},
        {"monochrome half",
         "CIColorMonochrome",
         {{"inputColor", CIColor(0, 0, 0, 1)}, {"inputIntensity", 0.5}},
         CIColor(1, 1, 1, 0.5),
         {64, 64, 64, 128},
         1},
        // False colour with one colour twice: a silhouette of that colour with the input's alpha.
        {"silhouette",
         "CIFalseColor",
         {{"inputColor0", CIColor(0, 0, 1, 1)}, {"inputColor1", CIColor(0, 0, 1, 1)}},
         CIColor(0.3, 0.9, 0.2, 0.5),
         {128, 0, 0, 128},
         1},
        {"false colour ramp",
         "CIFalseColor",
         {{"inputColor0", CIColor(0, 0, 0, 1)}, {"inputColor1", CIColor(1, 1, 1, 1)}},
         CIColor(1, 1, 1, 1),
         {255, 255, 255, 255},
         1},
        {"controls identity", "CIColorControls", {}, CIColor(0.2, 0.6, 0.9, 0.8), {184, 122, 41, 204}, 1},
        {"controls saturation 0",
         "CIColorControls",
         {{"inputSaturation", 0.0}},
         CIColor(1, 0, 0, 1),
         {54, 54, 54, 255},
         1},
    };
    for (const Case& k : cases) {
        auto f = make(k.filter);
        f->setValue("inputImage", square(k.input));
        for (const auto& [key, value] : k.inputs)
            f->setValue(key, value);
        expectPixel(pixelOf(f->outputImage()), k.expected, k.tolerance, k.what);
    }
}

TEST_F(Filters, ConstantColourIsInfiniteUntilCropped) {
    auto f = make("CIConstantColorGenerator");
    f->setValue("inputColor", CIColor(0, 1, 0, 0.5));
    CIImage colour = f->outputImage();
    EXPECT_TRUE(colour.isInfinite());
    // Covers x 2 to 6 and y 3 to 6, so (6, 6) is the last pixel inside, while x = 7 and y = 7 are
    // the first ones outside.
    CIImage cropped = colour.imageByCroppingToRect(Rect(2, 3, 5, 4));
    EXPECT_EQ(cropped.extent(), Rect(2, 3, 5, 4));
    // render fills its buffer with 0xAB first, so the zeros expected outside the crop must really
    // be written by the draw.
    Rendered r = render(cropped, {0, 0, 10, 10});
    expectPixel(r.at(2, 3), {0, 128, 0, 128}, 0, "inside");
    expectPixel(r.at(6, 6), {0, 128, 0, 128}, 0, "far corner");
    expectPixel(r.at(7, 6), {0, 0, 0, 0}, 0, "right of it");
    expectPixel(r.at(2, 7), {0, 0, 0, 0}, 0, "above it");
}

// The blur against a straightforward separable convolution with the exact kernel (radius ⌈3σ⌉)
// on an opaque card with hard edges.
TEST_F(Filters, BlurFollowsTheExactGaussianAndGrowsTheExtent) {
    // The radii are 2, 8 and 30. At 30 the kernel is 61 samples wide, wider than the 48 × 40 card,
    // so even the centre pixel loses some weight past the edges.
    for (double sigma : {0.6, 2.5, 10.0}) {
        const int w = 48, h = 40, r = int(std::ceil(3 * sigma));
        CIImage card = CIImage::imageWithBitmap(solidBitmap(w, h, {255, 255, 255, 255}));
        auto f = make("CIGaussianBlur");
        f->setValue("inputImage", card);
        f->setValue("inputRadius", sigma);
        CIImage blurred = f->outputImage();
        EXPECT_EQ(blurred.extent(), Rect(-r, -r, w + 2 * r, h + 2 * r)) << sigma;

        // Weight k is stored at index k + r. Dividing by total later makes the weights sum to 1,
        // so a fully covered pixel would stay at 255.
        std::vector<double> g(2 * r + 1);
        double total = 0;
        for (int k = -r; k <= r; ++k)
            total += g[k + r] = std::exp(-k * k / (2 * sigma * sigma));
        // Separable: the card's blur is the product of two one-dimensional edge profiles.
        auto profile = [&](int x, int size) {
            // Adds up the weights whose samples land on the card. At x = −r only k = r reaches
            // pixel 0, and one pixel further out nothing does, which is why the extent grows by
            // exactly r on each side.
            double v = 0;
            for (int k = -r; k <= r; ++k)
                if (x + k >= 0 && x + k < size) v += g[k + r] / total;
            return v;
        };
        PixelRegion region = pixelRegionCovering(blurred.extent());
        Rendered out = render(blurred, region);
        // Keeps the largest error over the whole grown extent, so one bad pixel at an edge cannot
        // be averaged away.
        double worst = 0;
        for (int y = region.y; y < region.maxY(); ++y)
            for (int x = region.x; x < region.maxX(); ++x)
                worst = std::max(worst, std::fabs(out.alpha(x, y) - 255 * profile(x, w) * profile(y, h)));
        EXPECT_LE(worst, 3.0) << sigma;
    }
}

TEST_F(Filters, ChromaKeyRemovesTheKeyColourWithASoftEdge) {
    auto f = make("ChromaKey");
    // The default key colour is opaque green, and the cases below rely on it because they never
    // set inputColor.
    EXPECT_EQ(std::get<CIColor>(f->value("inputColor")), CIColor(0, 1, 0, 1));
    // These two values put the soft edge between d = 0.2 and d = 0.4. The second case moves red
    // and green by 0.3 × √3 ÷ √2 ≈ 0.367 each, so d = 0.3, the middle of the edge, where
    // smoothstep gives 0.5 and alpha 128.
    f->setValue("inputThreshold", 0.2);
    f->setValue("inputSmoothing", 0.2);
    struct Case {
        CIColor input;
        int alpha;
    };
    // d = |rgb − key| ÷ √3; alpha × smoothstep(0.2, 0.4, d).
    const Case cases[] = {
        {CIColor(0, 1, 0, 1), 0}, // d 0
        {CIColor(0.3 * std::sqrt(3.0) / std::sqrt(2.0), 1 - 0.3 * std::sqrt(3.0) / std::sqrt(2.0), 0, 1),
         128},
        {CIColor(1, 0, 1, 1), 255},   // d 1
        {CIColor(1, 0, 1, 0.5), 128}, // keeps the pixel's own alpha
    };
    for (const Case& k : cases) {
        f->setValue("inputImage", square(k.input));
        // The slope of the soft edge turns the input's 8-bit rounding into a few levels.
        EXPECT_NEAR(pixelOf(f->outputImage())[3], k.alpha, 4) << k.input.red;
    }
}

TEST_F(Filters, TransitionsPassThroughTheirColourAndTheColourIsShared) {
    CIImage source = square(CIColor(1, 0, 0, 1)), destination = square(CIColor(0, 0, 1, 1));
    auto white = make("WhiteTransition");
    white->setValue("sourceImage", source);
    white->setValue("destinationImage", destination);
    struct Case {
        double time;
        std::array<int, 4> expected;
    };
    // The first half fades source to white, the second white to destination: 0.25 is red halfway
    // to white, 0.75 white halfway to blue. Time 7 is held at the end, and NaN counts as the
    // start.
    const Case whiteCases[] = {{0, {0, 0, 255, 255}},           {0.25, {128, 128, 255, 255}},
                               {0.5, {255, 255, 255, 255}},     {0.75, {255, 128, 128, 255}},
                               {1, {255, 0, 0, 255}},           {7, {255, 0, 0, 255}},
                               {std::nan(""), {0, 0, 255, 255}}};
    for (const Case& k : whiteCases) {
        white->setValue("inputTime", k.time);
        expectPixel(pixelOf(white->outputImage()), k.expected, 1, "white at " + std::to_string(k.time));
    }
    // None for the time changes nothing and logs nothing.
    white->setValue("inputTime", 0.5);
    log_.clear();
    white->setValue("inputTime", FilterValue{});
    EXPECT_EQ(std::get<double>(white->value("inputTime")), 0.5);
    EXPECT_TRUE(log_.empty());

    // Two instances show the sharing: the colour is set through a and read back through b.
    auto a = make("ColorTransition"), b = make("ColorTransition");
    // Expects white, so it depends on every earlier test in the process having restored the shared
    // colour.
    EXPECT_EQ(std::get<CIColor>(b->value("transitionColor")), CIColor(1, 1, 1, 1));
    a->setValue("transitionColor", CIColor(1, 0, 0, 1));
    // With the same image at both ends and time 0.5, the output is purely the transition colour,
    // so blue in the result could only come from a wrong mix.
    b->setValue("sourceImage", destination);
    b->setValue("destinationImage", destination);
    b->setValue("inputTime", 0.5);
    expectPixel(pixelOf(b->outputImage()), {0, 0, 255, 255}, 0, "through red");
    EXPECT_EQ(std::get<CIColor>(b->value("transitionColor")), CIColor(1, 0, 0, 1));
    // An empty value leaves the shared colour as it is, just as it does for the time.
    b->setValue("transitionColor", FilterValue{});
    EXPECT_EQ(ColorTransition::transitionColor(), CIColor(1, 0, 0, 1));
    // Taken before the colour changes, and rendered after it, to show that an output image holds
    // the colour from when it was made.
    CIImage throughRed = b->outputImage();
    // Also restores the default that other tests expect.
    ColorTransition::setTransitionColor(CIColor(1, 1, 1, 1));
    expectPixel(pixelOf(throughRed), {0, 0, 255, 255}, 0, "an image made before keeps its colour");
    expectPixel(pixelOf(b->outputImage()), {255, 255, 255, 255}, 0, "through white again");
    expectPixel(pixelOf(a->outputImage()), {0, 0, 0, 0}, 0, "no source, nothing");
}

// The colour mix of every level of every channel, opaque and translucent, against the mix worked
// out per pixel in single precision and rounded, for times in both halves and at their seams.
TEST_F(Filters, ColourTransitionMixesEveryLevelExactly) {
    // Row 0 is opaque and takes blue, green and red through all 256 levels; 7 is odd, so x × 7
    // modulo 256 repeats no value. Row 1 uses x as alpha.
    const auto levels = [](int seed) {
        auto b = std::make_shared<Bitmap>(256, 2);
        for (int x = 0; x < 256; ++x) {
            b->setPixel(x, 0,
                        {std::uint8_t(x), std::uint8_t(255 - x), std::uint8_t((x * 7 + seed) & 255), 255});
            // Each colour must stay at or below alpha to be valid premultiplied data. The modulo
            // by x + 1 ensures it for green: x = 200 with seed 3 gives 600 % 201 = 198.
            const auto a = std::uint8_t(x);
            b->setPixel(x, 1, {std::uint8_t(x / 2), std::uint8_t(x * seed % (x + 1)), a, a});
        }
        return CIImage::imageWithBitmap(b);
    };
    // Different seeds make the images differ, so mixing from the wrong one shows up.
    const CIImage source = levels(3), destination = levels(11);
    const CIColor through(0.2, 0.55, 0.9, 1);
    ColorTransition::setTransitionColor(through);
    auto f = make("ColorTransition");
    f->setValue("sourceImage", source);
    f->setValue("destinationImage", destination);
    // The reference starts from the rendered inputs, so only the mix itself is compared.
    const Rendered from = render(source, {0, 0, 256, 2}), to = render(destination, {0, 0, 256, 2});
    for (double time : {0.0, 0.1, 0.3333, 0.49, 0.5, 0.51, 0.8, 1.0}) {
        f->setValue("inputTime", time);
        const Rendered mixed = render(f->outputImage(), {0, 0, 256, 2});
        // render empties the bytes when drawing fails, and at() checks only the region, so the
        // test must stop here before reading pixels.
        ASSERT_FALSE(mixed.bytes.empty());
        const float t = float(time);
        // Exactly 0.5 belongs to the second half, where amount is 0 and the result is the
        // transition colour itself.
        const bool first = t < 0.5f;
        const float amount = first ? t * 2 : (t - 0.5f) * 2;
        // In B, G, R, A order to match at(). The colour is opaque, so its premultiplied and
        // straight values are the same.
        const float colour[4] = {float(through.blue) * 255, float(through.green) * 255,
                                 float(through.red) * 255, 255};
        int wrong = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float image = float((first ? from : to).at(x, y)[c]);
                    // For example, at time 0.1 amount is 0.2, and a blue of 100 moves towards
                    // 229.5 to give 125.9, stored as 126.
                    const float v = first ? image + (colour[c] - image) * amount
                                          : colour[c] + (image - colour[c]) * amount;
                    // Mismatches are counted rather than reported one by one, so a broken mix
                    // gives one failure per time instead of thousands.
                    wrong += mixed.at(x, y)[c] != int(std::lround(std::clamp(v, 0.0f, 255.0f)));
                }
        EXPECT_EQ(wrong, 0) << "at " << time;
    }
    // The colour outlives this test, so white is put back for the others.
    ColorTransition::setTransitionColor(CIColor(1, 1, 1, 1));
}

// The colour controls of many premultiplied pixels, in rows whose width leaves a remainder for
// any vector width, against the per-pixel formula in single precision: every byte the same.
TEST_F(Filters, ColourControlsGiveTheFormulasBytesForEveryPixel) {
    // A width of 61 leaves 1, 5 or 13 pixels over for vectors of 4, 8 or 16.
    constexpr int width = 61, height = 9;
    auto bitmap = std::make_shared<Bitmap>(width, height);
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // The comma operator advances the seed first and then returns bits 16 to 23, because the low
    // bits of such a generator repeat quickly.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, int((seed >> 16) & 255); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int a = y == 0 ? 255 : next();
            // Draws a colour byte from 0 to a, keeping the pixel validly premultiplied. Alpha 0
            // allows only 0 and uses up no random number.
            const auto under = [&] { return std::uint8_t(a == 0 ? 0 : next() % (a + 1)); };
            // A braced list is evaluated left to right, so the draws always go to blue, green and
            // red in that order.
            bitmap->setPixel(x, y, {under(), under(), under(), std::uint8_t(a)});
        }
    const CIImage input = CIImage::imageWithBitmap(bitmap);
    const Rendered in = render(input, {0, 0, width, height});
    struct Case {
        float saturation, brightness, contrast;
    };
    // {1, 0, 1} is the identity: the matrix is the unit matrix and bias is 0. {0, 0.9, 3} gives
    // bias 1.7, which pushes every colour up to its alpha limit.
    const Case cases[] = {{0.22f, -0.35f, 0.25f}, {1, 0, 1}, {1.7f, 0.2f, 1.3f}, {0, 0.9f, 3}};
    for (const Case& k : cases) {
        auto f = make("CIColorControls");
        f->setValue("inputImage", input);
        f->setValue("inputSaturation", double(k.saturation));
        f->setValue("inputBrightness", double(k.brightness));
        f->setValue("inputContrast", double(k.contrast));
        const Rendered out = render(f->outputImage(), {0, 0, width, height});
        ASSERT_FALSE(out.bytes.empty());
        // Luminance weights in B, G, R order. They sum to 1, so changing saturation leaves greys
        // alone.
        const float weights[3] = {0.0721f, 0.7154f, 0.2125f};
        float m[3][3];
        // Blends the unit matrix with a luminance matrix by saturation, then scales by contrast.
        // At saturation 0 all three rows are equal and the output is grey.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = (i == j ? k.saturation * k.contrast : 0.0f) +
                          (1 - k.saturation) * k.contrast * weights[j];
        // Contrast pivots about mid-grey: with brightness 0, a value of 0.5 stays at 0.5 whatever
        // the contrast.
        const float bias = (k.brightness - 0.5f) * k.contrast + 0.5f;
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::array<int, 4> p = in.at(x, y), q = out.at(x, y);
                const float a = float(p[3]), b = float(p[0]), g = float(p[1]), r = float(p[2]);
                for (int c = 0; c < 3; ++c) {
                    // Bias is multiplied by alpha because the colours are premultiplied. Keep the
                    // order of the terms: regrouping a float sum can change its last bit, and the
                    // comparison allows no difference.
                    const float v = m[c][0] * b + m[c][1] * g + m[c][2] * r + bias * a;
                    // Clamps to 0 and alpha, not 0 and 255, and rounds by adding 0.5 before
                    // truncating.
                    wrong += q[c] != int(std::uint8_t(v > 0 ? (v < a ? v + 0.5f : a) : 0));
                }
                // The colour controls must pass alpha through untouched.
                wrong += q[3] != p[3];
            }
        EXPECT_EQ(wrong, 0) << k.saturation << " " << k.brightness << " " << k.contrast;
    }
}

TEST_F(Filters, RegistryDescribesFiltersAndRefusesUnknownNames) {
    for (const char* name :
         {"CISourceOverCompositing", "CISourceOutCompositing", "CIBlendWithAlphaMask", "CIColorMatrix",
          "CIColorMonochrome", "CIFalseColor", "CIConstantColorGenerator", "CIGaussianBlur",
          "CIColorControls", "ChromaKey", "WhiteTransition", "ColorTransition"})
        EXPECT_TRUE(FilterRegistry::shared().filterWithName(name)) << name;
    // Those twelve and the video effects.
    EXPECT_GE(FilterRegistry::shared().filterNames("CICategoryVideo").size(), 12u);

    // Cleared so that the count below covers only the failed lookup, which must log exactly one
    // line.
    log_.clear();
    EXPECT_FALSE(CIFilter::filterWithName("CINoSuchFilter"));
    EXPECT_EQ(log_.size(), 1u);

    auto chroma = FilterRegistry::shared().attributesOfFilter("ChromaKey");
    ASSERT_TRUE(chroma);
    EXPECT_EQ(chroma->displayName, "Chroma Key");
    EXPECT_TRUE(chroma->hasCategory(filterCategoryStillImage));
    // input() gives a pointer that is checked before use, so a missing key ends the test instead
    // of crashing it.
    const FilterAttribute* threshold = chroma->input("inputThreshold");
    ASSERT_TRUE(threshold);
    EXPECT_EQ(threshold->attributeClass, filterAttributeClassNumber);
    EXPECT_EQ(std::get<double>(threshold->defaultValue), 0.1);
    EXPECT_EQ(threshold->minimum, 0);
    EXPECT_EQ(threshold->sliderMaximum, 1);
    const FilterAttribute* time =
        FilterRegistry::shared().attributesOfFilter("ColorTransition")->input("inputTime");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->type, FilterAttributeType::Time);
    EXPECT_EQ(std::get<double>(time->defaultValue), 0.5);
    const FilterAttribute* radius =
        FilterRegistry::shared().attributesOfFilter("CIGaussianBlur")->input("inputRadius");
    ASSERT_TRUE(radius);
    EXPECT_EQ(std::get<double>(radius->defaultValue), 10);
    EXPECT_EQ(radius->sliderMaximum, 100);
}

// The transitions' display names are looked up in the string table; a missing entry would be
// logged at every start and shown as the bare key.
TEST_F(Filters, LocalisedDisplayNamesAreInTheStringTable) {
    // Opened in binary mode so the parser sees the file's exact bytes, with no newline
    // translation.
    std::ifstream in(resourcesDirectory() / "strings" / "Localizable.strings", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::pair<std::string, std::string>> entries;
    ASSERT_TRUE(parseStringsTable(text.str(), entries));
    for (const char* name : {"WhiteTransition", "ColorTransition"}) {
        auto attributes = FilterRegistry::shared().attributesOfFilter(name);
        ASSERT_TRUE(attributes) << name;
        // Searches the table's values, not its keys, since displayName already holds the text that
        // was looked up.
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const auto& entry) { return entry.second == attributes->displayName; }))
            << name << ": " << attributes->displayName;
    }
}

TEST_F(Filters, InputsOfTheWrongKindAreIgnored) {
    auto blur = make("CIGaussianBlur");
    // Drops earlier lines, so the three refused calls below account for all three expected
    // entries, one each.
    log_.clear();
    blur->setValue("inputRadius", CIColor(1, 0, 0, 1));
    blur->setValue("inputNoSuchKey", 3.0);
    blur->setValue("inputImage", 2.0);
    // The refused colour leaves the default radius of 10 in place.
    EXPECT_EQ(std::get<double>(blur->value("inputRadius")), 10);
    // The refused number leaves the image input empty, and without an input image the filter's
    // output is a null image.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(blur->value("inputImage")));
    EXPECT_EQ(log_.size(), 3u);
    EXPECT_TRUE(blur->outputImage().isNull());
}

} // namespace
