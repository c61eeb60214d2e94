// The snippets of several objects: two texts zooming through each other, a title on a subtitle,
// the typing cursor and the mirror. What they make, how the closures re-lay them, and OK.

#include "SnippetBuilderTestSupport.h"
#include "objects/CompositionShapeObject.h"
#include "snippets/SnippetBuilderScheme.h"
#include "support/TimeMoveKeyForTests.h"

namespace vtl::test {
namespace {

using Kind = SnippetAttributeKind;

// Tests call buildComposite first, because textAt and shapeAt read through the pointer it sets.
// Each build replaces that pointer.
class SnippetCompositeTextBuilders : public SnippetBuilderFixture {
protected:
    // An index out of range throws, while an object of another class gives null, so a wrong order
    // of objects shows up as a null pointer.
    std::shared_ptr<CompositionTextObject> textAt(std::size_t index) const {
        return std::dynamic_pointer_cast<CompositionTextObject>(configuration->objects.at(index));
    }
    std::shared_ptr<CompositionShapeObject> shapeAt(std::size_t index) const {
        return std::dynamic_pointer_cast<CompositionShapeObject>(configuration->objects.at(index));
    }
    void buildComposite(const std::string& identifier, Size canvas, double t = 0) {
        configuration = &build(identifier, canvas, t);
    }
    const SnippetConfiguration* configuration = nullptr;
};

// The curves of the rect keyframes at the time (the fades keep their own keyframes).
std::vector<AnimationTimingKind> timingKindsAt(const CompositionBaseObject& object, double time) {
    // Times count from the object's own start and are compared exactly, so callers pass the
    // literal keyframe time. States without a rect are skipped, because fade keyframes can share
    // the same moment.
    std::vector<AnimationTimingKind> kinds;
    for (const auto& state : snippetKeyframes(object))
        if (state->time() == time && state->rectObject()) kinds.push_back(state->animationTimingKind());
    return kinds;
}

TEST_F(SnippetCompositeTextBuilders, EachBuilderHandsItsObjectsAndAttributesInOrder) {
    struct Case {
        const char* identifier;
        std::vector<std::string> classes;
        bool hasMainObject;
        std::vector<Kind> attributes;
    };
    const Case cases[] = {
        {"doubletext_0",
         {"CompositionTextObject", "CompositionTextObject"},
         true,
         {Kind::Text, Kind::Font, Kind::Color, Kind::Timing}},
        {"textSubtext_0_0",
         {"CompositionTextObject", "CompositionTextObject"},
         false,
         {Kind::Text, Kind::Text, Kind::Font, Kind::Color, Kind::Timing}},
        {"typingCursor_1",
         {"CompositionTextObject", "CompositionShapeObject", "CompositionShapeObject"},
         true,
         {Kind::Text, Kind::Font, Kind::Frame, Kind::Color, Kind::Timing}},
        {"mirror_1",
         {"CompositionTextObject", "CompositionTextObject", "CompositionShapeObject",
          "CompositionShapeObject"},
         true,
         {Kind::Text, Kind::Font}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        std::vector<double> fonts;
        // Each snippet is built on both canvases so that the two font sizes can be compared: the
        // large canvas must give exactly 1.5 times the size.
        for (const Size canvas : {snippetSmallCanvas, snippetLargeCanvas}) {
            buildComposite(c.identifier, canvas, 1);
            std::vector<std::string> classes;
            for (const auto& object : configuration->objects)
                classes.push_back(object->className());
            EXPECT_EQ(classes, c.classes);
            EXPECT_EQ(configuration->object != nullptr, c.hasMainObject);
            EXPECT_EQ(attributeKinds(*configuration), c.attributes);
            for (const auto& object : configuration->objects)
                EXPECT_NE(object->compositionObjectsContainer(), container())
                    << "not in the document before OK";
            fonts.push_back(fontSizeOf(*textAt(0)));
        }
        EXPECT_DOUBLE_EQ(fonts[1] / fonts[0], 1.5);
    }
}

TEST_F(SnippetCompositeTextBuilders, DoubleTextsStayCentredWhileScaledAfterATextChange) {
    const double t = 2;
    buildComposite("doubletext_1", snippetSmallCanvas, t);
    const auto a = textAt(0);
    const auto b = textAt(1);
    // Keyframe times count from the start of the object, not of the document. The numbered
    // keyframes below rely on these lists: index 5 of the first text and index 3 of the second are
    // both the last one, at 3.99.
    EXPECT_EQ(keyframeTimes(*a), (std::vector<double>{0, 0.5, 0.75, 1.0, 3.5, 3.99}));
    EXPECT_EQ(keyframeTimes(*b), (std::vector<double>{0, 0.5, 3.5, 3.99}));
    EXPECT_FLOAT_EQ(snippetKeyframes(*a)[2]->floatForEffectName("CIBloom", "inputIntensity"), 1);
    // The first text shrinks from double size while the second grows from a fifth, so they pass
    // through each other and the first is at natural size after half a second.
    EXPECT_NEAR(a->scalingFactorForTime(t), 2.0, 1e-6);
    EXPECT_NEAR(b->scalingFactorForTime(t), 0.2, 1e-6);
    EXPECT_NEAR(a->scalingFactorForTime(t + 0.5), 1.0, 1e-6);

    a->setText("Twice");
    // The text is changed first and the observations for that key run afterwards, so the closure
    // measures the new string. It must copy the string to the second text and lay out both again.
    EXPECT_EQ(runSnippetObservations(*configuration, a.get(), "text"), 1);
    EXPECT_EQ(b->text(), "Twice");
    const Size size = a->requiredSize();
    const Point origin = centredOrigin(snippetSmallCanvas, size);
    // The rect keeps the unscaled size, so its origin has to make up for the scale. At double size
    // it moves back by half the size: a text 400 wide rests at x 440 on a 1280 canvas, starts at
    // 240, is drawn 800 wide and stays centred on 640.
    expectRectNear(snippetKeyframes(*a)[0]->rect(),
                   Rect{{origin.x - size.width / 2, origin.y - size.height / 2}, size});
    expectRectNear(snippetKeyframes(*a)[1]->rect(), Rect{origin, size});
    expectRectNear(snippetKeyframes(*a)[5]->rect(), Rect{{-size.width, origin.y}, size});
    // At scale 0.2 the shift is (1 - 0.2) / 2 = 0.4 of the size. The 400 wide text starts at 440 +
    // 160 = 600, is drawn 80 wide and is again centred on 640.
    expectRectNear(snippetKeyframes(*b)[0]->rect(),
                   Rect{{origin.x + 0.4 * size.width, origin.y + 0.4 * size.height}, size});
    // The texts leave on opposite sides: the first ends just past the left edge, at minus its own
    // width, the second just past the right edge.
    expectRectNear(snippetKeyframes(*b)[3]->rect(), Rect{{1280, origin.y}, size});

    a->setEndTime(vtl::test::timeMoveKey(), t + 5);
    EXPECT_EQ(runSnippetObservations(*configuration, a.get(), "endTime"), 1);
    EXPECT_DOUBLE_EQ(b->endTime(), t + 5);
}

TEST_F(SnippetCompositeTextBuilders, TheTitleSitsOnTheSubtitleAndBothFade) {
    const double t = 3;
    buildComposite("textSubtext_0_0", snippetSmallCanvas, t);
    const auto a = textAt(0);
    const auto b = textAt(1);
    const double hA = a->requiredSize().height;
    const double hB = b->requiredSize().height;
    expectRectNear(b->rectForTime(t), Rect{{0, 0}, {1280, hB}});
    // The title's origin is the subtitle's height, so any change to the subtitle's size also has
    // to move the title.
    expectRectNear(a->rectForTime(t), Rect{{0, hB}, {1280, hA}});
    EXPECT_TRUE(textStyleOf(*a)->state()->drawsBackground());
    EXPECT_EQ(textStyleOf(*a)->alignment(), 0);
    // Both fade in over the first half second and out over the last, from 3.5 to 4. Each has a
    // single rect keyframe at its start.
    for (const auto* text : {a.get(), b.get()}) {
        EXPECT_FLOAT_EQ(text->opacityForTime(t), 0);
        EXPECT_FLOAT_EQ(text->opacityForTime(t + 0.5), 1);
        EXPECT_FLOAT_EQ(text->opacityForTime(t + 3.5), 1);
        EXPECT_FLOAT_EQ(text->opacityForTime(t + 4), 0);
        EXPECT_EQ(timingKindsAt(*text, 0), (std::vector<AnimationTimingKind>{AnimationTimingKind::EaseOut}));
    }

    auto style = textStyleOf(*a);
    style->setFont(ArchivedFont{style->font().name, 90});
    EXPECT_EQ(runSnippetObservations(*configuration, a.get(), "textVisualization.font"), 1);
    // The subtitle's font follows the title's at a ratio of 5 to 9: 90 gives 50. The title is then
    // placed on the subtitle's new height, so the subtitle has to be resized first.
    EXPECT_NEAR(fontSizeOf(*b), 50, 1e-4);
    expectRectNear(a->rectForTime(t), Rect{{0, b->requiredSize().height}, {1280, a->requiredSize().height}});
}

TEST_F(SnippetCompositeTextBuilders, TheAnimatedSubtitleRisesInAndOut) {
    const double t = 1;
    buildComposite("textSubtext_0_1", snippetSmallCanvas, t);
    const auto a = textAt(0);
    const auto b = textAt(1);
    const double hA = a->requiredSize().height;
    const double hB = b->requiredSize().height;
    EXPECT_FALSE(textStyleOf(*b)->state()->drawsBackground());
    // The subtitle begins one title height below its resting place and reaches it after half a
    // second. On the way out both texts move up by that same height, so they keep their spacing.
    expectRectNear(b->rectForTime(t), Rect{{0, -hA}, {1280, hB}});
    expectRectNear(b->rectForTime(t + 0.5), Rect{{0, 0}, {1280, hB}});
    expectRectNear(b->rectForTime(t + 4), Rect{{0, hA}, {1280, hB}});
    expectRectNear(a->rectForTime(t + 4), Rect{{0, hB + hA}, {1280, hA}});
    EXPECT_EQ(timingKindsAt(*a, 3.5), (std::vector<AnimationTimingKind>{AnimationTimingKind::EaseIn}));
}

TEST_F(SnippetCompositeTextBuilders, TheCursorBlinksTypesAndVanishesOnTime) {
    const double t = 1;
    buildComposite("typingCursor_1", snippetSmallCanvas, t);
    const auto text = textAt(0);
    const auto mask = shapeAt(1);
    const auto cursor = shapeAt(2);
    EXPECT_EQ(text->maskObject(), mask);
    EXPECT_TRUE(text->autoResizeMode());
    // The cursor blinks alone for 2.8 s before the text begins, which is why text and cursor have
    // different start times.
    EXPECT_DOUBLE_EQ(text->startTime(), t + 2.8);
    EXPECT_DOUBLE_EQ(cursor->startTime(), t);
    EXPECT_NEAR(cursor->endTime(), t + 6.8, 1e-9);
    struct Moment {
        double time;
        float opacity;
    };
    // The dark moments lie 0.8 s apart: 0.5, 1.3, 2.1, 3.7, 4.5, 5.3 and 6.1. The one that would
    // fall at 2.9 is not in the list, because the text is being typed from 2.8 to 3.6.
    for (const Moment m :
         {Moment{0.4, 1}, Moment{0.5, 0}, Moment{0.8, 0}, Moment{0.9, 1}, Moment{1.3, 0}, Moment{2.1, 0},
          Moment{3.7, 0}, Moment{4.5, 0}, Moment{5.3, 0}, Moment{6.0, 1}, Moment{6.1, 0}}) {
        SCOPED_TRACE(m.time);
        EXPECT_NEAR(cursor->opacityForTime(t + m.time), m.opacity, 1e-4);
    }
    const Rect typed = text->rectForTime(t + 2.8);
    EXPECT_NEAR(cursor->rectForTime(t + 3.6).origin.x, typed.origin.x + typed.size.width, 1e-3);
    // Typing is done by the mask. It starts one text width to the left, where it covers none of
    // the text, and lies exactly over it 0.8 s later, when the cursor has reached the text's right
    // end.
    EXPECT_NEAR(mask->rectForTime(t + 2.8).origin.x, typed.origin.x - typed.size.width, 1e-3);
    expectRectNear(mask->rectForTime(t + 3.6), typed);

    // Moving the text in the sheet re-lays the mask and the cursor.
    const auto first = snippetKeyframes(*text).front();
    const Rect moved{{100, 100}, typed.size};
    first->setRect(moved);
    // The observation is attached to the first keyframe, not to the text, since that is the object
    // whose rect the sheet edits.
    EXPECT_EQ(runSnippetObservations(*configuration, first.get(), "rect"), 1);
    EXPECT_NEAR(cursor->rectForTime(t + 3.6).origin.x, 100 + typed.size.width, 1e-3);
    expectRectNear(mask->rectForTime(t + 3.6), moved);

    text->setEndTime(vtl::test::timeMoveKey(), t + 12);
    EXPECT_EQ(runSnippetObservations(*configuration, text.get(), "endTime"), 1);
    EXPECT_DOUBLE_EQ(mask->endTime(), t + 12);
    expectRectNear(text->rectForTime(t + 11.5), moved);
    // The exit moves with the new end time: the text rests until half a second before it, then
    // drops by its own height.
    EXPECT_NEAR(text->rectForTime(t + 12).origin.y, 100 - typed.size.height, 1e-3);

    textStyleOf(*text)->setColor(ArchivedColor{1, 0, 0, 1, ArchivedColor::deviceRgb});
    EXPECT_EQ(runSnippetObservations(*configuration, textStyleOf(*text).get(), "color"), 1);
}

// The cursor is white as built, takes the text's colour from the sheet, and keeps whichever it has
// through every re-layout, at every moment it shows.
TEST_F(SnippetCompositeTextBuilders, TheCursorKeepsItsColourThroughItsWholeSpanAndEveryLayout) {
    const double t = 1;
    buildComposite("typingCursor_1", snippetSmallCanvas, t);
    const auto text = textAt(0);
    const auto cursor = shapeAt(2);
    const auto expectCursorColour = [&](const RGBAColor& colour, const char* when) {
        SCOPED_TRACE(when);
        // The samples fall before, during and after the typing, and up to the cursor's original
        // end at 6.8. Only the colour channels are compared, because the blinking is a matter of
        // opacity and is tested separately.
        for (const double at : {0.0, 0.3, 0.45, 2.0, 3.2, 4.0, 6.05, 6.8}) {
            const RGBAColor shown = cursor->colorForTime(t + at);
            EXPECT_NEAR(shown.red, colour.red, 1e-6) << at;
            EXPECT_NEAR(shown.green, colour.green, 1e-6) << at;
            EXPECT_NEAR(shown.blue, colour.blue, 1e-6) << at;
        }
    };
    expectCursorColour(RGBAColor::device(1, 1, 1), "as built");

    const auto first = snippetKeyframes(*text).front();
    // Only the origin changes. Moving the text while the cursor is still white shows that a new
    // layout does not give it another colour.
    first->setRect(Rect{{100, 100}, first->rect().size});
    EXPECT_EQ(runSnippetObservations(*configuration, first.get(), "rect"), 1);
    expectCursorColour(RGBAColor::device(1, 1, 1), "after the text moved");

    textStyleOf(*text)->setColor(ArchivedColor{1, 0, 0, 1, ArchivedColor::deviceRgb});
    EXPECT_EQ(runSnippetObservations(*configuration, textStyleOf(*text).get(), "color"), 1);
    expectCursorColour(RGBAColor::device(1, 0, 0), "after the colour changed");

    // Comes after the change to red on purpose: a layout that rebuilt the cursor with its initial
    // colour would turn it white again here.
    text->setEndTime(vtl::test::timeMoveKey(), t + 12);
    EXPECT_EQ(runSnippetObservations(*configuration, text.get(), "endTime"), 1);
    expectCursorColour(RGBAColor::device(1, 0, 0), "after the end time changed");
}

TEST_F(SnippetCompositeTextBuilders, TheMirrorUnfoldsBothHalvesFromTheMiddle) {
    const double t = 2;
    buildComposite("mirror_1", snippetSmallCanvas, t);
    const auto a = textAt(0);
    const auto b = textAt(1);
    EXPECT_EQ(a->textVisualization(), b->textVisualization()) << "one style for both halves";
    EXPECT_EQ(a->maskObject(), configuration->objects[2]);
    EXPECT_EQ(b->maskObject(), configuration->objects[3]);
    // Each text is confined to one half of the canvas, split at 1280 / 2 = 640: the first to the
    // left half, the second to the right.
    expectRectNear(shapeAt(2)->rectForTime(t), Rect{{0, 0}, {640, 720}});
    expectRectNear(shapeAt(3)->rectForTime(t), Rect{{640, 0}, {640, 720}});
    // Measures the text on every call, so the same checks hold again after the longer string is
    // set.
    const auto check = [&] {
        const Size size = a->requiredSize();
        const Point origin = centredOrigin(snippetSmallCanvas, size);
        // Both texts start hidden, each on the wrong side of its mask. With a width of 400 the
        // first moves from 640 to 440 and the second from 240 to 440, so the visible halves grow
        // out of the middle and meet as one text.
        expectRectNear(a->rectForTime(t), Rect{{640, origin.y}, size});
        expectRectNear(b->rectForTime(t), Rect{{640 - size.width, origin.y}, size});
        expectRectNear(a->rectForTime(t + 0.5), Rect{origin, size});
        expectRectNear(b->rectForTime(t + 3.5), Rect{origin, size});
        expectRectNear(b->rectForTime(t + 4), Rect{{640 - size.width, origin.y}, size});
    };
    check();
    a->setText("Mirror mirror");
    EXPECT_EQ(runSnippetObservations(*configuration, a.get(), "text"), 1);
    EXPECT_EQ(b->text(), "Mirror mirror");
    check();
}

TEST_F(SnippetCompositeTextBuilders, OkAddsEachCompositeAsOneUndoStep) {
    for (const char* identifier :
         {"doubletext_0", "textSubtext_0_0", "textSubtext_0_1", "typingCursor_1", "mirror_1"}) {
        SCOPED_TRACE(identifier);
        buildComposite(identifier, snippetSmallCanvas, 3);
        const std::size_t count = configuration->objects.size();
        // Counted after the build, which is valid because building puts nothing into the document.
        // The mirror, for example, must then add exactly its four objects.
        const std::size_t before = container()->allObjects().size();
        commitRoundTrip();
        EXPECT_EQ(container()->allObjects().size(), before + count);
    }
}

} // namespace
} // namespace vtl::test
