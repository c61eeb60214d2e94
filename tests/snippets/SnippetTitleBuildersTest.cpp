// The opening title, the credits roll and the two tickers: what they make on two canvases, how
// they lay themselves out again after a change in the sheet, and OK as one undo step.

#include "SnippetBuilderTestSupport.h"
#include "objects/CompositionShapeObject.h"
#include "support/TimeMoveKeyForTests.h"

namespace vtl::test {
namespace {

using Kind = SnippetAttributeKind;

// Adds no members of its own; it gives the tests a suite name over the shared fixture. A test asks
// build for a snippet by identifier, canvas and sometimes a start time, then reads positions,
// fonts and times off the configuration it gets back.
class SnippetTitleBuilders : public SnippetBuilderFixture {};

TEST_F(SnippetTitleBuilders, TheOpeningCoversTheCanvasAndFadesOutInItsLastHalfSecond) {
    struct Case {
        Size canvas;
        double titleFont;
        double subtitleFont;
    };
    // Both font sizes grow by the same factor between the canvases: 72 to 108 and 40 to 60 are
    // each 1.5 times. A builder with fixed sizes would pass on one canvas and fail on the other.
    for (const Case c : {Case{snippetSmallCanvas, 72, 40}, Case{snippetLargeCanvas, 108, 60}}) {
        SCOPED_TRACE(c.canvas.width);
        // A start other than 0 shows whether times are counted from the object's start: the
        // opening has to run from 5 to 9 s.
        const double t = 5;
        const SnippetConfiguration& configuration = build("opening_0", c.canvas, t);
        // The order matters, since the casts below go by index: the shape comes first, then the
        // title, then the subtitle. The count is asserted because indexing a shorter list would be
        // undefined.
        ASSERT_EQ(configuration.objects.size(), 3u);
        const auto shape = std::dynamic_pointer_cast<CompositionShapeObject>(configuration.objects[0]);
        const auto title = std::dynamic_pointer_cast<CompositionTextObject>(configuration.objects[1]);
        const auto subtitle = std::dynamic_pointer_cast<CompositionTextObject>(configuration.objects[2]);
        // A cast to the wrong type gives null, so this has to stop the test before the pointers
        // are dereferenced.
        ASSERT_TRUE(shape && title && subtitle);
        EXPECT_EQ(configuration.object, title);
        EXPECT_TRUE(configuration.shiftLaterObjectsWhenInserting);
        EXPECT_EQ(shape->shapeKind(), static_cast<std::int32_t>(ShapeKind::Square));
        EXPECT_DOUBLE_EQ(fontSizeOf(*title), c.titleFont);
        EXPECT_NEAR(fontSizeOf(*subtitle), c.subtitleFont, 1e-9);
        EXPECT_EQ(textStyleOf(*title)->verticalAlignment(), 2);
        EXPECT_EQ(textStyleOf(*subtitle)->verticalAlignment(), 0);
        EXPECT_EQ(textStyleOf(*title)->color(), (ArchivedColor{1, 1, 1, 1, ArchivedColor::deviceRgb}));
        const double W = c.canvas.width;
        const double H = c.canvas.height;
        // The texts split the canvas at half its height. With a height of 720 the title takes y
        // 360 to 720 and the subtitle 0 to 360, while the shape covers both halves.
        expectRectNear(title->rectForTime(t), Rect{{0, H / 2}, {W, H / 2}});
        expectRectNear(subtitle->rectForTime(t), Rect{{0, 0}, {W, H / 2}});
        expectRectNear(shape->rectForTime(t), Rect{{0, 0}, {W, H}});
        // The pointers are cast to their common base because a braced list in a range loop needs
        // one element type.
        for (const auto* object : {static_cast<const CompositionRectangularObject*>(shape.get()),
                                   static_cast<const CompositionRectangularObject*>(title.get()),
                                   static_cast<const CompositionRectangularObject*>(subtitle.get())}) {
            // With t at 5 the opacity is still 1 at 8.5 s and has reached 0 at 9 s, which is also
            // the end time, so the fade lies wholly in the last half second.
            EXPECT_FLOAT_EQ(object->opacityForTime(t), 1);
            EXPECT_FLOAT_EQ(object->opacityForTime(t + 3.5), 1);
            EXPECT_FLOAT_EQ(object->opacityForTime(t + 4), 0);
            EXPECT_DOUBLE_EQ(object->startTime(), t);
            EXPECT_DOUBLE_EQ(object->endTime(), t + 4);
        }
        EXPECT_EQ(attributeKinds(configuration), (std::vector<Kind>{Kind::Text, Kind::Font, Kind::Text,
                                                                    Kind::Font, Kind::Color, Kind::Timing}));
        // Index 4 is the Color entry of the list above. Its one extra state is how a single colour
        // choice reaches a second text.
        EXPECT_EQ(configuration.configurableAttributes[4].statesToSetKeyPathIn.size(), 1u)
            << "the colour goes to the subtitle too";
    }
}

TEST_F(SnippetTitleBuilders, RollsAndTickersCrossTheCanvasInFourSeconds) {
    struct Case {
        const char* identifier;
        std::size_t objects;
        std::vector<Kind> attributes;
    };
    // The double ticker lists Color twice and has two objects; the other four share one attribute
    // list. The order is compared too, not just the set of kinds.
    const Case cases[] = {
        {"credits_0", 1, {Kind::Text, Kind::Font, Kind::Color, Kind::Timing}},
        {"credits_1", 1, {Kind::Text, Kind::Font, Kind::Color, Kind::Timing}},
        {"ticker_0", 1, {Kind::Text, Kind::Font, Kind::Color, Kind::Timing}},
        {"ticker_1", 1, {Kind::Text, Kind::Font, Kind::Color, Kind::Timing}},
        {"doubleticker_0", 2, {Kind::Text, Kind::Font, Kind::Color, Kind::Color, Kind::Timing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        std::vector<double> fonts;
        std::vector<double> heights;
        // The small canvas has to come first: the ratios after this loop divide the second entry
        // by the first.
        for (const Size canvas : {snippetSmallCanvas, snippetLargeCanvas}) {
            const SnippetConfiguration& configuration = build(c.identifier, canvas, 2);
            EXPECT_EQ(attributeKinds(configuration), c.attributes);
            const auto text = std::dynamic_pointer_cast<CompositionTextObject>(configuration.object);
            ASSERT_TRUE(text);
            // A snippet with a single object may leave the objects list empty and name its text
            // just in configuration.object, so an empty list counts as one.
            EXPECT_EQ(std::max<std::size_t>(configuration.objects.size(), 1), c.objects);
            // Keyframe times count from the start of the object. The snippet starts at 2 s, yet
            // its keyframes are at 0 and 4, not at 2 and 6.
            EXPECT_EQ(keyframeTimes(*text), (std::vector<double>{0, 4}));
            const auto keyframes = snippetKeyframes(*text);
            const Size size = text->requiredSize();
            const std::string identifier = c.identifier;
            if (identifier.starts_with("credits")) {
                // The roll starts with its top edge at y 0 and ends with its bottom edge at the
                // canvas height, so it is just out of sight at both ends. Its width is the
                // canvas's, not the text's.
                expectRectNear(keyframes[0]->rect(), Rect{{0, -size.height}, {canvas.width, size.height}});
                expectRectNear(keyframes[1]->rect(), Rect{{0, canvas.height}, {canvas.width, size.height}});
                EXPECT_FALSE(textStyleOf(*text)->state()->drawsShadow());
            } else {
                // A ticker moves sideways instead: its left edge starts at the right side of the
                // canvas and ends one text width left of x 0. On a canvas 1280 wide that is from
                // 1280 to minus the width.
                EXPECT_DOUBLE_EQ(keyframes[0]->rect().origin.x, canvas.width);
                EXPECT_DOUBLE_EQ(keyframes[1]->rect().origin.x, -size.width);
                EXPECT_EQ(keyframes[0]->rect().size, size);
            }
            fonts.push_back(fontSizeOf(*text));
            heights.push_back(keyframes[0]->rect().size.height);
        }
        EXPECT_DOUBLE_EQ(fonts[1] / fonts[0], 1.5);
        // The heights come from measured text, so the ratio may lie between 1.45 and 1.55, while
        // the font ratio above has to be 1.5.
        EXPECT_NEAR(heights[1] / heights[0], 1.5, 0.05);
    }
}

TEST_F(SnippetTitleBuilders, TheBackTickerIsCentredBehindTheFrontAndFollowsIt) {
    const double t = 1;
    const SnippetConfiguration& configuration = build("doubleticker_0", snippetSmallCanvas, t);
    ASSERT_EQ(configuration.objects.size(), 2u);
    const auto back = std::dynamic_pointer_cast<CompositionTextObject>(configuration.objects[0]);
    const auto front = std::dynamic_pointer_cast<CompositionTextObject>(configuration.objects[1]);
    ASSERT_TRUE(back && front);
    EXPECT_DOUBLE_EQ(fontSizeOf(*front), 72);
    // The back font is 2.5 times the front one: 72 times 2.5 is 180. The font change further down
    // relies on the same factor.
    EXPECT_DOUBLE_EQ(fontSizeOf(*back), 180);
    EXPECT_DOUBLE_EQ(textStyleOf(*back)->color().alpha, 0.5);
    EXPECT_FLOAT_EQ(textStyleOf(*front)->state()->shadowRadius(), 8);
    const auto frontBand = snippetKeyframes(*front)[0]->rect();
    const auto backBand = snippetKeyframes(*back)[0]->rect();
    // The front's centre is compared with half the back's height, so the back band is taken to
    // start at y 0.
    EXPECT_NEAR(frontBand.origin.y + frontBand.size.height / 2, backBand.size.height / 2, 0.5);

    front->setText("A much longer ticker text");
    // The test runs the configuration's observations for the key path itself after changing the
    // model, and expects 1 back. The checks that follow depend on this call having passed the
    // change on.
    EXPECT_EQ(runSnippetObservations(configuration, front.get(), "text"), 1);
    EXPECT_EQ(back->text(), "A much longer ticker text");
    EXPECT_EQ(snippetKeyframes(*back)[0]->rect().size, back->requiredSize());
    // The last keyframe has to move with the new width. With the old one, the end of the longer
    // text would still be on the canvas when the ticker stops.
    EXPECT_DOUBLE_EQ(snippetKeyframes(*back)[1]->rect().origin.x, -back->requiredSize().width);

    auto frontStyle = textStyleOf(*front);
    frontStyle->setFont(ArchivedFont{frontStyle->font().name, 20});
    EXPECT_EQ(runSnippetObservations(configuration, front.get(), "textVisualization.font"), 1);
    // The factor of 2.5 holds after a change as well: 20 for the front gives 50 for the back.
    EXPECT_DOUBLE_EQ(fontSizeOf(*back), 50);
    EXPECT_EQ(snippetKeyframes(*front)[0]->rect().size, front->requiredSize());

    // Where the keyframes go with the new end is the model's stretch rule; both texts follow it.
    front->setEndTime(vtl::test::timeMoveKey(), t + 6);
    EXPECT_EQ(runSnippetObservations(configuration, front.get(), "endTime"), 1);
    EXPECT_DOUBLE_EQ(back->endTime(), t + 6);
    // The two lists are compared with each other, not with fixed times, so this holds wherever the
    // stretch puts the keyframes, as long as both texts agree.
    EXPECT_EQ(keyframeTimes(*back), keyframeTimes(*front));
}

TEST_F(SnippetTitleBuilders, ALongerCreditsTextStillEntersAndLeavesCompletely) {
    const SnippetConfiguration& configuration = build("credits_0", snippetSmallCanvas);
    const auto text = std::dynamic_pointer_cast<CompositionTextObject>(configuration.object);
    ASSERT_TRUE(text);
    const double shortHeight = text->requiredSize().height;
    text->setText("Directed by\nsomeone\n\nMusic by\nsomeone else");
    EXPECT_EQ(runSnippetObservations(configuration, text.get(), "text"), 1);
    const double h = text->requiredSize().height;
    // The new text has five lines, counting the blank one. This makes sure that the height really
    // grew, or the two position checks below would prove nothing new.
    EXPECT_GT(h, 3 * shortHeight);
    expectRectNear(snippetKeyframes(*text)[0]->rect(), Rect{{0, -h}, {1280, h}});
    expectRectNear(snippetKeyframes(*text)[1]->rect(), Rect{{0, 720}, {1280, h}});
}

TEST_F(SnippetTitleBuilders, AClosureWhoseObjectsHaveGoneDoesNothing) {
    // A copy of the closure is kept out here so that it outlives the block in which the
    // configuration is used.
    std::function<void()> block;
    {
        const SnippetConfiguration& configuration = build("doubleticker_0", snippetSmallCanvas);
        block = configuration.configurableAttributes[0].observationInfo.at(0).block;
    }
    controller.reset();
    // There is no expectation to check: the test passes if the call returns without touching
    // objects that went with the controller.
    block();
}

TEST_F(SnippetTitleBuilders, OkAddsEveryTitleAsOneUndoStep) {
    for (const char* identifier : {"opening_0", "credits_1", "ticker_0", "doubleticker_0"}) {
        SCOPED_TRACE(identifier);
        const SnippetConfiguration& configuration = build(identifier, snippetSmallCanvas, 3);
        const std::size_t count = std::max<std::size_t>(configuration.objects.size(), 1);
        // Counted after build and before the commit, so the difference is what the commit itself
        // added.
        const std::size_t before = container()->allObjects().size();
        commitRoundTrip();
        EXPECT_EQ(container()->allObjects().size(), before + count);
    }
}

} // namespace
} // namespace vtl::test
