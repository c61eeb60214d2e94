/*
 * Feeds fixed inputs to the drawing library's helpers for time text, file names, collections,
 * screens, colours and images, and compares the results with literal values. The tests share no
 * state and can run in any order. Table-driven tests stream the input into the failure message, so
 * that a failing row can be found. The path test writes to a temporary directory named after the
 * process id, which keeps parallel runs apart, and removes it at the end. The screen test needs a
 * platform that reports at least one screen.
 */
#include "drawing/CollectionAdditions.h"
#include "drawing/ColorAdditions.h"
#include "drawing/ImageAdditions.h"
#include "drawing/ScreenAndFontAdditions.h"
#include "drawing/StringAdditions.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>

namespace vtl {
namespace {

TEST(TimeText, Formats) {
    struct Case {
        double seconds;
        const char* frames;
        const char* omitted;
        const char* full;
    };
    const Case cases[] = {
        {3725.678, "01:02:05.67", "01:02:05", "01:02:05"}, {59.999, "00:00:59.99", "00:59", "00:00:59"},
        {65.9, "00:01:05.90", "01:05", "00:01:05"},        {3600, "01:00:00.00", "01:00:00", "01:00:00"},
        {0, "00:00:00.00", "00:00", "00:00:00"},
    };
    // Fractions of a positive time are cut off, not rounded: 3725.678 is 1 h, 2 min and 5.678 s,
    // and ends in .67, while 59.999 stays at 59 seconds. The middle column drops the hours only
    // when they are zero.
    for (const Case& c : cases) {
        EXPECT_EQ(hoursMinutesSecondsFramesFromTime(c.seconds), c.frames) << c.seconds;
        EXPECT_EQ(hoursMinutesSecondsFromTime(true, c.seconds), c.omitted) << c.seconds;
        EXPECT_EQ(hoursMinutesSecondsFromTime(false, c.seconds), c.full) << c.seconds;
    }
    // Negative times go down to the next whole second before the sign is split off: -65.2 becomes
    // -66, shown as 1 min 6 s, and -3600.5 becomes -3601.
    EXPECT_EQ(hoursMinutesSecondsFromTime(true, -65.2), "-01:06");
    EXPECT_EQ(hoursMinutesSecondsFromTime(true, -1.5), "-00:02");
    EXPECT_EQ(hoursMinutesSecondsFromTime(false, -3600.5), "-01:00:01");

    // Times read from documents: beyond the range of int, or not a number at all.
    const Case outside[] = {
        {1e10, "2777777:46:40.00", "2777777:46:40", "2777777:46:40"},
        {std::nan(""), "00:00:00.00", "00:00", "00:00:00"},
    };
    // 1e10 seconds are 2777777 whole hours with 2800 seconds left over, which is 46:40, so the
    // hours field may grow past two digits. Not-a-number gives the same text as zero.
    for (const Case& c : outside) {
        EXPECT_EQ(hoursMinutesSecondsFramesFromTime(c.seconds), c.frames) << c.seconds;
        EXPECT_EQ(hoursMinutesSecondsFromTime(true, c.seconds), c.omitted) << c.seconds;
        EXPECT_EQ(hoursMinutesSecondsFromTime(false, c.seconds), c.full) << c.seconds;
    }
    // The magnitude is capped at 1e12 seconds: 277777777 hours take 999999997200 of them, and the
    // remaining 2800 are 46:40.
    EXPECT_EQ(hoursMinutesSecondsFromTime(false, -1e300), "-277777777:46:40");
}

TEST(PathText, FileNames) {
    struct Case {
        const char* in;
        const char* out;
        bool valid;
    };
    const Case cases[] = {{"..~/a/b", "-a-b", false},     {"~.x", ".x", false},
                          {"name.txt", "name.txt", true}, {"", "", false},
                          {"a/b", "a-b", false},          {"...", "", false}};
    // Leading dots are stripped before a leading tilde, so "~.x" keeps its dot while "..~/a/b"
    // loses all three characters; slashes then turn into dashes. The empty name comes back
    // unchanged and is still invalid, so validity is more than "cleaning changes nothing".
    for (const Case& c : cases) {
        EXPECT_EQ(validFileName(c.in), c.out) << c.in;
        EXPECT_EQ(isValidFilename(c.in), c.valid) << c.in;
    }
    std::string s = "abababc";
    removePrefixRepeatedly("ab", s);
    EXPECT_EQ(s, "c");

    auto dir = std::filesystem::temp_directory_path() / ("vtl-types-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The content is a single letter and no real image, so the type expected below can only come
    // from the extension, whose case must not matter.
    std::ofstream(dir / "a.PNG") << "x";
    std::ofstream(dir / "b.unknown") << "x";
    EXPECT_EQ(typeOfFile((dir / "a.PNG").string()), "public.png");
    EXPECT_EQ(typeOfFile((dir / "b.unknown").string()), "public.data");
    EXPECT_EQ(typeOfFile(dir.string()), "public.folder");
    // A path that does not exist gives an empty result, unlike an existing file of unknown type,
    // which gets the generic one.
    EXPECT_FALSE(typeOfFile((dir / "missing").string()));
    std::filesystem::remove_all(dir);
}

// The virtual destructor makes this type polymorphic, and it has no copy(); the deep copy check
// below depends on both. Equality looks at v alone, so two separate objects can be equal.
struct Base {
    virtual ~Base() = default;
    int v = 0;
    bool operator==(const Base& o) const { return v == o.v; }
};
struct Derived : Base {};

TEST(Collections, EqualityKindsAndSets) {
    std::vector<std::string> abc{"a", "b", "c"};
    // The result follows the order of the first array, not the second. As the next check shows,
    // repeats in the first array are kept, even if the second holds the value once.
    EXPECT_EQ(arrayWithObjectsFromBothArray(abc, {"c", "a"}), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(arrayWithObjectsFromBothArray<std::string>({"a", "a", "b"}, {"a"}),
              (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(arrayByRemovingObjectsFromArray<std::string>({"a", "b", "a"}, {"a"}),
              (std::vector<std::string>{"b"}));
    EXPECT_EQ(arrayByRemovingObjectsFromArray<std::string>(abc, {}), abc);
    EXPECT_EQ(indexOfObjectThatIsEqualButNotNecessarilyTheSame(abc, std::string("b")), 1);
    EXPECT_EQ(indexOfObjectThatIsEqualButNotNecessarilyTheSame(std::vector<std::string>{}, std::string("b")),
              notFound);
    EXPECT_EQ(arrayOfUniqueObjects<std::string>({"a", "b", "a"}).size(), 2u);
    std::vector<std::string> grow{"a"};
    // Values are checked against the growing array, so the second "b" in the added list is skipped
    // just like the "a" that was there from the start.
    addObjectsFromArrayIfNotPresent<std::string>(grow, {"b", "a", "b", "c"});
    EXPECT_EQ(grow, (std::vector<std::string>{"a", "b", "c"}));

    auto one = std::make_shared<Base>(), same = std::make_shared<Base>();
    auto derived = std::make_shared<Derived>();
    derived->v = 2;
    std::vector<std::shared_ptr<Base>> objects{one, derived};
    // Both objects have v = 0 but different addresses, so index 0 is found only if the pointed-to
    // values are compared.
    EXPECT_EQ(indexOfObjectThatIsEqualButNotNecessarilyTheSame(objects, same), 0) << "equal, not identical";
    EXPECT_EQ(objectsOfKind<Derived>(objects).size(), 1u);
    EXPECT_EQ(objectsNotOfKind<Derived>(objects), (std::vector<std::shared_ptr<Base>>{one}));
    EXPECT_EQ(firstObjectOfClass<Derived>(objects), derived);
    addIfNotNil(objects, std::shared_ptr<Base>());
    EXPECT_EQ(objects.size(), 2u);
    // Comparing vectors of shared pointers compares addresses, so this passes only if the copy
    // holds the same objects. Copying the Derived element through its Base type would lose the
    // derived part.
    auto kept = mutableDeepCopy(objects);
    EXPECT_EQ(kept, objects) << "polymorphic elements without copy() are not cut down to the base";

    // Neither polymorphic nor equipped with copy(), so a deep copy can make a new object by plain
    // copying: another address, the same v of 7.
    struct Plain {
        int v = 0;
        bool operator==(const Plain&) const = default;
    };
    // Its copy() adds 100 so that the result tells which way was taken: 0 becomes 100 through
    // copy(), but would stay 0 through the copy constructor.
    struct Cloneable {
        int v = 0;
        std::shared_ptr<Cloneable> copy() const { return std::make_shared<Cloneable>(Cloneable{v + 100}); }
    };
    std::vector<std::shared_ptr<Plain>> plain{std::make_shared<Plain>(Plain{7})};
    auto plainCopy = mutableDeepCopy(plain);
    EXPECT_NE(plainCopy[0], plain[0]);
    EXPECT_EQ(plainCopy[0]->v, 7);
    std::vector<std::shared_ptr<Cloneable>> cloneable{std::make_shared<Cloneable>()};
    EXPECT_EQ(deepCopy(cloneable)[0]->v, 100) << "the element's own copy decides";
    std::map<std::string, std::shared_ptr<Plain>> dictionary{{"k", plain[0]}};
    EXPECT_NE(mutableDeepCopy(dictionary)["k"], plain[0]);
}

TEST(Screens, ReferenceScreenAndConversion) {
    Screen left{"left", {-1440, 0, 1440, 900}, {}, 1}, main{"main", {0, 0, 1920, 1080}, {}, 1};
    // The screen whose origin is (0, 0) wins although it is second in the list. With no such
    // screen, the first one is taken, and an empty list gives no value.
    EXPECT_EQ(referenceScreen({left, main})->name, "main");
    Screen other{"other", {1920, 0, 100, 100}, {}, 1};
    EXPECT_EQ(referenceScreen({left, other})->name, "left");
    EXPECT_FALSE(referenceScreen(std::vector<Screen>{}));
    EXPECT_EQ(xPositionOfScreen(left), -1440.0f);
    // A 1920 × 1080 primary screen: a window-system rectangle at the top-left is at y = 1080 − h.
    EXPECT_EQ(Screen::globalRectFromWindowSystem({10, 20, 100, 50}, 1080), (Rect{10, 1010, 100, 50}));
    auto screens = Screen::screens();
    ASSERT_FALSE(screens.empty()) << "the offscreen platform has a screen";
    EXPECT_EQ(screens[0].frame.origin, (Point{0, 0}));
    // An unknown font name falls back to the system font at the requested size.
    EXPECT_EQ(systemFontFallbackFontWithName("NoSuchFontAnywhere", 13), Font::systemFont(13));
}

TEST(ColorAdditionsTest, Conversions) {
    Color c = Color::rgb(0.2, 0.4, 0.6, 0.5);
    Color swapped = colorBySwappingRedAndBlue(c);
    EXPECT_NEAR(swapped.red, 0.6, 1e-3);
    EXPECT_NEAR(swapped.blue, 0.2, 1e-3);
    EXPECT_NEAR(swapped.alpha, 0.5, 1e-3);
    // This conversion drops the transparency: the input has an alpha of 0.5, the result is opaque.
    EXPECT_EQ(ciColor(c).alpha, 1.0);
    EXPECT_NEAR(rgbColor(c).red, 0.2, 1e-4);
    EXPECT_EQ(colorWithAlpha(c, 0.25f).alpha, 0.25);
    // Hue is counted in full turns, so a third of a turn takes red to green. The -0.5 lowers the
    // brightness from 1 to 0.5, which leaves green at 0.5 and red at 0.
    Color shifted = colorByAddingHue(Color::rgb(1, 0, 0), 1.0f / 3, 0, -0.5f, 0);
    EXPECT_NEAR(shifted.green, 0.5, 1e-3);
    EXPECT_NEAR(shifted.red, 0, 1e-3);
}

TEST(ImageAdditionsTest, Representations) {
    Image image({16, 16});
    for (int s : {16, 32, 128})
        image.addRepresentation(std::make_shared<Bitmap>(s, s));
    // For 20 × 20 the smallest representation that covers the size is taken, 32 rather than 16 or
    // 128. If none is large enough, as for 256, the largest is used.
    EXPECT_EQ(bestRepresentationForSize(image, {20, 20})->width(), 32);
    EXPECT_EQ(bestRepresentationForSize(image, {256, 256})->width(), 128);
    Image mixed({32, 32});
    mixed.addRepresentation(std::make_shared<Bitmap>(32, 32));
    mixed.addRepresentation(std::make_shared<Bitmap>(16, 64));
    // Both bitmaps hold 1024 pixels, and the narrower one does not win, so width alone does not
    // decide.
    EXPECT_EQ(sizeOfSmallestRepresentation(mixed), (Size{32, 32}));
    EXPECT_EQ(sizeOfFirstBitmapRepresentation(mixed), (Size{32, 32}));
    // Without a bitmap representation the image's own size is the answer.
    EXPECT_EQ(sizeOfFirstBitmapRepresentation(Image({7, 8})), (Size{7, 8}));

    Image odd({10.2, 5});
    odd.addRepresentation(std::make_shared<Bitmap>(10, 5));
    BitmapRef scaled = bitmapRepresentationWithScalingFactor(odd, 2);
    ASSERT_TRUE(scaled);
    // Pixel sizes are rounded up: 10.2 × 2 = 20.4 needs 21 columns. At four bytes per pixel a row
    // takes 84 bytes, without padding.
    EXPECT_EQ(scaled->width(), 21);
    EXPECT_EQ(scaled->height(), 10);
    EXPECT_EQ(scaled->bytesPerRow(), 84u);

    Image retina({10, 10});
    retina.addRepresentation(std::make_shared<Bitmap>(20, 20));
    float factor = 0;
    EXPECT_TRUE(ciimageWithFactor(retina, &factor));
    // The factor is pixels per unit of image size, here 20 / 10. Callers that do not need it may
    // pass null.
    EXPECT_EQ(factor, 2);
    EXPECT_TRUE(ciimageWithFactor(retina, nullptr));
}

TEST(ImageAdditionsTest, FlipRotateAndShadow) {
    // Top half red, bottom half transparent.
    auto bitmap = std::make_shared<Bitmap>(4, 4);
    // Row 0 is the top of the bitmap, and a pixel lists blue first, so {0, 0, 255, 255} is opaque
    // red.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            bitmap->setPixel(x, y, {0, 0, 255, 255});
    auto image = Image::withBitmap(bitmap);
    ImageRef flipped = flippedImage(*image);
    BitmapRef f = flipped->representations()[0].bitmap;
    EXPECT_EQ(flipped->size(), image->size());
    EXPECT_EQ(f->pixelAt(1, 3).r, 255);
    EXPECT_EQ(f->pixelAt(1, 0).a, 0);
    BitmapRef r = imageRotatedByDegrees(*image, 90)->representations()[0].bitmap;
    EXPECT_EQ(r->pixelAt(0, 1).r, 255) << "a quarter turn counter-clockwise moves the top to the left";
    EXPECT_EQ(r->pixelAt(3, 1).a, 0);

    PlacedBitmap shadow = shadowWithBlurRadius(*image, 2, Color::rgb(0, 1, 0));
    ASSERT_TRUE(shadow.bitmap);
    // The blur spreads beyond the image's edges, so the shadow bitmap is wider than 4 pixels and
    // starts left of the image.
    EXPECT_LT(shadow.origin.x, 0);
    EXPECT_GT(shadow.bitmap->width(), 4);
    // The negated origin is where the image's left edge falls inside the larger shadow bitmap; one
    // pixel more steps into the image area.
    int cx = static_cast<int>(-shadow.origin.x) + 1;
    Bitmap::Pixel inside = shadow.bitmap->pixelAt(cx, static_cast<int>(-shadow.origin.y) + 1);
    EXPECT_GT(inside.g, 0);
    EXPECT_EQ(inside.r, 0) << "all of the shadow is in the colour";
    PlacedBitmap under = imageWithShadowWithBlurRadius(*image, 1, Color::black(), {3, -3}, 0.5f);
    ASSERT_TRUE(under.bitmap);
    EXPECT_GT(under.bitmap->width(), 4);
}

} // namespace
} // namespace vtl
