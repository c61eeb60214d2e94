// The texts that fly, blur, pixellate, rotate or bounce in and out: keyframes, effects and rects
// on two canvases, the closures after a change in the sheet, and OK as one undo step.

#include "SnippetBuilderTestSupport.h"

#include <cmath>

namespace vtl::test {
namespace {

using Kind = SnippetAttributeKind;

// buildText() builds a snippet and keeps its configuration. Tests read keyframes from the returned
// text, then change the text or font and run the configuration's observations by hand to see the
// keyframes follow.
class SnippetAnimatedTextBuilders : public SnippetBuilderFixture {
protected:
    // The time t is where the snippet is placed. The result is null when the built object is not a
    // text, so callers assert it first.
    std::shared_ptr<CompositionTextObject> buildText(const std::string& identifier, Size canvas,
                                                     double t = 0) {
        configuration = &build(identifier, canvas, t);
        return std::dynamic_pointer_cast<CompositionTextObject>(configuration->object);
    }
    // Null until buildText() has run, and replaced by each further call, so it describes the
    // latest build only.
    const SnippetConfiguration* configuration = nullptr;
};

std::vector<float> opacities(const CompositionBaseObject& object) {
    std::vector<float> values;
    for (const auto& state : snippetKeyframes(object))
        values.push_back(state->opacity());
    return values;
}

// Every row is built on both canvases at 2 s. The times in the table count from the object's
// start, so a keyframe placed at an absolute time would show up as 2 s off.
TEST_F(SnippetAnimatedTextBuilders, EachMemberEntersStaysAndLeaves) {
    struct Case {
        const char* identifier;
        std::vector<double> times;
        bool fades;
        const char* effect;
        const char* attribute;
        std::vector<float> values;
        double fontStateTime;
        double timingStateTime;
        bool contrastText;
    };
    // The text enters from 0 to 0.5, stays until 3.5 and has left by 3.99, just inside the
    // object's 4 s.
    const std::vector<double> family = {0, 0.5, 3.5, 3.99};
    // The effect values stand one per keyframe, so the beam with its six times has six. Rows
    // without an effect have null names and an empty list, which is not read.
    const Case cases[] = {
        {"text_0", family, false, nullptr, nullptr, {}, 0, 0.5, true},
        {"flyingtext_1", family, false, nullptr, nullptr, {}, 0, 0.5, true},
        {"fancyflyingtext_0", family, true, "CIZoomBlur", "inputAmount", {10, 10, 10, 10}, 0, 0.5, true},
        {"fasttext_1", family, true, "CIMotionBlur", "inputRadius", {100, 0, 0, 100}, 0, 0.5, true},
        {"blurredflyingtext_0", family, true, "CIGaussianBlur", "inputRadius", {10, 0, 0, 10}, 0, 0.5, true},
        {"beammeuptext_0",
         {0, 0.5, 0.75, 3.25, 3.5, 3.99},
         true,
         "CIBloom",
         "inputIntensity",
         {0, 1, 0, 0, 1, 0},
         0.5,
         0.5,
         true},
        {"pixellatedtext_0", family, true, "CIPixellate", "inputScale", {36, 1, 1, 36}, 0, 0.5, false},
        {"rotatingtext_1", family, true, "CIZoomBlur", "inputAmount", {30, 0, 0, 30}, 0, 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        // Collects the font size of the small canvas first and of the large one second, for the
        // ratio after the inner loop.
        std::vector<double> fonts;
        for (const Size canvas : {snippetSmallCanvas, snippetLargeCanvas}) {
            const double t = 2;
            const auto text = buildText(c.identifier, canvas, t);
            ASSERT_TRUE(text);
            EXPECT_DOUBLE_EQ(text->startTime(), t);
            EXPECT_DOUBLE_EQ(text->endTime(), t + 4);
            EXPECT_EQ(keyframeTimes(*text), c.times);
            // The order matters too: the indices 1, 2 and 3 below mean font, colour and timing.
            EXPECT_EQ(attributeKinds(*configuration),
                      (std::vector<Kind>{Kind::Text, Kind::Font, Kind::Color, Kind::Timing}));
            // The font and timing controls each act on a keyframe, whose time tells which one it
            // is. For most rows these are the first keyframe and the one at 0.5; for the beam both
            // are at 0.5.
            const auto fontState = std::dynamic_pointer_cast<CompositionRectangularState>(
                configuration->configurableAttributes[1].state);
            const auto timingState = std::dynamic_pointer_cast<CompositionRectangularState>(
                configuration->configurableAttributes[3].state);
            ASSERT_TRUE(fontState && timingState);
            EXPECT_DOUBLE_EQ(fontState->time(), c.fontStateTime);
            EXPECT_DOUBLE_EQ(timingState->time(), c.timingStateTime);
            // The colour control acts on the text style itself, not on a keyframe, hence the
            // comparison of pointers.
            EXPECT_EQ(configuration->configurableAttributes[2].state, textStyleOf(*text));
            const auto keyframes = snippetKeyframes(*text);
            // Fading is checked at the first, second and last keyframe. Texts that do not fade
            // must be opaque at each one, because they enter and leave by moving.
            if (c.fades) {
                EXPECT_FLOAT_EQ(keyframes.front()->opacity(), 0);
                EXPECT_FLOAT_EQ(keyframes[1]->opacity(), 1);
                EXPECT_FLOAT_EQ(keyframes.back()->opacity(), 0);
            } else {
                for (const float opacity : opacities(*text))
                    EXPECT_FLOAT_EQ(opacity, 1);
            }
            EXPECT_EQ(keyframes.front()->animationTimingKind(), AnimationTimingKind::EaseOut);
            // The last keyframe but one is index 2 of 4, or 4 of 6 for the beam. In both it lies
            // at 3.5, where the text begins to leave.
            EXPECT_EQ(keyframes[keyframes.size() - 2]->animationTimingKind(), AnimationTimingKind::EaseIn);
            // The null test comes first, since rows without an effect have no name to look up. The
            // table's values are those for the small canvas.
            if (c.effect && canvas == snippetSmallCanvas) {
                std::vector<float> values;
                for (const auto& state : keyframes)
                    values.push_back(state->floatForEffectName(c.effect, c.attribute));
                EXPECT_EQ(values, c.values);
            }
            const ArchivedColor expected = c.contrastText
                                               ? ArchivedColor{1, 1, 1, 1, ArchivedColor::deviceRgb}
                                               : ArchivedColor{0, 0, 0, 1, ArchivedColor::deviceRgb};
            const std::string identifier = c.identifier;
            // The expected colour holds for the first member of each family only, so the rows
            // ending in _1 skip it.
            if (identifier.ends_with("_0")) {
                EXPECT_EQ(textStyleOf(*text)->color(), expected);
            }
            fonts.push_back(fontSizeOf(*text));
        }
        // The font grows with the canvas: 72 on the small one means 108 on the large one.
        EXPECT_DOUBLE_EQ(fonts[1] / fonts[0], 1.5);
    }
}

// The text starts at the right edge, x = 1280, stops in the middle and leaves to the left, at y =
// 36 throughout.
TEST_F(SnippetAnimatedTextBuilders, TheFastTextShootsThroughTheTopOfTheCanvas) {
    const auto text = buildText("fasttext_0", snippetSmallCanvas, 3);
    ASSERT_TRUE(text);
    // The width depends on the font that the system supplies, so the expected rects are derived
    // from the measured size instead of fixed numbers.
    const Size size = text->requiredSize();
    const auto keyframes = snippetKeyframes(*text);
    ASSERT_EQ(keyframes.size(), 4u);
    expectRectNear(keyframes[0]->rect(), Rect{{1280, 36}, size});
    // Computed in single precision and then rounded to a whole position: a width of 401 gives
    // 439.5 and so 440. Working in double could differ near a half.
    const double x = std::round((1280.0f - static_cast<float>(size.width)) / 2.0f);
    expectRectNear(keyframes[1]->rect(), Rect{{x, 36}, size});
    expectRectNear(keyframes[2]->rect(), Rect{{x, 36}, size});
    // Minus its own width puts the box's right edge at 0, just outside the canvas.
    expectRectNear(keyframes[3]->rect(), Rect{{-size.width, 36}, size});
    EXPECT_EQ(keyframes[1]->animationTimingKind(), AnimationTimingKind::Linear);

    text->setText("Faster");
    // The observation for the key path is run by hand, and exactly one closure has to answer it.
    EXPECT_EQ(runSnippetObservations(*configuration, text.get(), "text"), 1);
    // The final position has to come from the new width; one kept from the first text would leave
    // part of a wider text in view.
    EXPECT_DOUBLE_EQ(snippetKeyframes(*text)[3]->rect().origin.x, -text->requiredSize().width);
}

// A short text gets a box as wide as the canvas, 1280. While it stays, the box's left edge goes
// from 320 to 960 − 1280 = −320, which moves its centre from 960 to 320.
TEST_F(SnippetAnimatedTextBuilders, TheFlyingBoxIsAtLeastAsWideAsTheCanvas) {
    const auto text = buildText("flyingtext_0", snippetSmallCanvas);
    ASSERT_TRUE(text);
    EXPECT_DOUBLE_EQ(snippetKeyframes(*text)[1]->rect().size.width, 1280);
    EXPECT_DOUBLE_EQ(snippetKeyframes(*text)[1]->rect().origin.x, 320);
    EXPECT_DOUBLE_EQ(snippetKeyframes(*text)[2]->rect().origin.x, 960 - 1280);
    text->setText("A flying text far too long to fit on one line of the canvas at this size");
    EXPECT_EQ(runSnippetObservations(*configuration, text.get(), "text"), 1);
    const double wide = text->requiredSize().width;
    // Without a text wider than the canvas, the checks below would just see the minimum width
    // again.
    ASSERT_GT(wide, 1280);
    EXPECT_DOUBLE_EQ(snippetKeyframes(*text)[1]->rect().size.width, wide);
    EXPECT_DOUBLE_EQ(snippetKeyframes(*text)[3]->rect().origin.x, -wide);
}

// The angle runs from −180 over 0 to 180 while the scale falls from 2 over 1 to 0.2. These queries
// take composition times, hence t is added to each.
TEST_F(SnippetAnimatedTextBuilders, TheRotatingTextTurnsHalfWayEachWayWhileScaling) {
    const double t = 1;
    const auto text = buildText("rotatingtext_0", snippetSmallCanvas, t);
    ASSERT_TRUE(text);
    EXPECT_FLOAT_EQ(text->rotationForTime(t), -180);
    EXPECT_FLOAT_EQ(text->rotationForTime(t + 0.5), 0);
    EXPECT_FLOAT_EQ(text->rotationForTime(t + 3.99), 180);
    EXPECT_FLOAT_EQ(text->opacityForTime(t), 0);
    EXPECT_FLOAT_EQ(text->opacityForTime(t + 3.99), 0);
    EXPECT_NEAR(text->scalingFactorForTime(t), 2.0, 1e-6);
    EXPECT_NEAR(text->scalingFactorForTime(t + 0.5), 1.0, 1e-6);
    EXPECT_NEAR(text->scalingFactorForTime(t + 3.99), 0.2, 1e-6);
}

TEST_F(SnippetAnimatedTextBuilders, TheBlurredTextScalesEquallyBothWays) {
    const double t = 2;
    const auto text = buildText("blurredflyingtext_1", snippetLargeCanvas, t);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->autoResizeMode());
    // The pairs give the time after the start and the expected scale. The −1 marks a moment
    // between two keyframes, where only the equality of both directions is checked, not a value.
    for (const auto& [time, factor] : {std::pair{0.0, 0.1}, std::pair{0.5, 0.9}, std::pair{3.5, 1.1},
                                       std::pair{3.99, 2.0}, std::pair{1.5, -1.0}}) {
        SCOPED_TRACE(time);
        EXPECT_NEAR(text->xScalingFactorForTime(t + time), text->yScalingFactorForTime(t + time), 1e-6);
        if (factor > 0) {
            EXPECT_NEAR(text->xScalingFactorForTime(t + time), factor, 1e-6);
        }
    }
}

// Built at 0 and at 12.5 the times from the start must be the same. Subtracting 12.5 again can
// leave a rounding error, so they are compared with a tolerance.
TEST_F(SnippetAnimatedTextBuilders, TheBeamKeyframesFollowTheObjectsStartWhereverItIsInserted) {
    for (const double t : {0.0, 12.5}) {
        SCOPED_TRACE(t);
        const auto text = buildText("beammeuptext_0", snippetSmallCanvas, t);
        ASSERT_TRUE(text);
        const std::vector<double> times = keyframeTimes(*text);
        const std::vector<double> expected = {0, 0.5, 0.75, 3.25, 3.5, 3.99};
        ASSERT_EQ(times.size(), expected.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], expected[i], 1e-9);
        for (const auto& state : snippetKeyframes(*text)) {
            // The box fills the canvas at each keyframe, so this text does not enter or leave by
            // moving.
            expectRectNear(state->rect(), Rect{{0, 0}, {1280, 720}});
            // The angle is a quarter turn in radians and is set on every keyframe, so it does not
            // swing between them.
            EXPECT_FLOAT_EQ(state->floatForEffectName("CIMotionBlur", "inputAngle"), 1.5707964f);
        }
    }
}

// Of the 16 keyframes, 0 is the entry and 1 the first landing. Then 2 to 13 are six pairs of a top
// and a landing, and 14 and 15 are the exit.
TEST_F(SnippetAnimatedTextBuilders, TheBouncingTextLandsSixTimesAndStartsAgainAfterAChange) {
    const auto text = buildText("bouncingtext_0", snippetSmallCanvas, 4);
    ASSERT_TRUE(text);
    // Run after the build and after each change, so a rebuild that added keyframes to the old ones
    // would break the count of 16.
    const auto check = [&] {
        const std::vector<double> times = keyframeTimes(*text);
        ASSERT_EQ(times.size(), 16u);
        EXPECT_DOUBLE_EQ(times[1], 0.3);
        EXPECT_NEAR(times[13], 2.065, 1e-3) << "the last landing";
        EXPECT_DOUBLE_EQ(times[14], 3.5);
        EXPECT_DOUBLE_EQ(times[15], 3.99);
        const auto keyframes = snippetKeyframes(*text);
        EXPECT_DOUBLE_EQ(keyframes[0]->rect().origin.y, 720);
        EXPECT_NEAR(keyframes[1]->rect().origin.y, 72, 1e-4);
        EXPECT_NEAR(keyframes[12]->rect().origin.y, 72, 1e-3) << "the sixth bounce has no height";
        // The tops are the even indices, and each of these two must be lower than the one before
        // it.
        EXPECT_GT(keyframes[2]->rect().origin.y, keyframes[4]->rect().origin.y);
        // Falling from a top speeds up and rising from a landing slows down.
        EXPECT_EQ(keyframes[2]->animationTimingKind(), AnimationTimingKind::EaseIn);
        EXPECT_EQ(keyframes[3]->animationTimingKind(), AnimationTimingKind::EaseOut);
        EXPECT_EQ(keyframes[1]->rect().size, text->requiredSize());
        // A rebuild may replace the keyframes, so the font control must point to the current first
        // one and not to one that was removed.
        EXPECT_EQ(configuration->configurableAttributes[1].state, keyframes[0]);
    };
    check();
    text->setText("Boing boing");
    EXPECT_EQ(runSnippetObservations(*configuration, text.get(), "text"), 1);
    check();
    EXPECT_EQ(runSnippetObservations(*configuration, text.get(), "textVisualization.font"), 1);
    check();
}

TEST_F(SnippetAnimatedTextBuilders, TheBandShrinksALongTextAndGrowsToHoldIt) {
    const auto text = buildText("text_0", snippetSmallCanvas);
    ASSERT_TRUE(text);
    const auto keyframes = snippetKeyframes(*text);
    // The band waits just below the canvas and rises to y = 0. Its height of 180 is 2.5 times the
    // font size of 72.
    expectRectNear(keyframes[0]->rect(), Rect{{0, -180}, {1280, 180}});
    expectRectNear(keyframes[1]->rect(), Rect{{0, 0}, {1280, 180}});
    EXPECT_TRUE(textStyleOf(*text)->state()->drawsBackground());

    text->setText("Short");
    EXPECT_EQ(runSnippetObservations(*configuration, text.get(), "text"), 1);
    EXPECT_DOUBLE_EQ(fontSizeOf(*text), 72) << "a text that fits changes nothing";

    std::string longText;
    for (int i = 0; i < 12; ++i)
        longText += "A long line of text that will never fit the band at this size. ";
    text->setText(longText);
    EXPECT_EQ(runSnippetObservations(*configuration, text.get(), "text"), 1);
    const double size = fontSizeOf(*text);
    // The font shrinks for the long text, but 72 / 4 = 18 is the floor; from there on the band has
    // to make the room.
    EXPECT_LT(size, 72);
    EXPECT_GE(size, 18) << "never below a quarter of the initial size";
    const double band = snippetKeyframes(*text)[1]->rect().size.height;
    EXPECT_GT(band, 0);
    // The entry and exit positions must follow the band's new height, or a taller band would stay
    // partly visible.
    EXPECT_DOUBLE_EQ(snippetKeyframes(*text)[0]->rect().origin.y, -band);
    EXPECT_DOUBLE_EQ(snippetKeyframes(*text)[3]->rect().origin.y, -band);

    auto style = textStyleOf(*text);
    // Keeps the font's name and changes only the size.
    style->setFont(ArchivedFont{style->font().name, 40});
    EXPECT_EQ(runSnippetObservations(*configuration, text.get(), "textVisualization.font"), 1);
    // The height follows the chosen font, 2.5 × 40 = 100, although the long text is still in
    // place.
    EXPECT_DOUBLE_EQ(snippetKeyframes(*text)[1]->rect().size.height, 100);
}

TEST_F(SnippetAnimatedTextBuilders, OkAddsEveryMemberAsOneUndoStep) {
    for (const char* identifier :
         {"text_1", "flyingtext_0", "fancyflyingtext_1", "fasttext_0", "blurredflyingtext_0",
          "beammeuptext_0", "pixellatedtext_1", "rotatingtext_0", "bouncingtext_1"}) {
        SCOPED_TRACE(identifier);
        build(identifier, snippetSmallCanvas, 3);
        // Counted after the build, so the one object more is what the commit adds.
        const std::size_t before = container()->allObjects().size();
        commitRoundTrip();
        EXPECT_EQ(container()->allObjects().size(), before + 1);
    }
}

} // namespace
} // namespace vtl::test
