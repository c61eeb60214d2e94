// The arrows, bubbles and focus shapes: keyframes, colours and attributes on two canvases, the
// caption and dash closures, and OK as one undo step.

#include "SnippetBuilderTestSupport.h"
#include "model/CompositionShapeState.h"
#include "objects/CompositionShapeObject.h"
#include "support/TimeMoveKeyForTests.h"

namespace vtl::test {
namespace {

using Kind = SnippetAttributeKind;

class SnippetHighlightBuilders : public SnippetBuilderFixture {
protected:
    // Builds the snippet and keeps a pointer to its configuration, so that a test can check the
    // attributes as well as the shape. The cast gives null when the main object is not a shape, so
    // tests that go on to use the shape assert it first.
    std::shared_ptr<CompositionShapeObject> buildShape(const std::string& identifier, Size canvas,
                                                       double t = 0) {
        configuration = &build(identifier, canvas, t);
        return std::dynamic_pointer_cast<CompositionShapeObject>(configuration->object);
    }
    // Null until buildShape has run, and replaced by the next call, so read it before building
    // another snippet.
    const SnippetConfiguration* configuration = nullptr;
};

// Collects the rects in keyframe order. States without a rect are skipped, so an index into the
// result counts rect keyframes and not states; check the size before indexing.
std::vector<Rect> rectKeyframes(const CompositionBaseObject& object) {
    std::vector<Rect> rects;
    for (const auto& state : snippetKeyframes(object))
        if (state->rectObject()) rects.push_back(*state->rectObject());
    return rects;
}

// The four rect keyframes are far, near, near, far: the shape closes in, holds still between the
// two equal rects, and opens out again. Running both canvases shows that the rects and the frame
// thickness scale with the canvas and are not fixed numbers.
TEST_F(SnippetHighlightBuilders, FocusShapesCloseInFromTwiceTheCanvasAndOpenOutAgain) {
    struct Case {
        const char* identifier;
        ShapeKind kind;
        bool filled;
        double alpha;
        std::vector<Kind> attributes;
    };
    const Case cases[] = {
        {"focus_0_1", ShapeKind::Circle, true, 0.7, {Kind::Frame, Kind::Timing}},
        {"focus_0_3", ShapeKind::Square, true, 0.7, {Kind::Frame, Kind::Timing}},
        {"focusRect_2", ShapeKind::Square, false, 1.0, {Kind::Color, Kind::Frame, Kind::Timing}},
        {"rotatingDashedCircle_0", ShapeKind::Circle, false, 1.0, {Kind::Color, Kind::Frame, Kind::Timing}},
    };
    for (const Case& c : cases) {
        for (const Size canvas : {snippetSmallCanvas, snippetLargeCanvas}) {
            SCOPED_TRACE(std::string(c.identifier) + " " + std::to_string(canvas.width));
            const double t = 1;
            const auto shape = buildShape(c.identifier, canvas, t);
            ASSERT_TRUE(shape);
            EXPECT_EQ(shape->shapeKind(), static_cast<std::int32_t>(c.kind));
            EXPECT_EQ(attributeKinds(*configuration), c.attributes);
            const double W = canvas.width;
            const double H = canvas.height;
            // Both rects share the canvas centre. On a 1280 x 720 canvas, wide starts at (-640,
            // -360) with size 2560 x 1440, and narrow starts at (320, 180) with size 640 x 360.
            const Rect wide{{-W / 2, -H / 2}, {2 * W, 2 * H}};
            const Rect narrow{{W / 4, H / 4}, {W / 2, H / 2}};
            const std::vector<Rect> rects = rectKeyframes(*shape);
            ASSERT_EQ(rects.size(), 4u);
            expectRectNear(rects[0], wide);
            expectRectNear(rects[1], narrow);
            expectRectNear(rects[2], narrow);
            expectRectNear(rects[3], wide);
            // The shape starts invisible, is opaque half a second in and is still opaque at 3.5 s.
            // The times are absolute, so t is added; starting at 1 instead of 0 would expose a
            // builder that ignores the start time.
            EXPECT_FLOAT_EQ(shape->opacityForTime(t), 0);
            EXPECT_FLOAT_EQ(shape->opacityForTime(t + 0.5), 1);
            EXPECT_FLOAT_EQ(shape->opacityForTime(t + 3.5), 1);
            EXPECT_FALSE(shape->drawsShadowAtTime(t));
            // A filled shape has no frame and an unfilled one has, so the flag is compared
            // inverted.
            EXPECT_EQ(shape->drawsFrameAtTime(t), !c.filled);
            EXPECT_NEAR(shape->colorForTime(t).alpha, c.alpha, 1e-9);
            // A std::string makes the comparisons below go by content; comparing the const char
            // pointers would compare addresses.
            const std::string identifier = c.identifier;
            if (identifier == "focus_0_1") {
                EXPECT_TRUE(shape->usesSpecialAlphaGradient());
            }
            // The underscore matters: the prefix takes in focus_0_1 and focus_0_3 but leaves out
            // focusRect_2, which is a frame and not a filled surround.
            if (identifier.starts_with("focus_")) {
                EXPECT_TRUE(shape->fillsAround());
            }
            if (identifier == "focusRect_2") {
                // The thickness follows the sum of the sides: (1280 + 720) / 600 is about 3.33 on
                // the small canvas.
                EXPECT_NEAR(shape->frameThicknessForTime(t), (W + H) / 600, 1e-4);
            }
        }
    }
}

TEST_F(SnippetHighlightBuilders, TheDashedCircleTurnsTwicePerSecondOfItsTime) {
    const double t = 2;
    const auto shape = buildShape("rotatingDashedCircle_0", snippetSmallCanvas, t);
    ASSERT_TRUE(shape);
    EXPECT_TRUE(shape->isDashed());
    EXPECT_NEAR(shape->dashSize(), 30.48, 1e-2);
    EXPECT_NEAR(shape->frameThicknessForTime(t), 6.4, 1e-4);
    const auto last = std::dynamic_pointer_cast<CompositionShapeState>(snippetKeyframes(*shape).back());
    ASSERT_TRUE(last);
    // The phase on the last keyframe is twice the duration in seconds, so 8 stands for the 4 s the
    // snippet is built with.
    EXPECT_DOUBLE_EQ(last->dashPhaseFactor(), 8.0);
    // The end moves to 6 s after the start. The phase does not have to follow until the
    // observation on the last keyframe's time is run below, which brings it to 2 * 6 = 12. The
    // count of 1 shows that one closure was registered for that state and key.
    shape->setEndTime(vtl::test::timeMoveKey(), t + 6);
    EXPECT_EQ(runSnippetObservations(*configuration, last.get(), "time"), 1);
    EXPECT_DOUBLE_EQ(last->dashPhaseFactor(), 12.0);
}

TEST_F(SnippetHighlightBuilders, TheArrowFliesInFromTheLeftWithItsCaptionAbove) {
    const double t = 3;
    const auto arrow = buildShape("arrowText_0", snippetSmallCanvas, t);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(attributeKinds(*configuration),
              (std::vector<Kind>{Kind::Color, Kind::Frame, Kind::Angle, Kind::Timing}));
    const Rect centred = arrow->rectForTime(t + 0.5);
    EXPECT_NEAR(centred.origin.x + centred.size.width / 2, 640, 1e-6);
    EXPECT_NEAR(centred.origin.y + centred.size.height / 2, 360, 1e-6);
    // The flight starts exactly one canvas width, 1280, to the left of the resting place, at the
    // same height and size, so the arrow moves horizontally and does not grow.
    expectRectNear(arrow->rectForTime(t), Rect{{centred.origin.x - 1280, centred.origin.y}, centred.size});
    EXPECT_FLOAT_EQ(arrow->opacityForTime(t + 3.5), 1);
    EXPECT_FLOAT_EQ(arrow->opacityForTime(t + 4), 0);
    const SnippetAttribute& frame = configuration->configurableAttributes[1];
    EXPECT_TRUE(frame.computesPreviousRectFromAngle);
    EXPECT_TRUE(frame.setsNextStateToSameRect);

    // The caption is a second configuration with its own attributes, not another object inside the
    // arrow's configuration.
    ASSERT_EQ(controller->configurations().size(), 2u);
    const SnippetConfiguration& caption = controller->configurations()[1];
    EXPECT_EQ(attributeKinds(caption), (std::vector<Kind>{Kind::Text, Kind::Font, Kind::Frame}));
    EXPECT_TRUE(caption.configurableAttributes[2].onlyMovable);
    const auto text = std::dynamic_pointer_cast<CompositionTextObject>(caption.object);
    ASSERT_TRUE(text);
    const Size size = text->requiredSize();
    const auto first = snippetKeyframes(*text).front();
    // The caption is centred on the arrow and its origin lies one text height before the arrow's,
    // so the two rects touch without overlapping. Its size is what the text requires, which is why
    // the expected rect is worked out from requiredSize and not from fixed numbers.
    expectRectNear(first->rect(), Rect{{centred.origin.x + centred.size.width / 2 - size.width / 2,
                                        centred.origin.y - size.height},
                                       size});
    EXPECT_FLOAT_EQ(text->opacityForTime(t), 0);
    EXPECT_FLOAT_EQ(text->opacityForTime(t + 0.5), 1);

    // Copied by value before the text changes, so the later comparison is with the old origin. The
    // closure for the text updates the size alone, so a longer caption grows from its origin and
    // is not centred on the arrow again.
    const Point origin = first->rect().origin;
    text->setText("Click here to begin");
    EXPECT_EQ(runSnippetObservations(caption, text.get(), "text"), 1);
    EXPECT_EQ(first->rect().origin, origin) << "the origin stays";
    EXPECT_EQ(first->rect().size, text->requiredSize());

    buildShape("arrow_1", snippetSmallCanvas, t);
    EXPECT_EQ(controller->configurations().size(), 1u) << "no caption without text";
}

// The attribute order is part of what is checked, since the indexes below rely on it: 0 is the
// number of circles, 3 the frame where the trail ends and 4 the point where it starts. The two
// places carry different done actions, so swapping them would feed the wrong end of the trail.
TEST_F(SnippetHighlightBuilders, BubblesHandTheSheetTheirTrailSettings) {
    const SnippetConfiguration& configuration = build("bubbles_0", snippetSmallCanvas, 1);
    EXPECT_EQ(attributeKinds(configuration), (std::vector<Kind>{Kind::Number, Kind::Text, Kind::Font,
                                                                Kind::Frame, Kind::Point, Kind::Timing}));
    EXPECT_EQ(configuration.initialAction, SnippetSheetAction::ConfigureBubbleAnimation);
    EXPECT_EQ(configuration.configurableAttributes[0].numberObject, 6);
    EXPECT_EQ(configuration.configurableAttributes[4].point, (Point{960, 540}));
    EXPECT_EQ(configuration.configurableAttributes[4].doneAction, SnippetSheetAction::TakeBubbleStart);
    EXPECT_EQ(configuration.configurableAttributes[3].doneAction, SnippetSheetAction::TakeBubbleEnd);
    const auto text = std::dynamic_pointer_cast<CompositionTextObject>(configuration.object);
    ASSERT_TRUE(text);
    const Size size = text->requiredSize();
    const auto first =
        std::dynamic_pointer_cast<CompositionRectangularState>(configuration.configurableAttributes[3].state);
    ASSERT_TRUE(first);
    // The text rests an eighth of the free width from the left and halfway down the free height.
    expectRectNear(first->rect(), Rect{{(1280 - size.width) * 0.125, (720 - size.height) * 0.5}, size});
    EXPECT_FLOAT_EQ(text->opacityForTime(text->startTime()), 0);
    EXPECT_EQ(controller->temporaryObjects().size(), 7u) << "six circles and the cloud, made at once";
    EXPECT_FALSE(textStyleOf(*text)->state()->drawsBackground());

    const Rect moved{{10, 20}, size};
    // Moving the first keyframe must also move the state the text has without animation. The
    // observation on the rect copies the new value there; without it the two would disagree after
    // the user edits the frame.
    first->setRect(moved);
    EXPECT_EQ(runSnippetObservations(configuration, first.get(), "rect"), 1);
    const auto resting = std::dynamic_pointer_cast<CompositionRectangularState>(text->noneAnimationState());
    ASSERT_TRUE(resting);
    EXPECT_EQ(resting->rect(), moved);
}

TEST_F(SnippetHighlightBuilders, OkAddsEveryHighlightAsOneUndoStep) {
    for (const char* identifier : {"arrow_0", "arrowText_0", "bubbles_0", "focus_0_1", "focus_0_3",
                                   "focusRect_2", "rotatingDashedCircle_0"}) {
        SCOPED_TRACE(identifier);
        build(identifier, snippetSmallCanvas, 2);
        std::size_t count = 0;
        for (const auto& configuration : controller->configurations())
            count += std::max<std::size_t>(configuration.objects.size(), 1);
        count += controller->temporaryObjects().size();
        // Taken anew for each snippet, because the objects added by the earlier ones are still in
        // the container.
        const std::size_t before = container()->allObjects().size();
        commitRoundTrip();
        EXPECT_EQ(container()->allObjects().size(), before + count);
    }
}

} // namespace
} // namespace vtl::test
