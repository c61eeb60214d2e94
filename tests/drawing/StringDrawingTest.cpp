/*
 * Renders strings into off-screen bitmaps and judges the result by the ink that lands there, next
 * to plain checks of measuring, line breaking and font-size fitting. Drawing calls that take no
 * context go through a fixture that installs a current context first; the others are handed
 * theirs. Pixels are reduced to counts, bounds and centres, so the expectations compare positions
 * with tolerances and do not depend on exact glyph shapes. Font fitting is tested both as bare
 * bisection with a made-up predicate and with real text.
 */
#include "drawing/MRDrawing_StringDrawingHelper.h"
#include "drawing/VTLTextMeasurer.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Text.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/Typesetter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace vtl {
namespace {

using S = MRDrawing_StringDrawingHelper;

// The bounds start inverted, minima at 2^30 and maxima at -1, so the first inked pixel sets all
// four. While count is 0 they mean nothing, so check count before using them.
struct Ink {
    int count = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1; // stored rows, 0 at the top
};

// Goes by alpha, so ink of whatever colour counts on a transparent bitmap, and the threshold
// leaves out the faint edges of antialiased glyphs.
Ink inkOf(const Bitmap& b, int threshold = 100) {
    Ink ink;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.pixelAt(x, y).a > threshold) {
                ++ink.count;
                ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
            }
    return ink;
}

class CurrentContext : public ::testing::Test {
protected:
    // Makes the new bitmap the global current context, which is where drawString and
    // drawBlackEmbossedString draw, as they take no context argument. The returned reference lets
    // the test read the pixels back.
    GraphicsContextRef make(int w, int h, bool flipped = true) {
        auto c = GraphicsContext::createBitmapContext(w, h, true, flipped);
        GraphicsContext::setCurrent(c);
        return c;
    }
    // The current context is global state; clearing it keeps a later test from drawing into this
    // test's bitmap.
    void TearDown() override { GraphicsContext::setCurrent(nullptr); }
};

TEST_F(CurrentContext, AttributeSetsAreCachedPerCombination) {
    make(50, 20);
    Font font = Font::systemFont(11);
    // The build counter is static and may already have been raised by earlier tests in the same
    // process, so only differences from this value are compared.
    int before = S::attributesBuildCount();
    S::drawString("one", {0, 0, 50, 20}, font, Color::black(), 1, 0, 0);
    S::drawString("two", {0, 0, 50, 20}, font, Color::black(), 1, 0, 0);
    // Two different strings with the same font, colour, alignment, wrapping and line height add
    // one build, so the text is not part of the cache key.
    EXPECT_EQ(S::attributesBuildCount(), before + 1);
    EXPECT_EQ(S::attributes(font, Color::black(), 1, 0, 0), S::attributes(font, Color::black(), 1, 0, 0));
    S::drawString("three", {0, 0, 50, 20}, font, Color::black(), 1, 0, 12);
    // The total is 2 and not more, which also shows that the two direct lookups above built
    // nothing new; only the changed line height of 12 did.
    EXPECT_EQ(S::attributesBuildCount(), before + 2) << "another maximum line height";

    struct Case {
        int alignment, wordWrap;
        TextAlignment expectedAlignment;
        LineBreakMode expectedMode;
    };
    // Alignment and wrapping are independent, so each row tests one value of both. The last row
    // covers values outside the known ones: -1 falls back to natural alignment and 9 to word
    // wrapping.
    const Case cases[] = {{0, 0, TextAlignment::Left, LineBreakMode::WordWrapping},
                          {1, 1, TextAlignment::Center, LineBreakMode::CharWrapping},
                          {2, 4, TextAlignment::Right, LineBreakMode::TruncatingTail},
                          {3, 5, TextAlignment::Natural, LineBreakMode::TruncatingMiddle},
                          {-1, 9, TextAlignment::Natural, LineBreakMode::WordWrapping}};
    for (const Case& c : cases) {
        auto a = S::attributes(font, std::nullopt, c.alignment, c.wordWrap, 0);
        ASSERT_TRUE(a->paragraphStyle);
        EXPECT_EQ(a->paragraphStyle->alignment, c.expectedAlignment) << c.alignment;
        EXPECT_EQ(a->paragraphStyle->lineBreakMode, c.expectedMode) << c.wordWrap;
        // No colour was passed, and it has to stay absent instead of turning into a default such
        // as black.
        EXPECT_FALSE(a->foregroundColor);
    }
}

TEST_F(CurrentContext, AlignmentPlacesTheText) {
    Font font = Font::systemFont(14);
    std::vector<Ink> inks;
    for (int alignment : {0, 1, 2}) {
        // A fresh bitmap for each alignment, otherwise the inks of the earlier rounds would widen
        // the bounds.
        auto c = make(120, 30);
        S::drawString("MM", {0, 0, 120, 30}, font, Color::black(), alignment, 0, 0);
        inks.push_back(inkOf(*c->makeImage()));
        ASSERT_GT(inks.back().count, 0) << alignment;
    }
    // The box is 120 wide, so its middle is 60: left-aligned text ends before it, centred text has
    // its midpoint there and right-aligned text starts after it. This needs a text narrower than
    // half the box, which "MM" at 14 points is.
    EXPECT_LT(inks[0].maxX, 60);
    EXPECT_NEAR((inks[1].minX + inks[1].maxX) * 0.5, 60, 3);
    EXPECT_GT(inks[2].minX, 60);
}

TEST_F(CurrentContext, EmbossShadowOnlyOnScreenWithStrength) {
    Font font = Font::boldSystemFont(16);
    // Counts pixels with a clear red component. The bitmap starts transparent and the glyphs are
    // black, so only the light shadow can contribute.
    auto whiteInk = [&](bool screen, float strength) {
        auto c = make(80, 30);
        c->setDrawingToScreen(screen);
        S::drawBlackEmbossedString("HH", {0, 0, 80, 30}, font, 0, 0, strength);
        // Each saved graphics state must have been restored, or the shadow would stay set for
        // whatever is drawn next.
        EXPECT_EQ(c->gStateDepth(), 0);
        BitmapRef b = c->makeImage();
        int white = 0;
        for (int y = 0; y < b->height(); ++y)
            for (int x = 0; x < b->width(); ++x)
                white += b->pixelAt(x, y).r > 100;
        return white;
    };
    EXPECT_GT(whiteInk(true, 0.75f), 0);
    // Both conditions are needed: strength 0 removes the shadow on the screen, and the next check
    // removes it by destination alone at the strength that worked above.
    EXPECT_EQ(whiteInk(true, 0), 0);
    EXPECT_EQ(whiteInk(false, 0.75f), 0) << "no shadow while printing";
}

TEST(StringMeasure, SizesOfStrings) {
    Font font = Font::systemFont(12);
    EXPECT_EQ(S::sizeOfString("", font), (Size{0, 0}));
    Size one = S::sizeOfString("word", font);
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 0);
    // One and a half word widths hold one word but not two, so the three words take three lines;
    // asking for 2.5 line heights leaves room for rounding.
    Size narrow = S::sizeOfString("word word word", font, {one.width * 1.5, 1000});
    EXPECT_GT(narrow.height, one.height * 2.5);
    // The 6 sets the line height here, so three lines give 3 × 6 = 18 whatever the font's natural
    // height is.
    EXPECT_NEAR(S::sizeOfString("a\nb\nc", font, 6, {1000, 1000}).height, 18, 0.01);
}

TEST(StringLines, LinesHeightsAndEmptyStrings) {
    TextAttributes a{Font::systemFont(12), std::nullopt, std::nullopt};
    // An empty string must give no lines at all, not a single empty one.
    AttributedString empty("", a);
    Typesetter emptySetter(empty);
    EXPECT_TRUE(S::createArrayWithCTLinesFromTypesetter(emptySetter, empty, 100).empty());

    AttributedString text("alpha beta gamma delta", a);
    Typesetter setter(text);
    auto lines = S::createArrayWithCTLinesFromTypesetter(setter, text, 60);
    ASSERT_GT(lines.size(), 1u);
    // The lines have to tile the string: each starts where the one before ended and the lengths
    // add up to the whole, so the spaces at the breaks are neither lost nor counted twice.
    size_t covered = 0;
    for (const auto& l : lines) {
        EXPECT_EQ(l.start(), covered);
        covered += l.length();
    }
    EXPECT_EQ(covered, text.length());
    auto ctx = GraphicsContext::createBitmapContext(10, 10);
    // A width of 60 forces several lines while 1000 leaves the text on one, so the first height
    // must be more than double the second.
    int tall = S::heightOfAttributedString(text, 60, *ctx);
    int flat = S::heightOfAttributedString(text, 1000, *ctx);
    EXPECT_GT(tall, flat * 2);
    EXPECT_EQ(S::heightOfAttribtedStringOnArc(AttributedString("", a), 0, 90, 50, false, *ctx), 0);
}

TEST(StringLines, AttributedStringDrawsInAFlippedContextAndArcsDrawGlyphs) {
    TextAttributes a{Font::systemFont(14), std::nullopt, std::nullopt};
    auto ctx = GraphicsContext::createBitmapContext(100, 60, true, true);
    S::drawAttributedString(AttributedString("Hello", a), {0, 10, 100, 40}, 1, *ctx);
    // The text position is back at the origin, so the positions used for the lines do not carry
    // over into the caller's next text drawing.
    EXPECT_EQ(ctx->textPosition(), (Point{0, 0}));
    Ink ink = inkOf(*ctx->makeImage());
    ASSERT_GT(ink.count, 0);
    EXPECT_NEAR((ink.minX + ink.maxX) * 0.5, 50, 4) << "centred";

    auto arc = GraphicsContext::createBitmapContext(200, 200, true, true);
    // Arcs are drawn around the origin of user space, so it is moved to the middle of the bitmap;
    // otherwise a large part of the circle would lie outside.
    arc->translateCTM(100, 100);
    S::drawAttributedStringOnArc(AttributedString("ARC TEXT", a), 45, 135, 60, false, *arc);
    Ink arcInk = inkOf(*arc->makeImage());
    EXPECT_GT(arcInk.count, 0);
    EXPECT_EQ(arc->gStateDepth(), 0);
}

// Ink centre and the centre of the ink's bounds, in screen terms: x to the right, y up.
struct InkBalance {
    int count = 0;
    double massX = 0, massY = 0, boxX = 0, boxY = 0;
};

// Rows count downwards, so y is negated to make larger values mean higher: row 0 becomes 0 and row
// 120 becomes -120. Where the centre of mass lies relative to the centre of the box tells on which
// side the heavier ink is.
InkBalance balanceOf(const Bitmap& b) {
    InkBalance out;
    // The default threshold of 100 is the limit used in the loop below as well; the two must agree
    // for both centres to describe the same pixels.
    Ink ink = inkOf(b);
    double sx = 0, sy = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.pixelAt(x, y).a > 100) sx += x, sy += y, ++out.count;
    // Without ink the averages would divide by zero and the box would come from the inverted start
    // values of Ink.
    if (out.count == 0) return out;
    out.massX = sx / out.count, out.massY = -sy / out.count;
    out.boxX = (ink.minX + ink.maxX) * 0.5, out.boxY = -(ink.minY + ink.maxY) * 0.5;
    return out;
}

// Text on an arc must read like ordinary text turned along the circle: glyphs never mirrored and
// laid out in reading order, whichever way up the context's user space is. An "L" shows both (its
// ink sits at its own bottom-left), and "W...." shows the order (the heavy glyph comes first).
TEST(StringLines, TextOnAnArcReadsInOrderAndUnmirrored) {
    struct Case {
        const char* name;
        // With flag false the glyph tops point away from the centre, with true towards it; it is
        // passed on unchanged to the drawing call.
        bool flippedContext, flag;
        float start, end;
        bool onTopHalf;
        int glyphUp; // +1: the glyphs' tops point up the screen, -1: down
    };
    // The same angles land on opposite halves depending on the context: 45 to 135 is the top of
    // the circle with y up, but the bottom in a flipped context, where y grows downwards.
    const Case cases[] = {
        {"y-up, outside, top", false, false, 45, 135, true, +1},
        {"y-up, outside, bottom", false, false, -135, -45, false, -1},
        {"y-up, inside, bottom", false, true, -135, -45, false, +1},
        {"flipped, outside, top", true, false, -135, -45, true, +1},
        {"flipped, inside, bottom", true, true, 45, 135, false, +1},
        {"flipped, inside, top", true, true, -135, -45, true, -1},
    };
    TextAttributes a{Font::systemFont(24), std::nullopt, std::nullopt};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](const char* text) {
            auto ctx = GraphicsContext::createBitmapContext(240, 240, true, c.flippedContext);
            ctx->translateCTM(120, 120);
            S::drawAttributedStringOnArc(AttributedString(text, a), c.start, c.end, 80, c.flag, *ctx);
            return balanceOf(*ctx->makeImage());
        };
        // Reading direction on the screen: the glyphs' up turned a quarter clockwise.
        const double up = c.glyphUp, right = c.glyphUp;

        InkBalance l = draw("L");
        ASSERT_GT(l.count, 0);
        // The circle's centre is in row 120, which balanceOf reports as -120, so a larger value
        // lies in the upper half.
        EXPECT_EQ(l.boxY > -120, c.onTopHalf) << "where on the circle";
        // The foot pulls the mass of an upright L below the centre of its box. For glyphs standing
        // on their heads the factor -1 turns the sign round, so one check serves both
        // orientations, and a mirrored L fails this or the next one.
        EXPECT_LT((l.massY - l.boxY) * up, -1) << "an L's foot is at its bottom";
        EXPECT_LT((l.massX - l.boxX) * right, -1) << "an L's stem is at its left";

        InkBalance w = draw("W....");
        ASSERT_GT(w.count, 0);
        EXPECT_LT((w.massX - w.boxX) * right, -2) << "the first glyph comes first";
    }

    for (float radius : {std::nanf(""), 0.0f, HUGE_VALF}) {
        auto ctx = GraphicsContext::createBitmapContext(100, 100);
        S::drawAttributedStringOnArc(AttributedString("ARC", a), 0, 90, radius, false, *ctx);
        EXPECT_EQ(inkOf(*ctx->makeImage()).count, 0) << "no circle to draw on: " << radius;
        // Giving up on an unusable radius must not leave a saved graphics state behind either.
        EXPECT_EQ(ctx->gStateDepth(), 0);
    }
}

TEST(TextMeasurer, BisectionCases) {
    struct Case {
        const char* name;
        float min, max, fitsUpTo, expected;
    };
    // The expected values follow from halving the interval. If everything fits, the middles of 8
    // to 72 are 40, 56, 64, 68, 70, 71 and 71.5, and the search ends there without reaching 72.
    // With a limit of 40.2, 40 fits, while 56, 48, 44, 42, 41 and 40.5 do not, which leaves 40.
    const Case cases[] = {
        {"fits everywhere", 8, 72, 1000, 71.5f},
        {"fits nowhere", 8, 72, 0, 8},
        {"narrow interval fitting", 10, 10.8f, 1000, 10.4f},
        {"narrow interval not fitting at the middle", 10, 10.8f, 10.2f, 10},
        {"last middle too large", 8, 72, 40.2f, 40},
    };
    for (const Case& c : cases) {
        std::vector<float> tested;
        float got = VTLTextMeasurer::largestFittingSize(c.min, c.max, [&](float s) {
            tested.push_back(s);
            return s <= c.fitsUpTo;
        });
        EXPECT_FLOAT_EQ(got, c.expected) << c.name;
        bool gotWasTestedAndFits = false;
        for (float t : tested)
            gotWasTestedAndFits |= (t == got && t <= c.fitsUpTo);
        // The minimum is returned even if nothing fits, so it is exempt. Any other result must be
        // a size the predicate has really accepted, hence the exact comparison of floats above.
        if (got != c.min) {
            EXPECT_TRUE(gotWasTestedAndFits) << c.name;
        }
    }
}

TEST(TextMeasurer, FitsAndHeights) {
    auto& m = VTLTextMeasurer::sharedInstance();
    EXPECT_EQ(&m, &VTLTextMeasurer::sharedInstance());
    Font font = Font::systemFont(12);
    TextAttributes attrs{font, std::nullopt, std::nullopt};
    // A missing text is not an error: it fits even into an empty size and needs no height.
    EXPECT_TRUE(m.textFitsInSize(std::nullopt, {0, 0}, font, 12, attrs));
    EXPECT_EQ(m.requiredHeightForText(std::nullopt, 100, font, attrs), 0);

    // The huge box prevents wrapping, so this is the exact size of one line. Fitting includes
    // equality: this very size passes, and one point less in height fails.
    Rect exact =
        boundingRectForString("Fits exactly", {1e6, 1e6}, attrs, StringDrawingUsesLineFragmentOrigin);
    EXPECT_TRUE(m.textFitsInSize("Fits exactly", exact.size, font, 12, attrs));
    EXPECT_FALSE(m.textFitsInSize("Fits exactly", {exact.width(), exact.height() - 1}, font, 12, attrs));

    Size box{200, 40};
    float best = m.maximumFontSizeForText("Some words to fit", box, font, attrs, 6, 80);
    EXPECT_TRUE(m.textFitsInSize("Some words to fit", box, font, best, attrs));
    // The search can stop a fraction of a point below the true limit, so the size that has to fail
    // is taken 1.5 points higher.
    EXPECT_FALSE(m.textFitsInSize("Some words to fit", box, font, best + 1.5f, attrs));

    float h = m.requiredHeightForText("one two three four five six", 40, font, attrs);
    EXPECT_GT(h, 3 * font.lineHeight() - 0.5);
}

} // namespace
} // namespace vtl
