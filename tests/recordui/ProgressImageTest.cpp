#include "recordui/ProgressImage.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vtl;

namespace {

TEST(ProgressImage, FillsTheInnerCapsuleAsFarAsTheProgressClamped) {
    const Color white = Color::white(1);
    const Color red = Color::deviceRGB(1, 0, 0);
    const Color blue = Color::deviceRGB(0, 0, 1);
    struct Case {
        double progress;
        bool leftFilled, rightFilled;
    };
    for (const Case c : {Case{0, false, false}, Case{0.5, true, false}, Case{1, true, true},
                         Case{std::nan(""), false, false}, Case{-3, false, false}, Case{7, true, true},
                         Case{INFINITY, false, false}}) {
        SCOPED_TRACE(c.progress);
        const BitmapRef image = progressImage(white, red, blue, Size{100, 20}, 2, c.progress);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), 100);
        const auto filled = [&](int x) {
            const Bitmap::Pixel p = image->pixelAt(x, 10);
            return p.a == 255 && p.g < 40 && p.r > 60 && p.b > 60; // between red and blue
        };
        EXPECT_EQ(filled(25), c.leftFilled);
        EXPECT_EQ(filled(75), c.rightFilled);
        // The capsule's own corners stay clear, its middle edge shows the background.
        EXPECT_EQ(image->pixelAt(0, 0).a, 0);
        EXPECT_EQ(image->pixelAt(50, 0).g, 255);
    }
    // The gradient runs from the start colour at the top to the end colour at the bottom.
    const BitmapRef full = progressImage(white, red, blue, Size{100, 20}, 2, 1);
    EXPECT_GT(full->pixelAt(50, 3).r, full->pixelAt(50, 16).r);
    EXPECT_LT(full->pixelAt(50, 3).b, full->pixelAt(50, 16).b);
    EXPECT_FALSE(progressImage(white, red, blue, Size{0, 20}, 2, 1));
}

} // namespace
