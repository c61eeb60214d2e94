// The hot-key snippets: the key cap alone or with its subtext line moving the other way.

#include "SnippetBuilderTestSupport.h"
#include "support/TimeMoveKeyForTests.h"

namespace vtl::test {
namespace {

using Kind = SnippetAttributeKind;

class SnippetHotkeyBuilder : public SnippetBuilderFixture {};

// The key cap enters from beyond the left edge, is centred after half a second and leaves past the
// right edge at 4 s. The subtext makes the same journey from right to left, so the two lines meet
// in the middle at the same moment.
TEST_F(SnippetHotkeyBuilder, TheKeyCapCrossesTheMiddleWithOrWithoutItsSubtext) {
    struct Case {
        const char* identifier;
        Size canvas;
        double keyCapY;
        // Empty for the snippets without a subtext; the loop uses this to choose which checks
        // apply.
        std::optional<double> subtextY;
        std::vector<Kind> attributes;
    };
    const Case cases[] = {
        {"hotkey_1", snippetSmallCanvas, 325, std::nullopt, {Kind::Hotkey, Kind::Timing}},
        {"hotkey_1", snippetLargeCanvas, 505, std::nullopt, {Kind::Hotkey, Kind::Timing}},
        {"hotkeySubtext_1",
         snippetSmallCanvas,
         325,
         216,
         {Kind::Hotkey, Kind::Text, Kind::Font, Kind::Timing}},
        {"hotkeySubtext_1",
         snippetLargeCanvas,
         505,
         324,
         {Kind::Hotkey, Kind::Text, Kind::Font, Kind::Timing}},
        {"hotkeySubtextIndividual_1",
         snippetSmallCanvas,
         325,
         216,
         {Kind::Hotkey, Kind::Text, Kind::Font, Kind::Timing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " " + std::to_string(c.canvas.width));
        const double t = 2;
        const SnippetConfiguration& configuration = build(c.identifier, c.canvas, t);
        EXPECT_EQ(attributeKinds(configuration), c.attributes);
        EXPECT_EQ(configuration.configurableAttributes[0].doneAction, SnippetSheetAction::RedoHotkey);
        const auto keyCap = std::dynamic_pointer_cast<CompositionTextObject>(configuration.object);
        ASSERT_TRUE(keyCap);
        EXPECT_EQ(keyCap->text(), "Ctrl+A");
        EXPECT_TRUE(keyCap->autoResizeMode());
        EXPECT_TRUE(textStyleOf(*keyCap)->state()->drawsFrame());
        EXPECT_FALSE(textStyleOf(*keyCap)->state()->drawsShadow());
        EXPECT_DOUBLE_EQ(fontSizeOf(*keyCap), 0.1 * c.canvas.height);
        const Size size = keyCap->requiredSize();
        const double W = c.canvas.width;
        // The start at minus the cap's own width puts its right edge at x = 0, just out of sight,
        // and the end at x = W does the same on the other side.
        expectRectNear(keyCap->rectForTime(t), Rect{{-size.width, c.keyCapY}, size});
        expectRectNear(keyCap->rectForTime(t + 0.5), Rect{{(W - size.width) / 2, c.keyCapY}, size});
        expectRectNear(keyCap->rectForTime(t + 4), Rect{{W, c.keyCapY}, size});
        EXPECT_FLOAT_EQ(keyCap->opacityForTime(t), 0);
        EXPECT_FLOAT_EQ(keyCap->opacityForTime(t + 0.5), 1);
        // The lookup takes 0 although the snippet starts at t = 2: states are found by the time
        // since the object's start, while rectForTime and opacityForTime take t itself.
        const auto entering = std::dynamic_pointer_cast<CompositionRectangularState>(
            keyCap->stateForTime(0, TimeTolerance::Exact));
        ASSERT_TRUE(entering);
        EXPECT_EQ(configuration.contextBOOL, c.subtextY.has_value());
        // Without a subtext the configuration keeps just its main object, and the entrance is
        // linear instead of easing out. The loop must go on here, since the code below
        // dereferences subtextY.
        if (!c.subtextY) {
            EXPECT_TRUE(configuration.objects.empty());
            EXPECT_EQ(entering->animationTimingKind(), AnimationTimingKind::Linear);
            continue;
        }
        EXPECT_EQ(entering->animationTimingKind(), AnimationTimingKind::EaseOut);
        ASSERT_EQ(configuration.objects.size(), 2u);
        const auto subtext = std::dynamic_pointer_cast<CompositionTextObject>(configuration.objects[1]);
        ASSERT_TRUE(subtext);
        EXPECT_EQ(subtext->text(), "Select everything");
        // On the canvas 720 high this is 40, against 72 for the key cap.
        EXPECT_NEAR(fontSizeOf(*subtext), c.canvas.height / 18, 1e-9);
        const Size line = subtext->requiredSize();
        expectRectNear(subtext->rectForTime(t), Rect{{W, *c.subtextY}, line});
        expectRectNear(subtext->rectForTime(t + 0.5), Rect{{(W - line.width) / 2, *c.subtextY}, line});
        expectRectNear(subtext->rectForTime(t + 4), Rect{{-line.width, *c.subtextY}, line});

        // Lengthening the key cap alone would leave the subtext ending early. The observation on
        // its end time passes the new end on, so both lines stay together.
        keyCap->setEndTime(vtl::test::timeMoveKey(), t + 7);
        EXPECT_EQ(runSnippetObservations(configuration, keyCap.get(), "endTime"), 1);
        EXPECT_DOUBLE_EQ(subtext->endTime(), t + 7);
    }
}

TEST_F(SnippetHotkeyBuilder, OkAddsTheKeyCapAndItsSubtextAsOneUndoStep) {
    for (const char* identifier : {"hotkey_1", "hotkeySubtext_1"}) {
        SCOPED_TRACE(identifier);
        const SnippetConfiguration& configuration = build(identifier, snippetSmallCanvas, 1);
        // hotkey_1 has an empty objects list and counts as 1, while hotkeySubtext_1 lists the key
        // cap and the subtext and counts as 2. Both numbers are read before the commit changes the
        // container.
        const std::size_t count = std::max<std::size_t>(configuration.objects.size(), 1);
        const std::size_t before = container()->allObjects().size();
        commitRoundTrip();
        EXPECT_EQ(container()->allObjects().size(), before + count);
    }
}

} // namespace
} // namespace vtl::test
