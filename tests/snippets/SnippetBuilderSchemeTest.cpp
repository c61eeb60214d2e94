// The helpers every text builder shares: the standard style, text objects outside any container,
// keyframes at object-relative times, centred geometry and the configuration they hand over.

#include "snippets/SnippetBuilderScheme.h"

#include "model/CompositionRectangularState.h"
#include "objects/CompositionTextObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "objects/TextVisualization.h"

#include <gtest/gtest.h>

namespace vtl::test {
namespace {

// The font size is the fraction times the canvas height: 0.1 * 720 = 72 and 0.1 * 1080 = 108, a
// ratio of 1.5. The colour, shadow and background checks use the smaller canvas, first with the
// default shadow and no background colour, then with both set.
TEST(SnippetBuilderScheme, TheStandardStyleScalesWithTheCanvasHeight) {
    SnippetTextStyleOptions options;
    options.fontFractionOfHeight = 0.1;
    options.textColor = RGBAColor::device(1, 1, 1, 1);
    const auto small = makeStandardTextStyle(Size{1280, 720}, options);
    const auto large = makeStandardTextStyle(Size{1920, 1080}, options);
    EXPECT_DOUBLE_EQ(small->font().pointSize, 72);
    EXPECT_DOUBLE_EQ(large->font().pointSize / small->font().pointSize, 1.5);
    EXPECT_TRUE(small->anonymous());
    EXPECT_EQ(small->alignment(), 1);
    EXPECT_EQ(small->verticalAlignment(), 1);
    EXPECT_EQ(small->horizontalPadding(), 0);
    EXPECT_EQ(small->color(), (ArchivedColor{1, 1, 1, 1, ArchivedColor::deviceRgb}));
    ASSERT_TRUE(small->state());
    EXPECT_FALSE(small->state()->drawsBackground());
    EXPECT_TRUE(small->state()->drawsShadow());
    EXPECT_FLOAT_EQ(small->state()->shadowRadius(), 2);

    // The same options object is changed and reused; the canvas stays at 1280 x 720, so the
    // differences from the first style come from the options alone. A background colour turns the
    // background on, and the glow widens the shadow radius from 2 to 8.
    options.backgroundColor = RGBAColor::device(0, 0, 0, 1);
    options.shadow = SnippetShadow::Glow;
    options.glowColor = RGBAColor::device(1, 0, 0, 1);
    const auto band = makeStandardTextStyle(Size{1280, 720}, options);
    EXPECT_TRUE(band->state()->drawsBackground());
    EXPECT_FLOAT_EQ(band->state()->shadowRadius(), 8);
    EXPECT_FLOAT_EQ(band->state()->shadowOpacity(), 0.75f);
}

TEST(SnippetBuilderScheme, TextObjectsBelongToNoContainerAndFollowTheirEnd) {
    registerVisualObjectClasses();
    const auto text = makeSnippetTextObject(10, 14, makeStandardTextStyle(Size{1280, 720}, {}));
    EXPECT_EQ(text->compositionObjectsContainer(), nullptr);
    EXPECT_DOUBLE_EQ(text->startTime(), 10);
    EXPECT_DOUBLE_EQ(text->endTime(), 14);
    EXPECT_FALSE(text->autoResizeMode());
    EXPECT_EQ(text->stretchMode(), StretchMode::ShiftSecondHalf);
    EXPECT_TRUE(text->isAnimationEnabled());

    const Rect rect{{10, 20}, {300, 80}};
    // The object starts at 10, so a keyframe at 0.5 lies at 10.5 on the timeline. The state must
    // keep the relative 0.5.
    const auto state = addSnippetKeyframe(*text, 0.5, rect, 0.25f, AnimationTimingKind::EaseOut);
    ASSERT_TRUE(state);
    EXPECT_DOUBLE_EQ(state->time(), 0.5) << "keyframe times count from the object's start";
    EXPECT_EQ(state->rect(), rect);
    EXPECT_FLOAT_EQ(state->opacity(), 0.25f);
}

// The origin is half of what the canvas leaves over: (1280 - 300) / 2 = 490 and (720 - 100) / 2 =
// 310. An odd size leaves a half point, 489.5 and 309.5, which WholePoints turns into 490 and 310.
TEST(SnippetBuilderScheme, CentredOriginsAreComputedInSinglePrecision) {
    struct Case {
        Size canvas;
        Size size;
        SnippetRounding rounding;
        Point expected;
    };
    // The last case tells float from double arithmetic: 0.1 has no exact binary form, so the two
    // give slightly different origins. Its expected value is therefore computed with float
    // operands.
    const Case cases[] = {
        {Size{1280, 720}, Size{300, 100}, SnippetRounding::None, Point{490, 310}},
        {Size{1280, 720}, Size{301, 101}, SnippetRounding::None, Point{489.5, 309.5}},
        {Size{1280, 720}, Size{301, 101}, SnippetRounding::WholePoints, Point{490, 310}},
        {Size{1920, 1080}, Size{0.1, 0.1}, SnippetRounding::None,
         Point{static_cast<float>((1920.0f - 0.1f) / 2.0f), static_cast<float>((1080.0f - 0.1f) / 2.0f)}},
    };
    for (const Case& c : cases) {
        const Point origin = centredOrigin(c.canvas, c.size, c.rounding);
        // Compared exactly, because a tolerance would hide the difference between single and
        // double precision.
        EXPECT_EQ(origin.x, c.expected.x);
        EXPECT_EQ(origin.y, c.expected.y);
    }
}

TEST(SnippetBuilderScheme, ASingleObjectIsNamedByObjectAlone) {
    registerVisualObjectClasses();
    SnippetBuildContext context;
    context.displayName = "Double Text Light";
    const auto a = makeSnippetTextObject(0, 4, makeStandardTextStyle(Size{1280, 720}, {}));
    const auto b = makeSnippetTextObject(0, 4, makeStandardTextStyle(Size{1280, 720}, {}));
    // The object is passed both alone and in a list of one. The configuration keeps it in object
    // and leaves objects empty, so code reading a configuration has to look at both fields.
    const auto single = makeSnippetConfiguration(context, a, {a}, {snippetTextAttribute(a)});
    EXPECT_EQ(single.name, "Double Text Light");
    EXPECT_EQ(single.object, a);
    EXPECT_TRUE(single.objects.empty());
    ASSERT_EQ(single.configurableAttributes.size(), 1u);
    EXPECT_EQ(single.configurableAttributes[0].kind, SnippetAttributeKind::Text);
    // With two objects the list is kept in its order and object stays null.
    const auto twin = makeSnippetConfiguration(context, nullptr, {a, b}, {});
    EXPECT_EQ(twin.objects, (ObjectList{a, b}));
    EXPECT_EQ(twin.object, nullptr);
}

} // namespace
} // namespace vtl::test
